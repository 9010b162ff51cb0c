#include "WorkTables.h"

#include "Connection.h"
#include "ResultSet.h"

namespace {

// The work tables live only in the local session: their statements are kept, for a new session.
const QString TablesGroup = QStringLiteral("tmp_tabelas");
const QString FiltersGroup = QStringLiteral("tmp_filtros");

const QString Marked = QStringLiteral("S");
const QString Unmarked = QStringLiteral("N");

// The lines of a read; a column the statement did not select stays empty, and lines read without
// their mark come from the read of the marked ones.
QList<FilterRow> filterRows(const ResultSet& result, const QString& tabela)
{
    QList<FilterRow> rows;
    rows.reserve(result.rowCount());
    for (int row = 0; row < result.rowCount(); ++row) {
        const auto text = [&](const char* column) {
            const QString name = QString::fromLatin1(column);
            return result.fieldIndex(name) < 0 ? QString() : result.text(row, name);
        };
        const bool marked = result.fieldIndex(QStringLiteral("marcado")) < 0 || text("marcado") == Marked;
        rows.append({tabela, text("campo"), text("tipo"), marked, text("conectivo"), text("comparativo"),
                     text("valor1"), text("valor2")});
    }
    return rows;
}

}  // namespace

// Every work table has a primary key, which servers with sql_require_primary_key (MySQL 8) demand
// of temporary tables too: "ordem" numbers the lines as they are written, and keeps their order.
QString createTablesTableSql()
{
    return QStringLiteral(
        "create temporary table tmp_tabelas(tabela varchar(64), pkey varchar(64), ordem int auto_increment primary key)");
}

QString createFiltersTableSql()
{
    // "tipo" holds describe's type text, which for an ENUM or a SET lists every member. The values
    // hold whatever a compared column can hold (a LONGTEXT's value, a list of them) in any
    // character: a narrower column or the database's own character set would cut or replace them.
    return QStringLiteral(
        "create temporary table tmp_filtros(tabela varchar(64),campo varchar(64),conectivo varchar(50), "
        "comparativo varchar(50), valor1 longtext,valor2 longtext, marcado varchar(1) DEFAULT \"N\", "
        "tipo text, ordem int auto_increment primary key) character set utf8mb4");
}

bool writeTableList(Connection& local, const QStringList& names)
{
    local.execForSession(TablesGroup, QStringLiteral("drop temporary table if exists tmp_tabelas"), true);
    local.execForSession(TablesGroup, createTablesTableSql());
    // Names come from the server's data: quoted as values, never spliced into the statement.
    for (const QString& name : names)
        local.execForSession(TablesGroup, QStringLiteral("insert into tmp_tabelas(tabela) values(") + local.quoteText(name) +
                                              QLatin1Char(')'));
    return !readTableList(local).isEmpty();
}

QStringList readTableList(Connection& local)
{
    const ResultSet rows = local.query(QStringLiteral("select tabela from tmp_tabelas order by ordem"));
    QStringList names;
    for (int row = 0; row < rows.rowCount(); ++row)
        names << rows.text(row, QStringLiteral("tabela"));
    return names;
}

void removeFromTableList(Connection& local, const QString& tabela)
{
    local.execForSession(TablesGroup, QStringLiteral("delete from tmp_tabelas where tabela = %1").arg(local.quoteText(tabela)));
}

void createFiltersTable(Connection& local)
{
    local.execForSession(FiltersGroup, QStringLiteral("drop temporary table if exists tmp_filtros"), true);
    local.execForSession(FiltersGroup, createFiltersTableSql());
}

void insertFilterField(Connection& local, const QString& tabela, const QString& campo, const QString& tipo)
{
    local.execForSession(FiltersGroup, QStringLiteral("insert into tmp_filtros(tabela,campo,tipo) values(%1,%2,%3)")
                   .arg(local.quoteText(tabela), local.quoteText(campo), local.quoteText(tipo)));
}

QList<FilterRow> readFilterRows(Connection& local, const QString& tabela)
{
    return filterRows(local.query(QStringLiteral("select * from tmp_filtros where tabela = %1 order by campo desc")
                                      .arg(local.quoteText(tabela))),
                      tabela);
}

void saveFilterRow(Connection& local, const FilterRow& row)
{
    local.execForSession(FiltersGroup, QStringLiteral("update tmp_filtros set comparativo = %1,conectivo = %2, valor1 = %3,"
                              "valor2 = %4, marcado = %5 where campo = %6 and tabela = %7")
                   .arg(local.quoteText(row.comparativo), local.quoteText(row.conectivo),
                        local.quoteText(row.valor1), local.quoteText(row.valor2),
                        local.quoteText(row.marcado ? Marked : Unmarked), local.quoteText(row.campo),
                        local.quoteText(row.tabela)));
}

QList<FilterRow> readMarkedFilterRows(Connection& local, const QString& tabela)
{
    return filterRows(local.query(QStringLiteral("select valor1,conectivo,comparativo from tmp_filtros where tabela = %1 and "
                                                 "marcado = \"S\"")
                                      .arg(local.quoteText(tabela))),
                      tabela);
}

QList<FilterRow> readActiveFilterRows(Connection& local, const QString& tabela)
{
    return filterRows(local.query(QStringLiteral("select * from tmp_filtros where tabela = %1 and marcado = \"S\" and conectivo "
                                                 "<> \"\" and comparativo <> \"\" and valor1 <> \"\"")
                                      .arg(local.quoteText(tabela))),
                      tabela);
}
