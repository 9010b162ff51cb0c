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
    std::reverse(tables.begin(), tables.end());
    return tables;
}

void createFilterRows(ServerSide& side, const QStringList& tables)
{
    createFiltersTable(side.db);
    for (const QString& table : tables) {
        try {
            const ResultSet columns = side.db.query(QStringLiteral("describe ") + Connection::quoteName(table));
            for (int row = 0; row < columns.rowCount(); ++row)
                insertFilterField(side.db, table, columns.text(row, QStringLiteral("Field")),
                                  columns.text(row, QStringLiteral("Type")));
        } catch (const std::exception&) {
            // A table that cannot be listed keeps what was listed of it; the next one follows.
        }
    }
}

std::vector<FieldFilter> loadFieldFilters(ServerSide& side, const QString& tabela)
{
    const ResultSet rows = readFilterRows(side.db, tabela);
    std::vector<FieldFilter> fields;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const auto text = [&](const char* column) { return rows.text(row, QString::fromLatin1(column)); };
        fields.push_back({text("campo"), text("tipo"), text("marcado"), text("conectivo"), text("comparativo"),
                          text("valor1"), text("valor2")});
    }
    std::reverse(fields.begin(), fields.end());
    return fields;
}

void saveFieldFilter(ServerSide& side, const FieldFilter& field, const QString& tabela)
{
    saveFilterField(side.db, tabela,
                    {field.nome, field.conectivo, field.comparativo, field.valor1, field.valor2, field.marcado});
}

QString storedDateValue(const QDate& date, const QString& maskedTime)
{
    QString time = maskedTime;
    time.replace(QLatin1Char('_'), QLatin1Char('0')).replace(QLatin1Char(' '), QLatin1Char('0'));
    return date.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + time;
}

StoredDate parseStoredDate(const QString& value)
{
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? value : value.left(blank);
    const QDate date = QDate::fromString(datePart, QStringLiteral("yyyy/MM/dd"));
    if (!date.isValid())
        throw ProgramError(QStringLiteral("'%1' não é uma data válida").arg(datePart));
    return {date, blank < 0 ? QString() : value.mid(blank + 1)};
}

OkResult confirmFilters(ServerSide& side, const std::vector<FieldFilter>& currentFields)
{
    const auto firstMarked =
        std::find_if(currentFields.begin(), currentFields.end(), [](const FieldFilter& f) { return f.isMarked(); });
    if (firstMarked == currentFields.end())
        return OkResult::NoMarkedField;
    if (firstMarked->conectivo.isEmpty() || firstMarked->comparativo.isEmpty() || isBlank(firstMarked->valor1))
        return OkResult::BlankFields;

    for (const QString& table : readTableList(side.db)) {
        const ResultSet marked = readMarkedFilterRows(side.db, table);
        const auto text = [&](const char* column) { return marked.text(0, QString::fromLatin1(column)); };
        const bool complete = !marked.isEmpty() && !text("valor1").isEmpty() && !text("conectivo").isEmpty() &&
                              !text("comparativo").isEmpty();
        if (!complete)
            removeFromTableList(side.db, table);
    }
    return OkResult::Confirmed;
}
