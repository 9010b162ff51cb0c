#include "SnapshotPipeline.h"

#include "Comparison.h"

#include "ColumnPlan.h"
#include "KeyBatches.h"
#include "ProgramError.h"
#include "ReadGauge.h"
#include "RowDigests.h"
#include "RowPairing.h"
#include "Snapshots.h"
#include "UtcSession.h"
#include "ValueForms.h"

#include <memory>

namespace comparison {

namespace {

bool isDuplicateKey(const DbError& error) { return error.errorNumber() == 1062 || error.errorNumber() == 1586; }

// A server that refused to make the table's snapshot: which snapshot, of which table, on which
// server, and the server's own words. The server's text alone ("Access denied ... to database")
// never says a snapshot was being made.
QString snapshotRefusedText(const Connection& db, Side side, const QString& tabela, const DbError& error)
{
    // ER_DBACCESS_DENIED_ERROR: the one privilege a temporary table needs is missing.
    constexpr unsigned DatabaseAccessDenied = 1044;
    const QString server = error.server().isEmpty() ? QStringLiteral("servidor ") + sideLabel(side) : error.server();
    QString text = QStringLiteral("Não foi possível criar a cópia temporária %1 da tabela %2 no %3, onde a verificação "
                                  "guarda os registros divergentes.")
                       .arg(snapshotName(tabela), tabela, server);
    if (error.errorNumber() == DatabaseAccessDenied)
        text += QStringLiteral(" O usuário %1 precisa do privilégio CREATE TEMPORARY TABLES no banco %2 desse servidor.")
                    .arg(db.params().user, db.params().database);
    return text + QStringLiteral("\r\nDetalhes: ") + error.message();
}

// The instants of the TIMESTAMP columns, per row in the grid's order; nothing without such a
// column. The session's zone shows the two instants of a repeated hour as one text, and the
// update finds a row by them.
ResultSet zoneInstants(Connection& db, const QString& snapshot, const Shape& shape, const ColumnPlan& plan,
                       std::size_t side)
{
    QStringList instants;
    for (const FieldInfo& field : shape)
        if (field.zoneDependent)
            instants << QStringLiteral("unix_timestamp(%1) as %1").arg(Connection::quoteName(field.name));
    if (instants.isEmpty())
        return {};
    return db.query(QStringLiteral("select ") + instants.join(QLatin1Char(',')) + QStringLiteral(" from ") + snapshot +
                    keyOrder(plan, side));
}

}  // namespace

std::uint64_t createSnapshotOfDivergentRows(Connection& db, Side side, const QString& tabela,
                                            const SnapshotInputs& inputs, const TableColumns& columns,
                                            const QString& where, const SideDigests& digests)
{
    const QString filtered = QStringLiteral("(") + where + QStringLiteral(") and ");
    const auto create = [&](const QString& condition) {
        return db.exec(createSnapshotSql(tabela, inputs.keyColumns, condition, inputs.keyPrefixes, columns));
    };
    try {
        const auto rows = static_cast<std::uint64_t>(digests.keys.rowCount());
        if (digests.wholeRead && rows > 0 && digests.equalCount <= rows - digests.equalCount) {
            // Most rows differ: the filter copies them in one statement, and the few equal ones
            // are taken out by key, rather than naming every divergent key.
            std::uint64_t copied = create(where);
            const QString snapshot = Connection::quoteName(snapshotName(tabela));
            forKeyBatches(db, digests.keys, digests.equal, true, [&](const QString& condition) {
                copied -= db.exec(QStringLiteral("delete from ") + snapshot + QStringLiteral(" where ") + condition);
            });
            return copied;
        }
        std::uint64_t copied = 0;
        bool created = false;
        forKeyBatches(db, digests.keys, digests.equal, false, [&](const QString& condition) {
            const QString picked = filtered + QLatin1Char('(') + condition + QLatin1Char(')');
            copied += created ? db.exec(insertIntoSnapshotSql(tabela, picked, columns)) : create(picked);
            created = true;
        });
        if (!created)
            copied = create(filtered + QStringLiteral("false"));
        return copied;
    } catch (const DbError& error) {
        // The server's table is keyed otherwise (or not at all) and holds two rows for one local key.
        if (isDuplicateKey(error))
            throw ProgramError(QStringLiteral("A tabela %1 no servidor %2 tem mais de um registro com a mesma chave primária "
                                              "do servidor local (%3); não é possível compará-la. Detalhes: %4")
                                   .arg(tabela, sideLabel(side), inputs.keyColumns.join(QStringLiteral(", ")), error.message()));
        // A lost connection or a stop is told as such by the run.
        if (error.connectionLost() || error.cancelled())
            throw;
        throw ProgramError(snapshotRefusedText(db, side, tabela, error));
    }
}

namespace {

// Leaves only the divergent rows in the side's snapshot: the equal ones are deleted when they are
// few, otherwise the snapshot is rebuilt from the divergent ones.
void removeEqualRows(Connection& db, const QString& tabela, const SideDigests& digests)
{
    if (digests.equalCount == 0)
        return;
    const QString snapshot = Connection::quoteName(snapshotName(tabela));
    const auto rows = static_cast<std::uint64_t>(digests.keys.rowCount());
    if (digests.equalCount <= rows - digests.equalCount) {
        forKeyBatches(db, digests.keys, digests.equal, true, [&](const QString& condition) {
            db.exec(QStringLiteral("delete from ") + snapshot + QStringLiteral(" where ") + condition);
        });
        return;
    }
    const QString rebuilt = Connection::quoteName(rebuildName(tabela));
    db.exec(QStringLiteral("drop temporary table if exists ") + rebuilt);
    db.exec(QStringLiteral("create temporary table ") + rebuilt + QStringLiteral(" like ") + snapshot);
    forKeyBatches(db, digests.keys, digests.equal, false, [&](const QString& condition) {
        db.exec(QStringLiteral("insert into ") + rebuilt + QStringLiteral(" select * from ") + snapshot +
                QStringLiteral(" where ") + condition);
    });
    db.exec(QStringLiteral("drop temporary table ") + snapshot);
    db.exec(QStringLiteral("alter table ") + rebuilt + QStringLiteral(" rename to ") + snapshot);
}

}  // namespace

TableRead planTableRead(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting)
{
    TableRead read;
    read.inputs = prepareSnapshots(servers, tabela, whileWaiting);
    // Every column takes part, INVISIBLE ones too: each server names its own.
    const auto described = onBothServers<std::pair<TableColumns, Shape>>(
        servers,
        [&](ServerSide&, Connection& db) {
            TableColumns columns = describeTableColumns(db, tabela, read.inputs.keyColumns);
            QStringList names;
            for (const QString& name : columns.names)
                names << Connection::quoteName(name);
            Shape shape = db.query(QStringLiteral("select ") + names.join(QLatin1Char(',')) + QStringLiteral(" from ") +
                                   Connection::quoteName(tabela) + QStringLiteral(" limit 0"))
                              .fields();
            return std::make_pair(std::move(columns), std::move(shape));
        },
        whileWaiting);
    const std::array<Shape, 2> shapes{described[0].second, described[1].second};
    read.columns = {described[0].first, described[1].first};
    read.plan = planColumns(shapes, tabela, read.inputs.keyColumns);
    read.where = filtersFor(servers, read.inputs.filters, read.plan, shapes);
    return read;
}

SnapshotRows createDivergentSnapshots(ServerPair& servers, const QString& tabela, const TableRead& read,
                                      const BothDigests& digests, const WhileWaiting& whileWaiting)
{
    const auto rows = onBothServers<std::uint64_t>(
        servers,
        [&](ServerSide& side, Connection& db) {
            const std::size_t index = indexOf(side.side());
            const UtcSession utc(db, read.plan.zoneSwitch[index]);
            return createSnapshotOfDivergentRows(db, side.side(), tabela, read.inputs, read.columns[index],
                                                 read.where[index], *digests[index]);
        },
        whileWaiting);
    return {rows[0], rows[1]};
}

}  // namespace comparison

ComparisonResult compareSnapshots(ServerPair& servers, const ComparisonRequest& request, ProgressSink& progress)
{
    using namespace comparison;
    const QString snapshot = Connection::quoteName(snapshotName(request.tabela));
    std::uint64_t counts[2] = {request.localRows.value_or(0), request.centralRows.value_or(0)};
    if (!request.localRows || !request.centralRows) {
        const auto counted = onBothServers<std::uint64_t>(servers, [&](ServerSide&, Connection& db) {
            return db.query(QStringLiteral("select count(*) from ") + snapshot).field(0, 0).copy()->toULongLong();
        });
        counts[0] = counted[0];
        counts[1] = counted[1];
    }
    const bool walkLocal = request.direction != ComparisonDirection::CentralToLocal;
    const int walkedRows = static_cast<int>(counts[walkLocal ? 0 : 1]);
    progress.showProgress(comparisonCaption(walkLocal), walkedRows);
    progress.setProgress(0);
    ReadCounters read;
    // What "select * from" the snapshot gives: the grids' columns.
    const std::array<Shape, 2> shapes = shapesOf(servers, snapshot, {});
    const ColumnPlan plan = planColumns(shapes, request.tabela, request.keyColumns);
    // Read in key order with each column's digest, so that the rows left line up with the grids'
    // and each pair's differing columns are known without reading the rows again.
    BothDigests digests = digestBoth(
        servers, request.tabela, snapshot, {}, plan, read,
        [&] { progress.setProgress(static_cast<int>(read.rows[walkLocal ? 0 : 1].load(std::memory_order_relaxed))); },
        RowDetail::ColumnsInKeyOrder, {counts[0], counts[1]});
    progress.setProgress(walkedRows);

    ComparisonResult result;
    result.equalPairs = digests[0]->equalCount;
    onBothServers(servers, [&](ServerSide& side, Connection& db) {
        const std::size_t index = indexOf(side.side());
        const UtcSession utc(db, plan.zoneSwitch[index]);
        removeEqualRows(db, request.tabela, *digests[index]);
        digests[index]->keys = {};
    });
    // Why each row is listed is settled before the grids are read, so that a table where every
    // row differs never holds its digests and both grids at once.
    result.differences = pairDivergentRows(*digests[0], *digests[1], plan, shapes);
    digests = {};
    auto grids = onBothServers<std::shared_ptr<ResultSet>>(servers, [&](ServerSide& side, Connection& db) {
        // The grid shows TIMESTAMP values in the session's own zone again, FLOAT values exactly.
        return std::make_shared<ResultSet>(readExactly(db, snapshot, keyOrder(plan, indexOf(side.side()))));
    });
    result.instants = onBothServers<ResultSet>(servers, [&](ServerSide& side, Connection& db) {
        const std::size_t index = indexOf(side.side());
        return zoneInstants(db, snapshot, shapes[index], plan, index);
    });
    // Rows that do not line up with the grids' get nothing said of them rather than another's words.
    if (result.differences.rowCount(Side::Local) != grids[0]->rowCount() ||
        result.differences.rowCount(Side::Central) != grids[1]->rowCount())
        result.differences = {};
    if (request.direction == ComparisonDirection::Both) {
        // The second walk finds no equal pair left: it only shows its caption and count.
        const int remaining = grids[1]->rowCount();
        progress.showProgress(comparisonCaption(false), remaining);
        progress.setProgress(remaining);
    }
    progress.hideProgress();
    result.local = std::move(*grids[0]);
    result.central = std::move(*grids[1]);
    return result;
}



ComparisonDirection directionFromIndex(int index)
{
    switch (index) {
    case 0:
        return ComparisonDirection::LocalToCentral;
    case 1:
        return ComparisonDirection::CentralToLocal;
    default:
        return ComparisonDirection::Both;
    }
}

QString comparisonCaption(bool walkingLocal)
{
    return walkingLocal ? QStringLiteral("Comparando dados Local -> Central")
                        : QStringLiteral("Comparando dados Central -> Local");
}

QString snapshotSelectSql(const QString& tabela)
{
    return QStringLiteral("select * from ") + Connection::quoteName(snapshotName(tabela));
}


