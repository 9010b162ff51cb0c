/*
 * Prints the phase table for one extra engine run. Statements from the servers' slow logs are
 * grouped by kind and placed into stretches between bounds recorded by the client. Each of the
 * build and compare calls is printed with its stretches, showing wall time, each server's
 * statement time and CPU from the samples. Stretches shorter than CpuFloor get no CPU of their
 * own. ShortStretches gives them one combined line, computed as the whole run's CPU less that of
 * the longer stretches. Unplaced statements and the other ways to read both tables follow.
 */
#include "PhaseTable.h"

#include "BenchSupport.h"
#include "Clocks.h"
#include "CpuSample.h"
#include "FloorRun.h"
#include "Phases.h"
#include "ReadAlternatives.h"
#include "StatementGroups.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bench::divergence {

namespace {

// Stretches shorter than this show dashes for CPU unless they are printed with always set.
constexpr double CpuFloor = 0.1;  // ten ticks of the servers' and the machine's counts
// Blank CPU columns, laid out to line up with cpuCells' output.
const char* const NoCpu = "     -      -      - |     -      -      -";

// A stretch's length; a bound slightly out of order is clock rounding, further out the bounds are wrong.
Time wallOf(const Time& from, const Time& to)
{
    // A "to" up to 1 ms before "from" counts as zero length: from 2.0005 and to 2.0 gives 0, but
    // to 1.998 gives no time.
    return from && to && *to >= *from - 0.001 ? Time(std::max(0.0, *to - *from)) : std::nullopt;
}

std::string wallCell(const Time& from, const Time& to)
{
    const Time wall = wallOf(from, to);
    return wall ? format("%7.3f", *wall) : std::string("      -");
}

std::string statementCells(const SideTimes& times)
{
    // Empty when neither side logged a statement, which leaves both columns blank.
    return times.none() ? std::string() : format("%9.3f %9.3f", times.seconds[0], times.seconds[1]);
}

// client, local, central | the rest of the machine (the sampler left out), I/O wait, idle.
std::string cpuCells(const CpuSample& used)
{
    // Others is the machine's busy time less the client, both servers and the sampler, floored at
    // zero when printed; for example, busy 3.0, client 1.0, local 0.8, central 0.7 and sampler 0.2
    // leaves 0.3.
    const double others = used.busy - used.client - used.local - used.central - used.sampler;
    return format("%6.2f %6.2f %6.2f", used.client, used.local, used.central) + " |" +
           format("%6.2f %6.2f %6.2f", std::max(0.0, others), used.iowait, used.idle);
}

// always: also for a stretch shorter than CpuFloor.
std::string cpuCells(const std::vector<CpuPoint>& points, const Time& from, const Time& to, bool always)
{
    const Time wall = wallOf(from, to);
    const std::optional<CpuSample> used = wall ? cpuBetween(points, from, to) : std::nullopt;
    // Missing or reversed bounds, no samples between them, or a short stretch without always all
    // give the dashed cells.
    if (!used || (!always && *wall < CpuFloor))
        return NoCpu;
    return cpuCells(*used);
}

void printLine(int indent, const std::string& caption, const std::string& wall, const std::string& statements,
               const std::string& cpu)
{
    // Each indent level adds two spaces before the caption, inside the same 54-character column.
    std::printf("  %-54s %7s | %19s | %s\n", (std::string(static_cast<std::size_t>(indent) * 2, ' ') + caption).c_str(),
                wall.c_str(), statements.c_str(), cpu.c_str());
}

// A line with one figure per server under the statement columns.
void printDetail(const char* caption, const std::string& local, const std::string& central)
{
    std::printf("  %-54s %7s | %9s %9s |\n", caption, "", local.c_str(), central.c_str());
}

void printSnapshotDetails(const StatementGroups& g)
{
    // For each side this gives the create and insert statement counts, their bytes together and
    // the rows they examined together.
    std::string statements[2], bytes[2], examined[2];
    for (int side = 0; side < 2; ++side) {
        const StatementGroup& create = g.of[side][SnapshotCreate];
        const StatementGroup& insert = g.of[side][SnapshotInsert];
        statements[side] = std::to_string(create.count) + " + " + std::to_string(insert.count);
        bytes[side] = grouped(create.bytes + insert.bytes);
        examined[side] = grouped(create.rowsExamined + insert.rowsExamined);
    }
    printDetail("      statements: create + inserts", statements[0], statements[1]);
    printDetail("      statement bytes", bytes[0], bytes[1]);
    printDetail("      rows examined", examined[0], examined[1]);
}

// The figures under a stretch of statements of one kind.
void printKindDetails(StatementKind kind, const StatementGroups& g)
{
    // Only table reads, snapshot reads, snapshot creation and removal get detail lines; other
    // kinds print nothing under their stretch.
    if (kind == TableRead || kind == SnapshotRead)
        printDetail("      rows sent", grouped(g.of[0][kind].rowsSent), grouped(g.of[1][kind].rowsSent));
    if (kind == SnapshotCreate)
        printSnapshotDetails(g);
    if (kind == Removal)
        printDetail("      statements", std::to_string(g.of[0][Removal].count), std::to_string(g.of[1][Removal].count));
}

// What the stretches too short (or without samples) for CPU figures of their own took together:
// the whole run's CPU less that of the others.
class ShortStretches {
public:
    void add(const std::vector<CpuPoint>& points, const Time& from, const Time& to)
    {
        const Time wall = wallOf(from, to);
        if (!wall) {
            // measured_ stays true only for a stretch with neither bound; a single missing bound
            // or reversed bounds make the combined wall time unknown.
            measured_ = measured_ && !from && !to;  // a stretch that never happened
            return;
        }
        const std::optional<CpuSample> used = cpuBetween(points, from, to);
        // Short or unsampled stretches add only their wall time, because their CPU is derived
        // later from the whole run.
        if (*wall < CpuFloor || !used) {
            wall_ += *wall;
            return;
        }
        longCpu_ += *used;
    }

    void print(const std::vector<CpuPoint>& points, const Time& begin, const Time& end) const
    {
        // The combined CPU is the whole run's less the long stretches'; for example, a whole-run
        // client figure of 5.0 with long stretches at 4.6 leaves 0.4 for the short ones.
        const std::optional<CpuSample> whole = cpuBetween(points, begin, end);
        printLine(1, format("the stretches under %.2f s together", CpuFloor),
                  measured_ ? format("%7.3f", wall_) : "      -", "",
                  whole && measured_ ? cpuCells(*whole - longCpu_) : NoCpu);
    }

private:
    double wall_ = 0;
    bool measured_ = true;
    CpuSample longCpu_;  // of the stretches with figures of their own
};

// One call's line, then each of its stretches'.
void printCall(const char* caption, const Time& from, const Time& to, const std::vector<Stretch>& stretches,
               const Profile& profile, const StatementGroups& groups, ShortStretches& shortStretches)
{
    // The call's statement time is the sum over all of its stretches.
    SideTimes total;
    for (const Stretch& s : stretches)
        total.add(s.statements);
    // The call's own line always shows CPU, however short the call is.
    printLine(0, caption, wallCell(from, to), statementCells(total), cpuCells(profile.cpu, from, to, true));
    for (const Stretch& s : stretches) {
        // A stretch with no bounds and no statements is labelled as not run, so its blank cells
        // are not mistaken for zero.
        const bool never = !s.from && !s.to && s.statements.none();
        printLine(1, s.caption + (never ? " (none run)" : ""), wallCell(s.from, s.to), statementCells(s.statements),
                  cpuCells(profile.cpu, s.from, s.to, false));
        shortStretches.add(profile.cpu, s.from, s.to);
        // Details follow only the first kind listed for the stretch.
        if (!s.kinds.empty())
            printKindDetails(s.kinds.front(), groups);
    }
}

void printPhasesHeading(const SizeResult& r)
{
    const Fields& f = r.profile.engine;
    // The sampler figure of the last point is printed as the cost of the sampling itself.
    const double samplerSeconds = r.profile.cpu.empty() ? 0 : r.profile.cpu.back().cpu.sampler;
    // Peak RSS comes from hwm_kb in KiB, so 204800 prints as 200.0 MiB.
    std::printf("\nPhases of one more engine run, %s rows, total %.2f s, peak RSS %.1f MiB: wall time on the client,\n"
                "statement time in each server's slow log, CPU seconds of the client and both server processes and\n"
                "of the rest of the machine (from %zu samples, every 10 ms; the sampling itself took %.2f CPU-s, left\n"
                "out). CPU is shown for stretches of %.2f s or more only; \"-\" where a stretch has no bounds.\n\n",
                grouped(r.ledger.localRows).c_str(), number(f, "total"), number(f, "hwm_kb") / 1024.0,
                r.profile.cpu.size(), samplerSeconds, CpuFloor);
    std::printf("  %-54s %7s | %19s | %20s | %20s\n", "", "", "statement time", "process CPU seconds",
                "machine CPU seconds");
    std::printf("  %-54s %7s | %9s %9s | %6s %6s %6s | %6s %6s %6s\n", "", "wall", "local", "central", "client",
                "local", "central", "others", "iowait", "idle");
}

void printOtherStatements(const StatementGroups& groups, const BothSides<int>& unplaced)
{
    const SideTimes other = timesOf(groups, Other);
    printLine(1, "of the statements: drop, describe, filters, shapes", "", statementCells(other), "");
    printDetail("    how many", std::to_string(other.count[0]), std::to_string(other.count[1]));
    // The extra line appears only when some statement could not be placed because a stretch bound
    // was missing.
    if (unplaced[0] + unplaced[1] > 0)
        printDetail("    not placed in any stretch (a bound is missing)", std::to_string(unplaced[0]),
                    std::to_string(unplaced[1]));
}

void printAlternative(const std::string& caption, const FloorRun& run)
{
    std::printf("  %-54s %7.3f | %7.3f %7.3f\n", caption.c_str(), run.wall, run.side[0], run.side[1]);
}

// The engine's read of both tables beside the other ways to read them.
void printReadAlternatives(const ReadAlternatives& w, const PhaseBounds& b, const StatementGroups& g)
{
    const StatementGroup& local = g.of[0][TableRead];
    const StatementGroup& central = g.of[1][TableRead];
    // The engine's read times are shown only when both servers logged a table read.
    const std::string engineRead = local.count && central.count ? format("%7.3f %7.3f", local.seconds, central.seconds)
                                                                : std::string();
    std::printf("\n  Reading both full tables with the run's filter other ways, both servers at once\n\n");
    std::printf("  %-54s %7s | %7s %7s\n", "", "wall", "local", "central");
    std::printf("  %-54s %7s | %15s\n", "the engine's read above (stream, digest)", wallCell(b.readStart, b.readEnd).c_str(),
                engineRead.c_str());
    printAlternative("every compared column streamed, no digest", w.rawStream);
    printAlternative("key + MD5 per row, hashed by the servers", w.rowHashes);
    // The chunk count is shown in the caption as a whole number.
    printAlternative(format("CRC32 per 1,000 key values, by the servers (%.0f)", static_cast<double>(w.chunks)),
                     w.chunkSums);
}

}  // namespace

void printPhases(const SizeResult& r, const Options& options)
{
    const std::string snapshot = "tmp_div_" + options.table.toStdString();
    // Grouping starts from the client's t_begin time and recognises the snapshot table by its
    // tmp_div_ name.
    const StatementGroups groups = groupStatements(r.profile, clientTime(r.profile.engine, "t_begin"), snapshot);
    const PhaseBounds bounds = phaseBounds(r.profile.engine, groups);
    // The stretches come from the bounds and then take each kind's statement times; other
    // statements are placed last, and the count of those that fit no stretch is kept.
    Phases phases = stretchesOf(bounds);
    addKindTimes(phases, groups);
    const BothSides<int> unplaced = placeOtherStatements(phases, r.profile, bounds.begin, snapshot);

    printPhasesHeading(r);
    ShortStretches shortStretches;
    // Both calls share one ShortStretches, so its combined line covers the short stretches of
    // build and compare alike.
    printCall("buildAllSnapshots", bounds.begin, bounds.built, phases.build, r.profile, groups, shortStretches);
    printCall("compareCurrentTable", bounds.built, bounds.end, phases.compare, r.profile, groups, shortStretches);
    printLine(0, "whole run", wallCell(bounds.begin, bounds.end), statementCells(allTimes(groups)),
              cpuCells(r.profile.cpu, bounds.begin, bounds.end, true));
    // Uses the whole run's bounds, so its line follows the whole-run line.
    shortStretches.print(r.profile.cpu, bounds.begin, bounds.end);
    printOtherStatements(groups, unplaced);
    if (!options.skipReads)
        printReadAlternatives(r.reads, bounds, groups);
}

}  // namespace bench::divergence
