/*
 * Creates a scratch database on both sandbox servers, opens the rig's server pair on it and
 * creates the filter work table on the local side. Its helpers then fill the work tables and build
 * and compare snapshots the way a run does. A table's snapshots must be built before compare is
 * called for it, and showTable does both in that order before handing the result to shown.
 * RecordingProgress keeps one caption per distinct showing of the panel.
 */
#include "EngineRig.h"

#include "FilterWhere.h"
#include "Snapshots.h"
#include "WorkTables.h"

void RecordingProgress::showProgress(const QString& message, int maximum)
{
    // A caption is recorded only when it differs from the last one or the panel was hidden since.
    // For example, showProgress("A", 5) twice with no hide records "A" once, with the first
    // maximum, while a hideProgress in between records it twice.
    if (captions.isEmpty() || captions.last() != message || hidden) {
        captions << message;
        maxima << maximum;
    }
    hidden = false;
}

EngineRig::EngineRig(const QString& prefix) : db(prefix)
{
    // Both sides open the same database name, which db's constructor has already created on each
    // host.
    for (Side side : {Side::Local, Side::Central})
        servers[side].db.open(
            sandbox::params(side == Side::Local ? sandbox::localHost() : sandbox::centralHost(), db.name()));
    // The filter table is made once, here, while listTables recreates the tables work table on
    // every call.
    servers.local.exec(createFiltersTableSql());
}

void EngineRig::filterAll(const QString& tabela, const QString& column)
{
    // "x" only fills valor1; the condition comes from the is-not-null comparison caption.
    addFilter(tabela, column, IsNotNullCaption, QStringLiteral("x"));
}

void EngineRig::addFilter(const QString& tabela, const QString& column, const QString& comparativo, const QString& valor1)
{
    const Connection& db = servers.local.db;
    // Every row is stored with connective "AND" and marcado "S". All four values go through
    // quoteText, so quotes in a name stay literal.
    servers.local.exec(QStringLiteral("insert into tmp_filtros(tabela,campo,conectivo,comparativo,valor1,marcado) "
                                      "values(%1,%2,\"AND\",%3,%4,\"S\")")
                           .arg(db.quoteText(tabela), db.quoteText(column), db.quoteText(comparativo), db.quoteText(valor1)));
}

void EngineRig::listTables(const QStringList& names)
{
    // Dropping the table first makes a second call replace the earlier list instead of adding to
    // it.
    servers.local.exec(QStringLiteral("drop temporary table if exists tmp_tabelas"));
    servers.local.exec(createTablesTableSql());
    for (const QString& name : names)
        servers.local.exec(QStringLiteral("insert into tmp_tabelas(tabela) values(%1)").arg(servers.local.db.quoteText(name)));
}

ComparisonResult EngineRig::compare(const QString& tabela, ComparisonDirection direction, RecordingProgress& progress)
{
    ComparisonRequest request;
    request.tabela = tabela;
    request.direction = direction;
    // The key columns are read from the local server's table.
    request.keyColumns = primaryKeyColumns(servers.local, tabela);
    return compareSnapshots(servers, request, progress);
}

SnapshotRows EngineRig::build(const QString& tabela, const WhileWaiting& whileWaiting, ProgressSink* progress)
{
    // strategy is a factory, so each build uses a fresh strategy object.
    return strategy()->buildSnapshots(servers, tabela, whileWaiting, progress);
}

void EngineRig::showTable(const QString& tabela)
{
    // Built with no waiting callback and no progress sink.
    build(tabela);
    RecordingProgress progress;
    ComparisonResult result = compare(tabela, ComparisonDirection::Both, progress);
    shown.show(tabela, result);
}

QStringList sortedValues(const ResultSet& rows, int column)
{
    QStringList values;
    for (int row = 0; row < rows.rowCount(); ++row)
        values << QString::fromUtf8(rows.field(row, column).copy().value_or("NULL"));
    values.sort();
    return values;
}
