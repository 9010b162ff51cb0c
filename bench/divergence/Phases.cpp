/*
 * Turns the profiled run's figures and the grouped slow-log statements into two lists of
 * stretches, one per call, each with the statement time that falls in it. phaseBounds gathers the
 * bounds from the client-clock fields and the statement groups, and stretchesOf lays out the
 * stretches between them. addKindTimes and placeOtherStatements both add to the same
 * Stretch::statements. They need the Phases that stretchesOf returned, because stretchAt matches
 * on each stretch's from and to.
 */
#include "Phases.h"

#include <algorithm>

namespace bench::divergence {

namespace {

// Walks build before compare, each in list order; stretchAt depends on this order to return the
// first match.
template <class Visit>
void eachStretch(Phases& phases, Visit&& visit)
{
    for (std::vector<Stretch>* list : {&phases.build, &phases.compare})
        for (Stretch& s : *list)
            visit(s);
}

// The first stretch with both bounds that holds the moment; none where no stretch does.
Stretch* stretchAt(Phases& phases, double at)
{
    Stretch* found = nullptr;
    eachStretch(phases, [&](Stretch& s) {
        // Half-open match: with stretches [10, 12) and [12, 15), a start at 12.0 lands in the
        // second. A stretch missing either bound never matches, and once one matches, later
        // overlapping stretches are passed over.
        if (!found && s.from && s.to && at >= *s.from && at < *s.to)
            found = &s;
    });
    return found;
}

}  // namespace

Time clientTime(const Fields& f, const char* name)
{
    // The fields are microseconds, so 2500000 becomes 2.5 s; zero or a negative figure yields no
    // moment, which leaves the stretches bounded by it empty.
    const double micros = number(f, name);
    return micros > 0 ? Time(micros / 1e6) : std::nullopt;
}

PhaseBounds phaseBounds(const Fields& f, const StatementGroups& g)
{
    PhaseBounds b;
    b.begin = clientTime(f, "t_begin");
    b.built = clientTime(f, "t_snapshots");
    b.paired = clientTime(f, "t_digests");
    b.end = clientTime(f, "t_end");
    b.readStart = g.first(TableRead);
    b.readEnd = g.last(TableRead);
    b.snapshotStart = g.first(SnapshotCreate);
    // Unlike the other statement bounds, the snapshot end takes both the create and the insert
    // statements of each side into account.
    b.snapshotEnd = bothMax(anyMax(g.of[0][SnapshotCreate].end, g.of[0][SnapshotInsert].end),
                            anyMax(g.of[1][SnapshotCreate].end, g.of[1][SnapshotInsert].end));
    b.rereadStart = g.first(SnapshotRead);
    b.rereadEnd = g.last(SnapshotRead);
    // True when either side logged any removal; stretchesOf then gives the removal stretch a start
    // and moves the grid stretch's start from paired to removalEnd.
    b.removed = g.of[0][Removal].count + g.of[1][Removal].count > 0;
    b.removalEnd = anyMax(g.of[0][Removal].end, g.of[1][Removal].end);
    b.gridEnd = g.last(GridRead);
    return b;
}

Phases stretchesOf(const PhaseBounds& b)
{
    Phases phases;
    phases.build = {
        {"drop, key and filter reads, shapes", b.begin, b.readStart, {}},
        {"both tables read with the filter: stream, digest", b.readStart, b.readEnd, {TableRead}},
        {"sort, pairing, divergent key lists", b.readEnd, b.snapshotStart, {}},
        {"snapshot statements from the divergent keys", b.snapshotStart, b.snapshotEnd, {SnapshotCreate, SnapshotInsert}},
        {"until buildAllSnapshots returns", b.snapshotEnd, b.built, {}},
    };
    // Without removals the removal stretch gets no start, and the grid stretch begins at paired so
    // no time falls between them.
    phases.compare = {
        {"describe, shapes, until the snapshots are read", b.built, b.rereadStart, {}},
        {"re-digest of the snapshots: stream, digest", b.rereadStart, b.rereadEnd, {SnapshotRead}},
        {"sort, pairing", b.rereadEnd, b.paired, {}},
        {"removal of equal pairs", b.removed ? b.paired : std::nullopt, b.removalEnd, {Removal}},
        {"grid reads (select * from the snapshot)", b.removed ? b.removalEnd : b.paired, b.gridEnd, {GridRead}},
        {"until the rows are shown", b.gridEnd, b.end, {}},
    };
    return phases;
}

void addKindTimes(Phases& phases, const StatementGroups& groups)
{
    // Kinds are walked as integers from 0 up to Other, so only the grouped kinds are credited
    // here; a kind listed in two stretches would be added to both, and in stretchesOf each kind
    // appears in one.
    for (int side = 0; side < 2; ++side)
        for (int kind = 0; kind < Other; ++kind)
            eachStretch(phases, [&](Stretch& s) {
                if (std::find(s.kinds.begin(), s.kinds.end(), kind) != s.kinds.end())
                    s.statements.add(side, groups.of[side][kind].seconds, groups.of[side][kind].count);
            });
}

BothSides<int> placeOtherStatements(Phases& phases, const Profile& profile, const Time& begin,
                                    const std::string& snapshot)
{
    BothSides<int> unplaced{0, 0};
    for (int side = 0; side < 2; ++side)
        for (const LoggedStatement& st : profile.statements[side]) {
            // Statements before the run's begin are dropped, and so are grouped kinds, which
            // addKindTimes has already counted.
            if (!inRun(st, begin) || kindOf(st.head, snapshot) != Other)
                continue;
            // A statement that starts in a gap, or where a bound is missing, is only counted as
            // unplaced for its side.
            if (Stretch* home = stretchAt(phases, st.start))
                home->statements.add(side, st.seconds, 1);
            else
                ++unplaced[side];
        }
    return unplaced;
}

}  // namespace bench::divergence
