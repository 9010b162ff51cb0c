#pragma once
// The update command over every divergent row, measured inside an engine child, with the unit
// costs it is set against: a round trip, a statement-log line, one autocommit update.

#include "BenchSupport.h"
#include "LinkMeter.h"
#include "Options.h"

#include <cstdint>
#include <set>
#include <string>

namespace bench::divergence {

// What the child tells the parent about the update command.
struct ApplyFigures {
    BothSides<std::set<long long>> marked;
    BothSides<double> roundTrip{};
    ApplyRun run;
    LinkUse link;  // across the slow link during the update command, when there is one
    BothSides<std::uint64_t> carried{};
    double logLine = 0;
    BothSides<double> update{};
    std::string serverSettings;
    std::size_t logged = 0;
};

// The update command over every row of both grids, as after "mark all" on each, with its figures
// on standard output. Rewrites lojas_leram of the divergent rows, which no later comparison looks at.
void measureApply(ServerPair& servers, DivergenceSession& session, const Options& options);

}  // namespace bench::divergence
