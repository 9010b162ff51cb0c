// Divergence run over a PRODUTO-like table on a local/central server pair, side by side with
// (a) both snapshot statements run by hand at the same time (the floor) and (c) pt-table-sync
// --print over the same pair; then the update command over every divergent row. Run by hand
// through bench/run-divergence.
//
//   tessivar-bench-divergence --local 127.0.0.8 --central 127.0.0.9 --databases div_100000,div_1000000
//                             --option-file build-bench/bench-client.cnf [--repeats 3] [--pt-timeout 1200]
//                             [--strategy streaming,server,automatic] [--link-stats F --link-pid P] ...
//
// Each database holds PRODUTO (the same rows on both servers but for the central copy's changes)
// and, on the central server, "gerado": every key the generator touched and how. Our own
// connections take the password from MYSQL_PWD; pt-table-sync reads the option file (F= in its
// DSN), so the password is never on a command line.
//
// Every engine run is a fresh process of this program (--engine-child, with --profile for CPU
// samples through the run or --apply for the update command afterwards), so its peak resident
// size belongs to that run alone.
//
// The parts: Options (command line), FloorRun (a), EngineRun and EngineChild (b) with Strategies
// and EngineSeries (one strategy's runs), PeerRun (c), LinkMeter (the slow-link relay's counters),
// ReadAlternatives, ProfileRun with SlowLog and CpuSampler, ApplyFigures (the update command),
// SizeResult (one size's measurements) and ResultTable with PhaseTable, ExactnessRows, LinkRows and
// UpdateRows (the report).

#include "BenchSupport.h"
#include "CpuSample.h"
#include "EngineChild.h"
#include "Options.h"
#include "ResultTable.h"
#include "SizeResult.h"

#include <QString>

#include <cstdio>
#include <exception>
#include <vector>

using namespace bench::divergence;

int main(int argc, char** argv)
{
    Options options;
    if (!readOptions(argc, argv, options))
        return bench::usage(argv[0], UsageArguments);
    if (options.engineChild)
        return engineChild(options);

    const double loadBefore = loadAverage();
    std::vector<SizeResult> results;
    try {
        for (const QString& database : options.databases)
            results.push_back(measure(options, database));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "run-divergence: %s\n", e.what());
        return 1;
    }
    report(options, results, loadBefore);
    return 0;
}
