/*
 * Builds and runs the SQL that updates or deletes one row of a result's base table, or sets one
 * column across that table. baseTable picks the table, and locatorColumns picks the columns that
 * locate a row. rowCondition joins one exact comparison per locating column, built by exactMatch
 * from sqlLiteral's literals. updateRow and deleteRow cap each statement at one row. When the
 * server reports no row changed, they throw DbError carrying the SQL and a row description from
 * rowDescription.
 */
#include "RowWrites.h"

#include "Connection.h"

#include <QStringList>

#include <algorithm>

namespace {

// The columns that find a row of the table: its primary key, or every column when it has none.
std::vector<std::size_t> locatorColumns(const std::vector<FieldInfo>& fields, const QString& table)
{
    // Columns of other tables, as in a join, never count. Example: for id (key) and name of table
    // t the result is [0]; with no key column it is [0, 1].
    const bool keyed =
        std::any_of(fields.begin(), fields.end(), [&](const FieldInfo& f) { return f.primaryKey && f.table == table; });
    std::vector<std::size_t> columns;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].table == table && (!keyed || fields[i].primaryKey))
            columns.push_back(i);
    return columns;
}

// The key (or every column) with its value, to name the row in a message.
QString rowDescription(const std::vector<FieldInfo>& fields, const RowValues& row, const QString& table)
{
    QStringList parts;
    for (std::size_t i : locatorColumns(fields, table))
        parts << fields[i].name + QStringLiteral(" = ") + (row[i] ? QString::fromUtf8(*row[i]) : QStringLiteral("NULL"));
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace

QString baseTable(const std::vector<FieldInfo>& fields)
{
    // A key column's table wins, so in a join the keyed table is chosen. Otherwise the first
    // column with any table is used, and computed columns with an empty table are skipped.
    for (const FieldInfo& info : fields)
        if (info.primaryKey && !info.table.isEmpty())
            return info.table;
    for (const FieldInfo& info : fields)
        if (!info.table.isEmpty())
            return info.table;
    throw DbError(QStringLiteral("O resultado não vem de uma tabela que possa ser alterada"));
}

QString sqlLiteral(const Connection& connection, const FieldInfo& field, const FieldValue& value)
{
    // A missing value is SQL null whatever the column's kind.
    if (!value)
        return QStringLiteral("null");
    if (field.isNumeric()) {
        // A numeric value stays bare only if every byte is a digit, sign, point or exponent
        // letter. Example: "-1.5e3" stays bare, while "12abc" or an empty value falls through and
        // ends up quoted as text.
        const bool plainNumber = !value->isEmpty() && std::all_of(value->begin(), value->end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        });
        if (plainNumber)
            return QString::fromLatin1(*value);
    }
    // A BIT value is written as the decimal number bitValue reads from its bytes.
    if (field.kind == FieldKind::Bit)
        return QString::number(bitValue(std::string_view(value->constData(), static_cast<std::size_t>(value->size()))));
    // A hex literal carries any bytes without escaping.
    if (field.kind == FieldKind::Binary)
        return QLatin1String("x'") + QString::fromLatin1(value->toHex()) + QLatin1Char('\'');
    return connection.quoteText(QString::fromUtf8(*value));
}

QString exactMatch(const Connection& connection, const FieldInfo& field, const FieldValue& value)
{
    const QString name = Connection::quoteName(field.name);
    // "= null" never holds in SQL, so a null value needs "is null".
    if (!value)
        return name + QStringLiteral(" is null");
    const QString literal = sqlLiteral(connection, field, value);
    // The first comparison finds the row through the column's index, the second keeps it exact.
    if (field.kind == FieldKind::Text)
        return name + QStringLiteral(" = ") + literal + QStringLiteral(" and ") +
               connection.features().exactEquals(name, literal);
    return name + QStringLiteral(" = ") + literal;
}

QString exactMatchAny(const Connection& connection, const FieldInfo& field, const QStringList& literals)
{
    const QString name = Connection::quoteName(field.name);
    const QString any = name + QStringLiteral(" in (") + literals.join(QLatin1Char(',')) + QLatin1Char(')');
    if (field.kind != FieldKind::Text)
        return any;
    return any + QStringLiteral(" and ") + connection.features().exactIn(name, literals);
}

QString rowCondition(const Connection& connection, const std::vector<FieldInfo>& fields, const RowValues& row,
                     const RowInstants& instants)
{
    QStringList condition;
    for (std::size_t i : locatorColumns(fields, baseTable(fields))) {
        // Instants are matched to the column by name, ignoring case.
        const auto instant = std::find_if(instants.begin(), instants.end(), [&](const auto& known) {
            return known.first.compare(fields[i].name, Qt::CaseInsensitive) == 0;
        });
        // An instant is used only if it is non-empty digits and points, such as "1699999999.25".
        // Any other text falls back to the shown value.
        const bool number = instant != instants.end() && !instant->second.isEmpty() &&
                            std::all_of(instant->second.begin(), instant->second.end(),
                                        [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
        // Comparing unix_timestamp picks the one instant, even in an hour a session shows twice.
        if (fields[i].zoneDependent && number)
            condition << QStringLiteral("unix_timestamp(%1) = %2")
                             .arg(Connection::quoteName(fields[i].name), QString::fromLatin1(instant->second));
        else
            condition << exactMatch(connection, fields[i], row[i]);
    }
    return condition.join(QStringLiteral(" and "));
}

void updateRow(Connection& connection, const std::vector<FieldInfo>& fields, const RowValues& original,
               const std::vector<std::pair<int, FieldValue>>& changes, const RowInstants& instants)
{
    // With no changes, no statement is sent and no error is raised.
    if (changes.empty())
        return;
    const QString table = baseTable(fields);
    QString assignments;
    for (const auto& [column, value] : changes) {
        // The column is an index into fields and must be in range and non-negative.
        const FieldInfo& info = fields[static_cast<std::size_t>(column)];
        if (!assignments.isEmpty())
            assignments += QLatin1String(", ");
        assignments += Connection::quoteName(info.name) + QLatin1String(" = ") + sqlLiteral(connection, info, value);
    }
    // The condition uses the values before the change. "limit 1" keeps a table without a key,
    // where equal rows may match, to one changed row.
    const QString sql = QStringLiteral("update %1 set %2 where %3 limit 1")
                            .arg(Connection::quoteName(table), assignments, rowCondition(connection, fields, original, instants));
    // exec returns the affected row count. Zero means the row was not found as read, and DbError
    // carries code 0 and the statement.
    if (connection.exec(sql) == 0)
        throw DbError(QStringLiteral("O registro %1 de %2 não foi encontrado no servidor; a alteração não foi gravada")
                          .arg(rowDescription(fields, original, table), table),
                      0, sql);
}

void deleteRow(Connection& connection, const std::vector<FieldInfo>& fields, const RowValues& row,
               const RowInstants& instants)
{
    const QString table = baseTable(fields);
    const QString sql = QStringLiteral("delete from %1 where %2 limit 1")
                            .arg(Connection::quoteName(table), rowCondition(connection, fields, row, instants));
    // As in updateRow, a delete that affects no row is an error naming the row.
    if (connection.exec(sql) == 0)
        throw DbError(QStringLiteral("O registro %1 de %2 não foi encontrado no servidor; nada foi excluído")
                          .arg(rowDescription(fields, row, table), table),
                      0, sql);
}

std::uint64_t setColumnOfAllRows(Connection& connection, const std::vector<FieldInfo>& fields, int column,
                                 const FieldValue& value)
{
    const FieldInfo& info = fields[static_cast<std::size_t>(column)];
    // There is no where clause, so every row of the base table is set; exec's count is returned.
    return connection.exec(QStringLiteral("update %1 set %2 = %3")
                               .arg(Connection::quoteName(baseTable(fields)), Connection::quoteName(info.name),
                                    sqlLiteral(connection, info, value)));
}
