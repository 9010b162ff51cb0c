/*
 * Lists the local server's replicated tables from "comunicacao" and keeps the selection window's
 * marks on TableMarks' own copy of that listing. It explains to the technician why a listing came
 * back empty, and writes the chosen names into "tmp_tabelas". load expects an open listing with
 * the columns tableListingSql selects; marks are kept only in memory and are never written back.
 */
#include "TableSelection.h"

#include "Query.h"
#include "WorkTables.h"
#include "ServerSide.h"

// DISTINCT over the upper-cased names lists a table once, even when its rows spell the name in
// different case.
QString tableListingSql()
{
    // AND binds before OR here: a table sent to the head office is listed even when deleted.
    return QStringList{
        QStringLiteral("select distinct UPPER(tabela) tabela, \"N\" as marcado"),
        QStringLiteral("from comunicacao"),
        QStringLiteral("where envia_matriz = \"S\" or"),
        QStringLiteral("recebe_matriz = \"S\""),
        QStringLiteral("and apagado <> \"S\" order by tabela asc"),
    }
        .join(QLatin1Char('\n'));
}

void TableMarks::load(const Query& listing)
{
    // Both columns are found by name before any row is read, so the listing's column order does
    // not matter.
    const int nameColumn = listing.requireField(QStringLiteral("tabela"));
    const int markColumn = listing.requireField(QStringLiteral("marcado"));
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(listing.rowCount()));
    for (int r = 0; r < listing.rowCount(); ++r)
        rows.push_back({listing.text(r, nameColumn), listing.text(r, markColumn)});
    // The new rows replace the old ones only after every row has been read, so a failing read
    // leaves the previous list in place.
    rows_ = std::move(rows);
}

bool TableMarks::isMarked(int index) const
{
    // An index out of range answers false rather than reaching row(), whose at() would throw.
    return index >= 0 && index < count() && row(index).marcado == MarkedFlag;
}

void TableMarks::toggle(int index)
{
    if (index < 0 || index >= count())
        return;
    Row& target = rows_[static_cast<std::size_t>(index)];
    // Any value other than "S", including an empty one, becomes "S".
    target.marcado = target.marcado == MarkedFlag ? UnmarkedFlag : MarkedFlag;
}

QStringList TableMarks::names() const
{
    QStringList result;
    for (const Row& r : rows_)
        result << r.tabela;
    return result;
}

QStringList TableMarks::markedNames() const
{
    QStringList result;
    for (const Row& r : rows_)
        if (r.marcado == MarkedFlag)
            result << r.tabela;
    return result;
}

QString noReplicatedTablesText(ServerSide& local)
{
    const ConnectionParams params = local.db.params();
    const QString table = QStringLiteral("tabela comunicacao do servidor %1 (%2, banco %3)")
                              .arg(local.label(), params.host, params.database);
    Query count(local.db);
    count.setSql(QStringLiteral("select count(*) from comunicacao"));
    count.open();
    // count(*) gives a single row and a single column, read as text and converted to a number.
    const qlonglong rows = count.text(0, 0).toLongLong();
    if (rows == 0)
        return QStringLiteral("Não há tabelas para verificar: a %1 está vazia.").arg(table);
    // Restates the listing's condition in words, with the row count, so the technician can check
    // "comunicacao" against it.
    return QStringLiteral("Não há tabelas para verificar: nenhuma das %1 linha(s) da %2 tem envia_matriz = \"S\", ou "
                          "recebe_matriz = \"S\" com apagado diferente de \"S\".")
        .arg(rows)
        .arg(table);
}

bool writeSelectedTables(ServerSide& side, const QStringList& names) { return writeTableList(side.db, names); }
