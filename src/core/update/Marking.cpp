/*
 * Reads and writes the mark column of a Query's rows: it flips the current row, sets every row, or
 * tests one row by index. Each writer returns without effect on a closed or empty cursor.
 */
#include "Marking.h"

#include "Query.h"
#include "ServerSide.h"

bool isWorkColumn(const QString& name)
{
    return name.compare(MarkColumn, Qt::CaseInsensitive) == 0 || name.compare(VerifiedColumn, Qt::CaseInsensitive) == 0;
}

void toggleMark(Query& query)
{
    if (!query.isOpen() || query.isEmpty())
        return;
    // Any value other than "S", even an empty one, becomes "S".
    query.setText(MarkColumn, query.text(MarkColumn) == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S"));
}

void markAll(Query& query, const QString& value)
{
    if (!query.isOpen() || query.isEmpty())
        return;
    // One statement for the whole grid; the cursor stays on its row.
    query.setAll(MarkColumn, value.toUtf8());
}

void markAll(ServerSide& side, const QString& value)
{
    Query& rows = side.gridRows;
    if (!rows.isOpen() || rows.isEmpty())
        return;
    // setAll hands over each statement it builds. Running it on the side's worker and waiting for
    // the result keeps the by-reference capture of statement valid until it has run.
    rows.setAll(MarkColumn, value.toUtf8(), [&side](const std::function<void(Connection&)>& statement) {
        awaitResult(side.run([&statement](Connection& db) { statement(db); }));
    });
}

bool isMarkedRow(const Query& query, int row)
{
    const int column = query.fieldIndex(MarkColumn);
    return column >= 0 && query.text(row, column) == QLatin1String("S");
}
