#pragma once
// The streaming strategy: rows streamed from both servers at once, each reduced to its key and a
// digest of its canonical values; only the divergent keys are copied into the snapshots.

#include "Comparison.h"

namespace comparison {

class DigestComparison : public ComparisonStrategy {
public:
    SnapshotRows buildSnapshots(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting,
                                ProgressSink* progress = nullptr) override;
};

}  // namespace comparison
