#include "DigestComparison.h"

#include "ReadGauge.h"
#include "RowDigests.h"
#include "SnapshotPipeline.h"

namespace comparison {

SnapshotRows DigestComparison::buildSnapshots(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting,
                                              ProgressSink* progress)
{
    // Both tables are compared where they stand, with the run's filter; only the rows that
    // differ are copied into the snapshots.
    const TableRead table = planTableRead(servers, tabela, whileWaiting);
    ReadCounters read;
    ReadGauge gauge(progress, progress ? estimatedRows(servers, tabela, whileWaiting) : 0);
    const BothDigests digests =
        digestBoth(servers, tabela, Connection::quoteName(tabela), table.where, table.plan, read, [&] {
            if (whileWaiting)
                whileWaiting();
            gauge.show(read);
        });
    gauge.show(read);
    return createDivergentSnapshots(servers, tabela, table, digests, whileWaiting);
}

}  // namespace comparison

std::unique_ptr<ComparisonStrategy> makeDigestComparison() { return std::make_unique<comparison::DigestComparison>(); }
