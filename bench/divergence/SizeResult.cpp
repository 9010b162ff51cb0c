/*
 * Measures one database size and gathers everything into one SizeResult. It reads the ledger,
 * warms up with an untimed floor run, and runs the timed repeats of (a) and of every strategy's
 * (b). It then runs, as options allow, the profiled run, the alternative reads, pt-table-sync, and
 * last the apply run. measureRepeats also estimates the CPU share of other processes: the
 * machine's busy time minus that of this process, its children and both servers.
 */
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
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, so each engine run
    // counts once it is done.
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    CpuSample sample = cpuSample(pids);
    return sample.local + sample.central + seconds(self.ru_utime) + seconds(self.ru_stime) +
           seconds(children.ru_utime) + seconds(children.ru_stime);
}

void addFloor(SizeResult& r, const FloorRun& floor, int repeat)
{
    r.floor.values.push_back(floor.wall);
    r.floorLocal.values.push_back(floor.side[0]);
    r.floorCentral.values.push_back(floor.side[1]);
    // Overwritten on every repeat, so the row counts of the last (a) are kept.
    r.snapshotRows[0] = floor.rows[0];
    r.snapshotRows[1] = floor.rows[1];
    std::fprintf(stderr, "%s: run %d: (a) %.2f s\n", qPrintable(r.database), repeat, floor.wall);
}

// One timed run of a strategy, and how it went.
void addEngineRun(const Options& options, SizeResult& r, EngineSeries& series, int repeat)
{
    // This wall time spans runEngine as a whole, process start included, and is kept apart from
    // the engine's own "total".
    const auto start = Clock::now();
    const Fields engine = runEngine(options, r.database, series.strategy);
    series.addTimed(engine, secondsSince(start));
    std::fprintf(stderr, "%s: run %d: (b) %s %.2f s (snapshots %.2f + compare %.2f), peak %.1f MiB, way %s",
                 qPrintable(r.database), repeat, qPrintable(series.strategy), number(engine, "total"),
                 number(engine, "snapshots"), number(engine, "compare"), number(engine, "hwm_kb") / 1024.0,
                 engine.count("way") ? engine.at("way").c_str() : "-");
    const LinkUse link = linkUseFrom(engine, "link");
    if (link.measured)
        std::fprintf(stderr, ", link %.2f MB up + %.2f MB down, %llu round trips",
                     static_cast<double>(link.up) / 1e6, static_cast<double>(link.down) / 1e6,
                     static_cast<unsigned long long>(link.roundTrips));
    std::fprintf(stderr, "\n");
}

bool withinBudget(const Options& options, const EngineSeries& series)
{
    // A budget of zero or less means no limit; otherwise a strategy runs again only while its time
    // spent so far is under the budget.
    return options.repeatBudgetSeconds <= 0 || series.spentSeconds < options.repeatBudgetSeconds;
}

// (a) and each strategy's (b) in turn, options.repeats times, each round starting one strategy
// later so that none always runs just after (a)'s writes; meanwhile, what else ran on the
// machine: its busy CPU time less ours (this process, the engine runs, both servers).
void measureRepeats(const Options& options, SizeResult& r)
{
    for (const QString& strategy : options.strategies) {
        r.engines.emplace_back();
        r.engines.back().strategy = strategy;
    }
    const ServerPids pids = serverPids(options, r.database);
    const CpuSample machineBefore = cpuSample(pids);
    const double oursBefore = ourCpuSeconds(pids);
    const auto timedStart = Clock::now();
    for (int i = 0; i < options.repeats; ++i) {
        if (!options.skipFloor)
            addFloor(r, runFloor(options, r.database), i + 1);
        for (std::size_t k = 0; k < r.engines.size(); ++k) {
            // Rotation: with three strategies, round 0 runs 0, 1, 2, round 1 runs 1, 2, 0, and
            // round 2 runs 2, 0, 1.
            EngineSeries& series = r.engines[(k + static_cast<std::size_t>(i)) % r.engines.size()];
            // The first round always runs every strategy, so each series has at least one timed
            // run.
            if (i == 0 || withinBudget(options, series))
                addEngineRun(options, r, series, i + 1);
        }
    }
    const double wall = secondsSince(timedStart);
    const CpuSample machineAfter = cpuSample(pids);
    const double others = (machineAfter.busy - machineBefore.busy) - (ourCpuSeconds(pids) - oursBefore);
    // For example, 10 s of wall time on 4 online cores gives 40 core-seconds, and 6 s of others'
    // CPU gives a share of 0.15.
    const double coreSeconds = wall * static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    r.othersShare = std::max(0.0, others) / coreSeconds;
    r.iowaitShare = (machineAfter.iowait - machineBefore.iowait) / coreSeconds;
}

void runPeerTelling(const Options& options, SizeResult& r)
{
    std::fprintf(stderr, "%s: pt-table-sync --print (time-out %d s)\n", qPrintable(r.database),
                 options.ptTimeoutSeconds);
    // The meter is created just before pt-table-sync, so used() covers only that run.
    LinkMeter link(options);
    r.peer = runPeer(options, r.database);
    r.peerLink = link.used();
    std::fprintf(stderr, "%s: pt-table-sync %.1f s, exit %d%s\n", qPrintable(r.database), r.peer.seconds,
                 r.peer.exitStatus, r.peer.timedOut ? ", timed out" : "");
}

Fields runApplyTelling(const Options& options, const QString& database)
{
    std::fprintf(stderr, "%s: engine run (%s) with the update command over every divergent row\n",
                 qPrintable(database), qPrintable(options.strategies.front()));
    Fields apply = runEngine(options, database, options.strategies.front(), "--apply");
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
    std::fprintf(stderr, "%s: local %s rows, central %s rows\n", qPrintable(database),
                 grouped(r.ledger.localRows).c_str(), grouped(r.ledger.centralRows).c_str());
    if (!options.skipFloor) {
        std::fprintf(stderr, "%s: warming up\n", qPrintable(database));
        runFloor(options, database);
    }
    measureRepeats(options, r);
    if (!options.skipProfile) {
        std::fprintf(stderr, "%s: profiled engine run\n", qPrintable(database));
        r.profile = profileRun(options, database);
        // The profiled run uses the first strategy, so its fields join that series' runs; it goes
        // in directly, not through addTimed. front() assumes at least one strategy.
        r.engines.front().runs.push_back(r.profile.engine);
    }
    if (!options.skipReads) {
        std::fprintf(stderr, "%s: other ways to read both tables\n", qPrintable(database));
        r.reads = readAlternatives(options, database);
    }
    if (!options.skipPt)
        runPeerTelling(options, r);
    // Last, since it rewrites lojas_leram of the divergent rows (no comparison looks at it, and a
    // second rewrite would find the values already in place).
    if (!options.skipApply) {
        r.apply = runApplyTelling(options, database);
        // The apply run also uses the first strategy and joins the same runs.
        r.engines.front().runs.push_back(r.apply);
    }
    return r;
}

}  // namespace bench::divergence
