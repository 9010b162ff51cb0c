/*
 * Sorts the profiled run's logged statements into kinds by matching the start of their text
 * against the names the comparison gives its temporary tables, then sums each kind per server.
 * groupStatements fills the two-by-kind table and skips statements that began before the run.
 * timesOf and allTimes fold that table into seconds and counts per side.
 */
#include "StatementGroups.h"

#include <cctype>

namespace bench::divergence {

namespace {

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// This is a case-insensitive prefix test: rfind from position 0 can only match at the very start.
bool startsWith(const std::string& text, const char* prefix) { return lowered(text).rfind(lowered(prefix), 0) == 0; }

bool contains(const std::string& text, const std::string& part)
{
    return lowered(text).find(lowered(part)) != std::string::npos;
}

}  // namespace

StatementKind kindOf(const std::string& q, const std::string& snapshot)
{
    // The order of the tests matters. The temporary-table prefixes come before the generic select
    // rule, and a select ending in " limit 0" falls to Other. For example, "SELECT `a` FROM
    // `tmp_div_x`" is a SnapshotRead and "select `a` from `produto`" is a TableRead.
    if (startsWith(q, "create temporary table `tmp_div_"))
        return SnapshotCreate;
    if (startsWith(q, "insert into `tmp_div_"))
        return SnapshotInsert;
    // Only the exact whole-table read of the named snapshot, compared without case, counts as the
    // grid's read.
    if (lowered(q) == lowered("select * from `" + snapshot + "`"))
        return GridRead;
    if (startsWith(q, "delete from `tmp_div_") || startsWith(q, "drop temporary table `tmp_div_") ||
        contains(q, "`tmp_dvn_"))
        return Removal;
    if (startsWith(q, "select `") && !endsWith(q, " limit 0"))
        return contains(q, " from `tmp_div_") ? SnapshotRead : TableRead;
    return Other;
}

SideTimes timesOf(const StatementGroups& groups, StatementKind kind)
{
    SideTimes times;
    for (int side = 0; side < 2; ++side)
        times.add(side, groups.of[side][kind].seconds, groups.of[side][kind].count);
    return times;
}

SideTimes allTimes(const StatementGroups& groups)
{
    SideTimes times;
    for (int side = 0; side < 2; ++side)
        for (const StatementGroup& g : groups.of[side])
            times.add(side, g.seconds, g.count);
    return times;
}

// With no begin time, every statement counts.
bool inRun(const LoggedStatement& s, const Time& begin) { return !begin || s.start >= *begin; }

StatementGroups groupStatements(const Profile& profile, const Time& begin, const std::string& snapshot)
{
    StatementGroups groups;
    for (int side = 0; side < 2; ++side)
        for (const LoggedStatement& s : profile.statements[side])
            if (inRun(s, begin))
                groups.of[side][kindOf(s.head, snapshot)].add(s);
    return groups;
}

}  // namespace bench::divergence
