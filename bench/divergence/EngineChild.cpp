#include "EngineChild.h"

#include "ApplyFigures.h"
#include "Clocks.h"
#include "CpuSampler.h"
#include "DivergenceSession.h"
#include "LinkMeter.h"
#include "Progress.h"
#include "ServerSide.h"
#include "Servers.h"
#include "Strategies.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <set>
#include <thread>

namespace bench::divergence {

namespace {

// Times what the progress panel would be told: showProgress once the comparison has the table's
// key, its last setProgress right after both sides' digests are paired, hideProgress after the
// grid reads.
class TimedProgress : public ProgressSink {
public:
    std::int64_t shown = 0, lastSet = 0, hidden = 0;

    void showProgress(const QString&, int) override
    {
        if (shown == 0)
            shown = epochMicros();
    }
    void stepProgress() override {}
    void setProgress(int) override { lastSet = epochMicros(); }
    void hideProgress() override { hidden = epochMicros(); }
};

// What the progress panel is shown while both tables are read, as the main window passes it to
// buildAllSnapshots: the captions tell which way the run went.
class CaptionLog : public ProgressSink {
public:
    QStringList captions;

    void showProgress(const QString& caption, int) override
    {
        if (!captions.contains(caption))
            captions << caption;
    }
    void stepProgress() override {}
    void setProgress(int) override {}
    void hideProgress() override {}
};

void openServers(ServerPair& servers, const Options& options)
{
    servers.local.db.open(params(options, options.local, options.database));
    servers.central.db.open(params(options, options.central, options.database));
}

// The run on the client's clock: epoch microseconds at its bounds, and seconds.
struct TimedRun {
    std::int64_t begin = 0, snapshotsDone = 0, end = 0;
    double snapshots = 0, total = 0;
};

TimedRun runSession(DivergenceSession& session, CaptionLog& reading, TimedProgress& progress)
{
    TimedRun run;
    run.begin = epochMicros();
    const auto start = Clock::now();
    session.openTableList();
    session.buildAllSnapshots({}, &reading);
    run.snapshots = secondsSince(start);
    run.snapshotsDone = epochMicros();
    session.compareCurrentTable(progress);
    run.total = secondsSince(start);
    run.end = epochMicros();
    return run;
}

void printRunFigures(const TimedRun& run, const TimedProgress& progress, long rssStart, const bench::ResidentKb& after)
{
    std::printf("total %.6f\nsnapshots %.6f\ncompare %.6f\n", run.total, run.snapshots, run.total - run.snapshots);
    std::printf("t_begin %lld\nt_snapshots %lld\nt_show %lld\nt_digests %lld\nt_hide %lld\nt_end %lld\n",
                static_cast<long long>(run.begin), static_cast<long long>(run.snapshotsDone),
                static_cast<long long>(progress.shown), static_cast<long long>(progress.lastSet),
                static_cast<long long>(progress.hidden), static_cast<long long>(run.end));
    std::printf("rss_start_kb %ld\nhwm_kb %ld\nrss_end_kb %ld\n", rssStart, after.peak, after.now);
}

// Exactness, after the measurement: the grids' keys against the generator's record; the keys
// themselves for the parent, which sets them against pt-table-sync's.
void printGridCheck(const DivergenceSession& session, const Options& options)
{
    const Ledger ledger = readLedger(options, options.database);
    const std::set<long long> localKeys = gridKeys(session.shownRows(), Side::Local, options.key);
    const std::set<long long> centralKeys = gridKeys(session.shownRows(), Side::Central, options.key);
    const KeyCheck local = checkKeys(localKeys, ledger.expectedLocal());
    const KeyCheck central = checkKeys(centralKeys, ledger.expectedCentral());
    std::printf("local_keys %s\ncentral_keys %s\n", qPrintable(keyList(localKeys)), qPrintable(keyList(centralKeys)));
    std::printf("local_rows %zu\nlocal_missing %zu\nlocal_extra %zu\n", local.found, local.missing, local.extra);
    std::printf("central_rows %zu\ncentral_missing %zu\ncentral_extra %zu\n", central.found, central.missing,
                central.extra);
}

// One engine run over options.database, with its figures on standard output.
void measureEngineRun(const Options& options)
{
    ServerPair servers;
    openServers(servers, options);
    chooseWholeTable(servers.local, options);
    std::printf("thread_local %lu\nthread_central %lu\n", servers.local.db.threadId(), servers.central.db.threadId());
    const ServerPids pids{serverPid(servers.local.db), serverPid(servers.central.db)};
    const long rssStart = bench::residentKb().now;
    DivergenceSession session(servers, makeStrategy(options.strategies.front()));
    CaptionLog reading;
    TimedProgress progress;
    std::optional<CpuSampler> sampler;
    if (options.profileChild) {
        sampler.emplace(pids);
        // A sample before the run starts, so its first stretch has a lower bound.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    LinkMeter link(options);
    const TimedRun run = runSession(session, reading, progress);
    const bench::ResidentKb after = bench::residentKb();
    printLinkUse("link", link.used());
    if (sampler)
        printCpuSamples(*sampler);
    printRunFigures(run, progress, rssStart, after);
    std::printf("strategy %s\nway %s\n", qPrintable(options.strategies.front()), wayTaken(reading.captions).c_str());
    std::printf("shown_table %s\n", qPrintable(session.shownRows().table()));
    printGridCheck(session, options);
    if (options.applyChild)
        measureApply(servers, session, options);
}

}  // namespace

int engineChild(const Options& options)
{
    int argc = 1;
    char name[] = "tessivar-bench-divergence";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    try {
        measureEngineRun(options);
        std::printf("ok 1\n");
    } catch (const std::exception& e) {
        std::printf("error %s\n", oneLine(QString::fromUtf8(e.what())).c_str());
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace bench::divergence
