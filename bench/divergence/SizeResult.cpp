#include "SizeResult.h"

#include "Clocks.h"
#include "CpuSample.h"
#include "EngineRun.h"
#include "FloorRun.h"
#include "Servers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace bench::divergence {

namespace {

// CPU seconds used so far by this process, the engine runs and both servers.
double ourCpuSeconds(const ServerPids& pids)
{
    rusage self {}, children {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    CpuSample sample = cpuSample(pids);
    return sample.local + sample.central + seconds(self.ru_utime) + seconds(self.ru_stime) +
           seconds(children.ru_utime) + seconds(children.ru_stime);
}

// Adds one repeat of (a) and (b) to r and says how it went.
void addRepeat(SizeResult& r, const FloorRun& floor, const Fields& engine, int repeat)
{
    r.floor.values.push_back(floor.wall);
    r.floorLocal.values.push_back(floor.side[0]);
    r.floorCentral.values.push_back(floor.side[1]);
    r.snapshotRows[0] = floor.rows[0];
    r.snapshotRows[1] = floor.rows[1];
    r.engineRuns.push_back(engine);
    r.engine.values.push_back(number(engine, "total"));
    r.engineSnapshots.values.push_back(number(engine, "snapshots"));
    r.engineCompare.values.push_back(number(engine, "compare"));
    r.peakMiB.values.push_back(number(engine, "hwm_kb") / 1024.0);
    r.startMiB.values.push_back(number(engine, "rss_start_kb") / 1024.0);
    std::fprintf(stderr, "%s: run %d: (a) %.2f s, (b) %.2f s (snapshots %.2f + compare %.2f), peak %.1f MiB\n",
                 qPrintable(r.database), repeat, floor.wall, number(engine, "total"), number(engine, "snapshots"),
                 number(engine, "compare"), number(engine, "hwm_kb") / 1024.0);
}

// (a) and (b) in turn, options.repeats times; meanwhile, what else ran on the machine: its busy
// CPU time less ours (this process, the engine runs, both servers).
void measureRepeats(const Options& options, SizeResult& r)
{
    const ServerPids pids = serverPids(options, r.database);
    const CpuSample machineBefore = cpuSample(pids);
    const double oursBefore = ourCpuSeconds(pids);
    const auto timedStart = Clock::now();
    for (int i = 0; i < options.repeats; ++i) {
        const FloorRun floor = runFloor(options, r.database);
        addRepeat(r, floor, runEngine(options, r.database), i + 1);
    }
    const double wall = secondsSince(timedStart);
    const CpuSample machineAfter = cpuSample(pids);
    const double others = (machineAfter.busy - machineBefore.busy) - (ourCpuSeconds(pids) - oursBefore);
    const double coreSeconds = wall * static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    r.othersShare = std::max(0.0, others) / coreSeconds;
    r.iowaitShare = (machineAfter.iowait - machineBefore.iowait) / coreSeconds;
}

PeerRun runPeerTelling(const Options& options, const QString& database)
{
    std::fprintf(stderr, "%s: pt-table-sync --print (time-out %d s)\n", qPrintable(database), options.ptTimeoutSeconds);
    PeerRun peer = runPeer(options, database);
    std::fprintf(stderr, "%s: pt-table-sync %.1f s, exit %d%s\n", qPrintable(database), peer.seconds, peer.exitStatus,
                 peer.timedOut ? ", timed out" : "");
    return peer;
}

Fields runApplyTelling(const Options& options, const QString& database)
{
    std::fprintf(stderr, "%s: engine run with the update command over every divergent row\n", qPrintable(database));
    Fields apply = runEngine(options, database, "--apply");
    std::fprintf(stderr, "%s: %s rows rewritten in %.2f s\n", qPrintable(database), apply["apply_rewritten"].c_str(),
                 number(apply, "apply_seconds"));
    return apply;
}

}  // namespace

SizeResult measure(const Options& options, const QString& database)
{
    SizeResult r;
    r.database = database;
    r.ledger = readLedger(options, database);
    std::fprintf(stderr, "%s: local %s rows, central %s rows; warming up\n", qPrintable(database),
                 grouped(r.ledger.localRows).c_str(), grouped(r.ledger.centralRows).c_str());
    runFloor(options, database);
    measureRepeats(options, r);
    std::fprintf(stderr, "%s: profiled engine run\n", qPrintable(database));
    r.profile = profileRun(options, database);
    r.engineRuns.push_back(r.profile.engine);
    std::fprintf(stderr, "%s: other ways to read both tables\n", qPrintable(database));
    r.reads = readAlternatives(options, database);
    if (!options.skipPt)
        r.peer = runPeerTelling(options, database);
    // Last, since it rewrites lojas_leram of the divergent rows (no comparison looks at it, and a
    // second rewrite would find the values already in place).
    r.apply = runApplyTelling(options, database);
    r.engineRuns.push_back(r.apply);
    return r;
}

}  // namespace bench::divergence
