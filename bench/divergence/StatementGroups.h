#pragma once
// The profiled run's statements, as the servers' slow logs hold them, grouped by what they are for.

#include "Clocks.h"
#include "ProfileRun.h"
#include "SlowLog.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace bench::divergence {

// The statements of a run by what they are for; everything else (drop, describe, filters, shapes)
// is "other" and goes to the stretch it started in.
enum StatementKind { TableRead, SnapshotCreate, SnapshotInsert, SnapshotRead, Removal, GridRead, Other, Kinds };

// snapshot: the name of the snapshot table the grids read.
StatementKind kindOf(const std::string& q, const std::string& snapshot);

struct StatementGroup {
    int count = 0;
    double seconds = 0;
    std::uint64_t bytes = 0;
    std::uint64_t rowsSent = 0;
    std::uint64_t rowsExamined = 0;
    std::optional<double> start, end;

    void add(const LoggedStatement& s)
    {
        ++count;
        seconds += s.seconds;
        bytes += s.length;
        rowsSent += s.rowsSent;
        rowsExamined += s.rowsExamined;
        start = start ? std::min(*start, s.start) : s.start;
        end = end ? std::max(*end, s.start + s.seconds) : s.start + s.seconds;
    }
};

// The earlier (or later) of both sides' times; missing when either side has none.
inline Time bothMin(const Time& a, const Time& b) { return a && b ? Time(std::min(*a, *b)) : std::nullopt; }
inline Time bothMax(const Time& a, const Time& b) { return a && b ? Time(std::max(*a, *b)) : std::nullopt; }
inline Time anyMax(const Time& a, const Time& b) { return a && b ? Time(std::max(*a, *b)) : (a ? a : b); }

// Each server's statements of the profiled run by kind, local first.
struct StatementGroups {
    StatementGroup of[2][Kinds];

    Time first(StatementKind kind) const { return bothMin(of[0][kind].start, of[1][kind].start); }
    Time last(StatementKind kind) const { return bothMax(of[0][kind].end, of[1][kind].end); }
};

// Statement seconds and counts on each side, local first.
struct SideTimes {
    double seconds[2] = {0, 0};
    int count[2] = {0, 0};

    void add(int side, double statementSeconds, int statements)
    {
        seconds[side] += statementSeconds;
        count[side] += statements;
    }
    void add(const SideTimes& other)
    {
        for (int side = 0; side < 2; ++side)
            add(side, other.seconds[side], other.count[side]);
    }
    bool none() const { return count[0] + count[1] == 0; }
};

SideTimes timesOf(const StatementGroups& groups, StatementKind kind);
SideTimes allTimes(const StatementGroups& groups);

// Statements that start before the run (the session's own setup) are left out.
bool inRun(const LoggedStatement& s, const Time& begin);

StatementGroups groupStatements(const Profile& profile, const Time& begin, const std::string& snapshot);

}  // namespace bench::divergence
