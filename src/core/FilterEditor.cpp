/*
 * Backs the filter editor. Per-column filter rows for each table of "tmp_tabelas" are kept in
 * "tmp_filtros" on one server side. That table is filled from each table's DESCRIBE output, read
 * back and updated one column at a time, and checked when the user confirms. Confirming removes
 * from "tmp_tabelas" every table whose marked filter is incomplete, then reopens the list on QAux.
 * Dates are stored as "yyyy/MM/dd" text followed by a masked time.
 */
#include "FilterEditor.h"

#include "Query.h"
#include "WorkTables.h"
#include "ServerSide.h"

#include <algorithm>

namespace {

QString fieldOf(const Query& query, const char* name) { return query.text(QString::fromLatin1(name)); }

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

}  // namespace

QStringList LoadFilterTables(ServerSide& dm)
{
    Query& tableList = dm.QAux;
    tableList.setSql(QStringLiteral("select * from tmp_tabelas"));
    tableList.open();
    QStringList tables;
    for (tableList.first(); !tableList.eof(); tableList.next())
        tables.prepend(fieldOf(tableList, "tabela"));
    return tables;
}

void CreateFilterRows(ServerSide& dm, const QStringList& tables)
{
    Query& creation = dm.QFiltros;
    // Dropping first means tmp_filtros holds only the rows inserted by this call.
    creation.setSql(QStringLiteral("drop temporary table if exists tmp_filtros"));
    creation.execSql();
    creation.setSql(CreateFiltersTableSql());
    creation.execSql();

    const Connection& connection = dm.DB;
    for (const QString& table : tables) {
        try {
            // DESCRIBE yields one row per column, with its Field and Type.
            dm.QSelect.setSql(QStringLiteral("describe ") + Connection::quoteName(table));
            dm.QSelect.open();
            for (dm.QSelect.first(); !dm.QSelect.eof(); dm.QSelect.next()) {
                // Every value is quoted as text for this connection; one insert is sent per
                // column.
                dm.QInsert.setSql(QStringLiteral("insert into tmp_filtros(tabela,campo,tipo) values(%1,%2,%3)")
                                           .arg(connection.quoteText(table),
                                                connection.quoteText(fieldOf(dm.QSelect, "Field")),
                                                connection.quoteText(fieldOf(dm.QSelect, "Type"))));
                dm.QInsert.execSql();
            }
        } catch (const std::exception&) {
            // A table that cannot be listed keeps what was listed of it; the next one follows.
        }
    }
}

std::vector<FieldFilter> LoadCampos(ServerSide& dm, const QString& tabela)
{
    Query& select = dm.QSelect;
    // Rows are read in descending campo order and reversed below.
    select.setSql(QStringLiteral("select * from tmp_filtros where tabela = %1 order by campo desc")
                      .arg(dm.DB.quoteText(tabela)));
    select.open();
    std::vector<FieldFilter> fields;
    for (select.first(); !select.eof(); select.next()) {
        fields.push_back({fieldOf(select, "campo"), fieldOf(select, "tipo"), fieldOf(select, "marcado"),
                          fieldOf(select, "conectivo"), fieldOf(select, "comparativo"), fieldOf(select, "valor1"),
                          fieldOf(select, "valor2")});
    }
    // Reversing the descending read gives ascending campo order: read c, b, a, returned a, b, c.
    std::reverse(fields.begin(), fields.end());
    return fields;
}

void SaveCampo(ServerSide& dm, const FieldFilter& field, const QString& tabela)
{
    const Connection& c = dm.DB;
    // The row is found by campo and tabela; a column absent from tmp_filtros for that table
    // matches no row.
    dm.QInsert.setSql(QStringLiteral("update tmp_filtros set comparativo = %1,conectivo = %2, valor1 = %3,"
                                          "valor2 = %4, marcado = %5 where campo = %6 and tabela = %7")
                               .arg(c.quoteText(field.comparativo), c.quoteText(field.conectivo),
                                    c.quoteText(field.valor1), c.quoteText(field.valor2), c.quoteText(field.marcado),
                                    c.quoteText(field.nome), c.quoteText(tabela)));
    dm.QInsert.execSql();
}

QString StoredDateValue(const QDate& date, const QString& maskedTime)
{
    QString time = maskedTime;
    // Underscores and blanks from the input mask become zeros, so "1_:3_" becomes "10:30".
    time.replace(QLatin1Char('_'), QLatin1Char('0')).replace(QLatin1Char(' '), QLatin1Char('0'));
    return date.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + time;
}

StoredDate ParseStoredDate(const QString& value)
{
    // The first blank separates date from time. A value with no blank is read as a date alone and
    // returned with a null time.
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    const QString datePart = blank < 0 ? value : value.left(blank);
    const QDate date = QDate::fromString(datePart, QStringLiteral("yyyy/MM/dd"));
    // Any date part not in yyyy/MM/dd form throws a DbError that quotes that part.
    if (!date.isValid())
        throw DbError(QStringLiteral("'%1' is not a valid date").arg(datePart));
    return {date, blank < 0 ? QString() : value.mid(blank + 1)};
}

OkResult ConfirmFilters(ServerSide& dm, const std::vector<FieldFilter>& currentFields)
{
    // Only the first marked field is checked for completeness here.
    const auto firstMarked =
        std::find_if(currentFields.begin(), currentFields.end(), [](const FieldFilter& f) { return f.isMarked(); });
    if (firstMarked == currentFields.end())
        return OkResult::NoMarkedField;
    // The first value counts as blank even when it holds only spaces, because it is trimmed first.
    if (firstMarked->conectivo.isEmpty() || firstMarked->comparativo.isEmpty() || isBlank(firstMarked->valor1))
        return OkResult::BlankFields;

    const Connection& connection = dm.DB;
    Query& tableList = dm.QAux;
    Query& select = dm.QSelect;
    // Walks whatever QAux currently holds, which must be the open table list.
    for (tableList.first(); !tableList.eof(); tableList.next()) {
        const QString table = connection.quoteText(fieldOf(tableList, "tabela"));
        select.setSql(QStringLiteral("select valor1,conectivo,comparativo from tmp_filtros where tabela = %1 and "
                                     "marcado = \"S\"")
                          .arg(table));
        select.open();
        // Only the first marked row returned is tested. A table passes if it has a marked row
        // whose valor1, conectivo and comparativo are not empty.
        const bool complete = !select.isEmpty() && !fieldOf(select, "valor1").isEmpty() &&
                              !fieldOf(select, "conectivo").isEmpty() && !fieldOf(select, "comparativo").isEmpty();
        if (!complete) {
            // A table with no complete marked filter is dropped from the run's table list.
            dm.QInsert.setSql(QStringLiteral("delete from tmp_tabelas where tabela = %1").arg(table));
            dm.QInsert.execSql();
        }
    }
    // Reopened so the list reflects the deletions and starts at its first table.
    tableList.setSql(QStringLiteral("select * from tmp_tabelas"));
    tableList.open();
    tableList.first();
    return OkResult::Confirmed;
}
