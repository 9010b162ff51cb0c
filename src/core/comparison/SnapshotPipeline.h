#pragma once
// What every comparison strategy shares: reading a table's plan (key, columns, each server's
// filter), building both snapshots from the rows a strategy found divergent, and comparing the
// snapshots exactly for the grids. A strategy decides only which rows are candidates.

#include "Comparison.h"
#include "ColumnPlan.h"
#include "RowDigests.h"
#include "Snapshots.h"

namespace comparison {

// What a table is read by on both servers: the local key and filter rows, the column plan, and
// the filter as each server reads it.
struct TableRead {
    SnapshotInputs inputs;
    ColumnPlan plan;
    std::array<QString, 2> where;
    std::array<TableColumns, 2> columns;  // per side: how its snapshot copies the table's rows
};
TableRead planTableRead(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting);

// The side's snapshot built from the rows of its digests not paired as equal, with the run's
// filter applied again. Fails naming the table when the server holds two rows for one local key.
std::uint64_t createSnapshotOfDivergentRows(Connection& db, Side side, const QString& tabela,
                                            const SnapshotInputs& inputs, const TableColumns& columns,
                                            const QString& where, const SideDigests& digests);
// Both sides' snapshots so, at once.
SnapshotRows createDivergentSnapshots(ServerPair& servers, const QString& tabela, const TableRead& read,
                                      const BothDigests& digests, const WhileWaiting& whileWaiting);

}  // namespace comparison
