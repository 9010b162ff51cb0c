/*
 * The filter editor's steps on the local server's work tables. The chosen tables and a table's
 * field list are read back and reversed. "tmp_filtros" is rebuilt from each chosen table's
 * describe output, and date values are turned into and out of their stored text. The OK rule
 * checks the current field list, then narrows "tmp_tabelas" using the marks each edit already
 * wrote, so createFilterRows must have run before loadFieldList can return any rows.
 */
#include "FilterEditor.h"

#include "ProgramError.h"

#include "ResultSet.h"
#include "ServerSide.h"
#include "WorkTables.h"

#include <algorithm>

namespace {

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

QStringList loadFilterTables(ServerSide& side)
{
    QStringList tables = readTableList(side.db);
    // readTableList returns the names in the order they were written; reversing puts the
    // last-written table first.
    std::reverse(tables.begin(), tables.end());
    return tables;
}

void createFilterRows(ServerSide& side, const QStringList& tables)
{
    createFiltersTable(side.db);
    for (const QString& table : tables) {
        // Rows inserted before a failing describe stay in "tmp_filtros", because each insert is
        // written on its own.
        try {
            const ResultSet columns = side.db.query(QStringLiteral("describe ") + Connection::quoteName(table));
            for (int row = 0; row < columns.rowCount(); ++row)
                insertFilterField(side.db, table, columns.text(row, QStringLiteral("Field")),
                                  columns.text(row, QStringLiteral("Type")));
        } catch (const DbError&) {
            // A table that cannot be listed keeps what was listed of it; the next one follows.
        }
    }
}

QList<FilterRow> loadFieldList(ServerSide& side, const QString& tabela)
{
    QList<FilterRow> fields = readFilterRows(side.db, tabela);
    // readFilterRows orders by column name descending, so reversing gives ascending names.
    std::reverse(fields.begin(), fields.end());
    return fields;
}

QString storedDateValue(const QDate& date, const QString& maskedTime)
{
    QString time = maskedTime;
    // Turns a half-typed masked time into a full one; for example, "1_:3_" becomes "10:30".
    time.replace(QLatin1Char('_'), QLatin1Char('0')).replace(QLatin1Char(' '), QLatin1Char('0'));
    return date.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + time;
}

StoredDate parseStoredDate(const QString& value)
{
    // The first blank splits the date from the time. With no blank, the whole value is the date
    // and the time comes back empty.
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? value : value.left(blank);
    const QDate date = QDate::fromString(datePart, QStringLiteral("yyyy/MM/dd"));
    if (!date.isValid())
        throw ProgramError(QStringLiteral("'%1' não é uma data válida").arg(datePart));
    // Everything after the first blank is the time, including any further blanks.
    return {date, blank < 0 ? QString() : value.mid(blank + 1)};
}

OkResult confirmFilters(ServerSide& side, const QList<FilterRow>& currentFields)
{
    // Only the first marked field of the current list, in the editor's ascending name order, is
    // checked here.
    const auto firstMarked =
        std::find_if(currentFields.begin(), currentFields.end(), [](const FilterRow& f) { return f.marcado; });
    if (firstMarked == currentFields.end())
        return OkResult::NoMarkedField;
    // A value of only blanks counts as missing here.
    if (firstMarked->conectivo.isEmpty() || firstMarked->comparativo.isEmpty() || isBlank(firstMarked->valor1))
        return OkResult::BlankFields;

    // The names are read into a list before the loop starts, so removing a table inside the loop
    // does not disturb the iteration. Each table is judged by its first marked row in the server's
    // order.
    for (const QString& table : readTableList(side.db)) {
        const QList<FilterRow> marked = readMarkedFilterRows(side.db, table);
        const bool complete = !marked.isEmpty() && !marked.front().valor1.isEmpty() &&
                              !marked.front().conectivo.isEmpty() && !marked.front().comparativo.isEmpty();
        if (!complete)
            removeFromTableList(side.db, table);
    }
    return OkResult::Confirmed;
}
