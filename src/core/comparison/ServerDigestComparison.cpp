/*
 * Builds each server's snapshot of only the rows that differ, by having both servers digest their
 * own rows in buckets of key hashes. The plan from planTableRead gives each side's columns and
 * filter. Each level reads every bucket's count and digest on both servers, keeps the buckets that
 * differ, and narrows the hash bits until those buckets are small enough. The rows in the
 * remaining buckets are then digested one by one and paired, and createDivergentSnapshots copies
 * the unmatched rows. A gauge advances one step per pass.
 */
#include "ServerDigestComparison.h"

#include "ReadGauge.h"
#include "SnapshotPipeline.h"
#include "ServerDigests.h"
#include "UtcSession.h"

#include <algorithm>

namespace comparison {

namespace {

// The progress panel through the descent: one step per pass over the tables.
class DescentGauge {
public:
    explicit DescentGauge(ProgressSink* progress) : progress_(progress) {}

    void show(const QString& phase)
    {
        if (!progress_)
            return;
        // The passes grow finer; the last two (rows, then the snapshots) are always there.
        progress_->showProgress(ReadingCaption + QStringLiteral(" (") + phase + QLatin1Char(')'), ++step_ + 2);
        progress_->setProgress(step_);
    }

private:
    ProgressSink* progress_;
    int step_ = 0;
};

// Returns 0 when no bucket differs; otherwise it returns the most rows either side holds in any
// differing bucket.
std::uint64_t largestBucket(const std::array<Buckets, 2>& buckets, const std::vector<std::uint32_t>& differing)
{
    std::uint64_t largest = 0;
    for (std::uint32_t bucket : differing)
        for (const Buckets& side : buckets) {
            const auto found = side.find(bucket);
            if (found != side.end())
                largest = std::max(largest, found->second.rows);
        }
    return largest;
}

}  // namespace

SnapshotRows ServerDigestComparison::buildSnapshots(ServerPair& servers, const QString& tabela,
                                                    const WhileWaiting& whileWaiting, ProgressSink* progress)
{
    const TableRead table = planTableRead(servers, tabela, whileWaiting);
    const std::array<SummarySource, 2> sources =
        summarySources(Connection::quoteName(tabela), table.where, table.plan);
    const auto inUtc = [&](Connection& db, Side side, const auto& work) {
        const std::size_t index = indexOf(side);
        // The session object lives only as long as the work runs.
        const UtcSession utc(db, table.plan.zoneSwitch[index]);
        return work(index);
    };

    DescentGauge gauge(progress);
    // Both servers form the same buckets, so they must agree on the first level's size: the
    // statistics' estimate of the larger table.
    const std::uint64_t estimate = estimatedRows(servers, tabela, whileWaiting);
    // bitsFor returns the fewest bits at which rows >> bits is no more than firstLevel. For
    // example, an estimate of 100,000 gives 50,000, and 50,000 >> 9 = 97 ≤ 128, so bits is 9.
    int bits = bitsFor(estimate / 2, sizes_.firstLevel);
    BucketSet within;
    for (int level = 1;; ++level) {
        gauge.show(QStringLiteral("comparando resumos dos servidores, nível %1").arg(level));
        const std::array<Buckets, 2> buckets = onBothServers<Buckets>(
            servers,
            [&](ServerSide& side, Connection& db) {
                // This runs once per session, before its first readBuckets.
                if (level == 1)
                    prepareBucketReads(db);
                return inUtc(db, side.side(), [&](std::size_t index) { return readBuckets(db, sources[index], bits, within); });
            },
            whileWaiting);
        std::vector<std::uint32_t> differing = differingBuckets(buckets[0], buckets[1]);
        const std::uint64_t largest = largestBucket(buckets, differing);
        within = {bits, std::move(differing), sizes_.bucketsPerStatement};
        // The descent stops when nothing differs, when the biggest differing bucket is small
        // enough to read row by row, or when the hash has no bits left.
        if (within.buckets.empty() || largest <= sizes_.rowRead || bits == 32)
            break;
        // A level always adds at least one bit. If largest is 100 and nextLevel is 16, three bits
        // are added, since 100 >> 3 = 12.
        bits = std::min(32, bits + std::max(1, bitsFor(largest, sizes_.nextLevel)));
    }

    // Both sides keep empty digests when no bucket differs.
    BothDigests digests{std::make_shared<SideDigests>(), std::make_shared<SideDigests>()};
    if (!within.buckets.empty()) {
        gauge.show(QStringLiteral("comparando registros de %1 grupos").arg(within.buckets.size()));
        digests = onBothServers<std::shared_ptr<SideDigests>>(
            servers,
            [&](ServerSide& side, Connection& db) {
                return inUtc(db, side.side(), [&](std::size_t index) {
                    return std::make_shared<SideDigests>(readBucketRows(db, side.side(), tabela, sources[index], within));
                });
            },
            whileWaiting);
        // Equal rows are paired before either snapshot is made.
        pairEqualRows(*digests[0], *digests[1]);
    }
    gauge.show(QStringLiteral("separando os registros divergentes"));
    return createDivergentSnapshots(servers, tabela, table, digests, whileWaiting);
}

}  // namespace comparison

std::unique_ptr<ComparisonStrategy> makeServerDigestComparison()
{
    return std::make_unique<comparison::ServerDigestComparison>();
}
