#pragma once
// The streaming strategy: rows streamed from both servers at once, each reduced to its key and a
// digest of its canonical values; only the divergent keys are copied into the snapshots.

#include "Comparison.h"
#include "RowDigests.h"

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

class DigestComparison : public ComparisonStrategy {
public:
    SnapshotRows buildSnapshots(ServerPair& servers, const QString& tabela, ComparisonDirection direction,
                                const WhileWaiting& whileWaiting, ProgressSink* progress = nullptr) override;
    // Streams both snapshots, removes the equal pairs by the exact rules and reads the grids.
    ComparisonResult compare(ServerPair& servers, const ComparisonRequest& request, ProgressSink& progress) override;
};

// The side's snapshot built from the rows of its digests not paired as equal, with the run's
// filter applied again. Fails naming the table when the server holds two rows for one local key.
std::uint64_t createSnapshotOfDivergentRows(Connection& db, Side side, const QString& tabela,
                                            const SnapshotInputs& inputs, const TableColumns& columns,
                                            const QString& where, const SideDigests& digests);
// Both sides' snapshots so, at once.
SnapshotRows createDivergentSnapshots(ServerPair& servers, const QString& tabela, const TableRead& read,
                                      const BothDigests& digests, const WhileWaiting& whileWaiting);

}  // namespace comparison
