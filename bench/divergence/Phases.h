#pragma once
// The stretches of the profiled run: where each begins and ends, on the client's clock or at a
// statement's start or end in a server's slow log, and the statement time each holds.

#include "BenchSupport.h"
#include "Clocks.h"
#include "Fields.h"
#include "ProfileRun.h"
#include "StatementGroups.h"

#include <string>
#include <utility>
#include <vector>

namespace bench::divergence {

// A moment on the client's clock from the engine run's figures, in epoch seconds.
Time clientTime(const Fields& f, const char* name);

// The bounds of the stretches: the client's clock and the statements' starts and ends.
struct PhaseBounds {
    Time begin, built, paired, end;
    Time readStart, readEnd, snapshotStart, snapshotEnd, rereadStart, rereadEnd, removalEnd, gridEnd;
    bool removed = false;
};

PhaseBounds phaseBounds(const Fields& f, const StatementGroups& g);

// A stretch between two bounds, with the statement time that falls in it.
struct Stretch {
    Stretch(std::string caption_, Time from_, Time to_, std::vector<StatementKind> kinds_)
        : caption(std::move(caption_)), from(from_), to(to_), kinds(std::move(kinds_))
    {
    }

    std::string caption;
    Time from, to;
    std::vector<StatementKind> kinds;  // besides the "other" statements that start in it
    SideTimes statements;
};

// The stretches of each of the two calls.
struct Phases {
    std::vector<Stretch> build;    // buildAllSnapshots
    std::vector<Stretch> compare;  // compareCurrentTable
};

Phases stretchesOf(const PhaseBounds& b);

// Each kind's statement time goes to the stretches that list the kind.
void addKindTimes(Phases& phases, const StatementGroups& groups);

// The "other" statements go to the stretch they start in; returns, per side, how many fit none.
BothSides<int> placeOtherStatements(Phases& phases, const Profile& profile, const Time& begin,
                                    const std::string& snapshot);

}  // namespace bench::divergence
