#pragma once
// The strategy for a server across a slow link: each server digests its own rows, per bucket of
// keys and then per row, and only the digests of what differs, and then the divergent rows, cross
// the link. The snapshots and their comparison are every strategy's (SnapshotPipeline).

#include "Comparison.h"
#include "ServerDigests.h"

namespace comparison {

class ServerDigestComparison : public ComparisonStrategy {
public:
    explicit ServerDigestComparison(BucketSizes sizes = {}) : sizes_(sizes) {}

    SnapshotRows buildSnapshots(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting,
                                ProgressSink* progress = nullptr) override;

private:
    BucketSizes sizes_;
};

}  // namespace comparison
