#include "Marking.h"

#include "Database.h"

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
    query.disableControls();
    try {
        const int remembered = query.currentRow();
        for (query.first(); !query.eof(); query.next()) {
            // Rows that already hold the value need no statement.
            if (query.text(MarkColumn) != value)
                query.setText(MarkColumn, value);
        }
        query.moveTo(remembered);
    } catch (...) {
        query.enableControls();
        throw;
    }
    query.enableControls();
}

bool IsMarked(const Query& query, int row)
{
    const int column = query.fieldIndex(MarkColumn);
    return column >= 0 && query.text(row, column) == QLatin1String("S");
}
