#include "Marking.h"

#include "Query.h"

void ToggleMark(Query& query)
{
    if (!query.isOpen() || query.isEmpty())
        return;
    query.setText(MarkColumn, query.text(MarkColumn) == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S"));
}

void MarkAll(Query& query, const QString& value)
{
    if (!query.isOpen() || query.isEmpty())
        return;
    // One statement for the whole grid; the cursor stays on its row.
    query.setAll(MarkColumn, value.toUtf8());
}

bool IsMarked(const Query& query, int row)
{
    const int column = query.fieldIndex(MarkColumn);
    return column >= 0 && query.text(row, column) == QLatin1String("S");
}
