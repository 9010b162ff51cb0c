#include "RowWrites.h"

#include "Connection.h"

#include <QStringList>

#include <algorithm>

namespace {

// The columns that find a row of the table: its primary key, or every column when it has none.
std::vector<std::size_t> locatorColumns(const std::vector<FieldInfo>& fields, const QString& table)
{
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
    if (!value)
        return QStringLiteral("null");
    if (field.isNumeric()) {
        const bool plainNumber = !value->isEmpty() && std::all_of(value->begin(), value->end(), [](char c) {
            return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        });
        if (plainNumber)
            return QString::fromLatin1(*value);
    }
    if (field.kind == FieldKind::Bit)
        return QString::number(bitValue(std::string_view(value->constData(), static_cast<std::size_t>(value->size()))));
    if (field.kind == FieldKind::Binary)
        return QLatin1String("x'") + QString::fromLatin1(value->toHex()) + QLatin1Char('\'');
    return connection.quoteText(QString::fromUtf8(*value));
}

QString rowCondition(const Connection& connection, const std::vector<FieldInfo>& fields, const RowValues& row)
{
    QString condition;
    for (std::size_t i : locatorColumns(fields, baseTable(fields))) {
        const FieldInfo& info = fields[i];
        if (!condition.isEmpty())
            condition += QLatin1String(" and ");
        condition += Connection::quoteName(info.name);
        condition += row[i] ? QLatin1String(" = ") + sqlLiteral(connection, info, row[i]) : QStringLiteral(" is null");
    }
    return condition;
}

void updateRow(Connection& connection, const std::vector<FieldInfo>& fields, const RowValues& original,
               const std::vector<std::pair<int, FieldValue>>& changes)
{
    if (changes.empty())
        return;
    const QString table = baseTable(fields);
    QString assignments;
    for (const auto& [column, value] : changes) {
        const FieldInfo& info = fields[static_cast<std::size_t>(column)];
        if (!assignments.isEmpty())
            assignments += QLatin1String(", ");
        assignments += Connection::quoteName(info.name) + QLatin1String(" = ") + sqlLiteral(connection, info, value);
    }
    const QString sql = QStringLiteral("update %1 set %2 where %3 limit 1")
                            .arg(Connection::quoteName(table), assignments, rowCondition(connection, fields, original));
    if (connection.exec(sql) == 0)
        throw DbError(QStringLiteral("O registro %1 de %2 não foi encontrado no servidor; a alteração não foi gravada")
                          .arg(rowDescription(fields, original, table), table),
                      0, sql);
}

void deleteRow(Connection& connection, const std::vector<FieldInfo>& fields, const RowValues& row)
{
    const QString table = baseTable(fields);
    const QString sql = QStringLiteral("delete from %1 where %2 limit 1")
                            .arg(Connection::quoteName(table), rowCondition(connection, fields, row));
    if (connection.exec(sql) == 0)
        throw DbError(QStringLiteral("O registro %1 de %2 não foi encontrado no servidor; nada foi excluído")
                          .arg(rowDescription(fields, row, table), table),
                      0, sql);
}

void setColumnOfAllRows(Connection& connection, const std::vector<FieldInfo>& fields, int column,
                        const FieldValue& value, std::uint64_t expectedRows)
{
    const QString table = baseTable(fields);
    const FieldInfo& info = fields[static_cast<std::size_t>(column)];
    const QString sql = QStringLiteral("update %1 set %2 = %3")
                            .arg(Connection::quoteName(table), Connection::quoteName(info.name),
                                 sqlLiteral(connection, info, value));
    const std::uint64_t found = connection.exec(sql);
    if (found != expectedRows)
        throw DbError(QStringLiteral("%1 tem %2 registros no servidor, mas a grade mostra %3; atualize a verificação")
                          .arg(table)
                          .arg(found)
                          .arg(expectedRows),
                      0, sql);
}
