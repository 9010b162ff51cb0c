/*
 * Prints the report to stdout as rows with one column per measured size, in this order: heading,
 * row counts, time rows, memory and machine load, optional link rows, exactness, and update rows.
 * After these come each size's phase table and the notes on the update command and pt-table-sync.
 * Skip flags in Options leave out whole groups. The per-strategy rows index r.engines by the
 * position of the strategy in options.strategies.
 */
#include "ResultTable.h"

#include "BenchSupport.h"
#include "CpuSample.h"
#include "ExactnessRows.h"
#include "Fields.h"
#include "LinkRows.h"
#include "PeerRun.h"
#include "PhaseTable.h"
#include "TableRow.h"
#include "UpdateRows.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench::divergence {

namespace {

std::string ratio(double a, double b)
{
    char buffer[32];
    // Returns "0.00" when b is zero or negative, for instance a missing floor or peer time;
    // ratio(3, 2) gives "1.50".
    std::snprintf(buffer, sizeof buffer, "%.2f", b > 0 ? a / b : 0.0);
    return buffer;
}

void printReportHeading(const Options& options, double loadBefore)
{
    // loadAverage() is read while printing, so "after" is the load when the report is written.
    std::printf("\nDivergence run over %s: local %s, central %s; times in seconds, wall clock;\n"
                "median (min-max) of up to %d runs for (a) and (b); load average %.2f before, %.2f after\n",
                qPrintable(options.table), qPrintable(options.local), qPrintable(options.central), options.repeats,
                loadBefore, loadAverage());
    std::printf("comparison strategies: %s", qPrintable(options.strategies.join(QStringLiteral(", "))));
    if (options.repeatBudgetSeconds > 0)
        std::printf("; a strategy is run again only while its runs so far took less than %.0f s", options.repeatBudgetSeconds);
    if (!options.linkStats.empty())
        std::printf("\nthe central server is reached through the slow-link relay (pid %ld); MB = 10^6 bytes",
                    static_cast<long>(options.linkPid));
    std::printf("\n\n");
}

std::string peerSeconds(const SizeResult& r)
{
    if (!r.peer.ran)
        return "not run";
    // For example, "120.00 TIMED OUT" for a killed run.
    return format("%.2f", r.peer.seconds) + (r.peer.timedOut ? " TIMED OUT" : "");
}

std::string ratiosRunByRun(const SizeResult& r, const EngineSeries& e)
{
    Series pairs;
    // Pairs run i of (a) with run i of (b) up to the shorter series; for floors 2 and 2.5 and
    // totals 3 and 4 the ratios are 1.50 and 1.60, shown as "1.55 (1.50-1.60)".
    for (std::size_t i = 0; i < r.floor.values.size() && i < e.total.values.size(); ++i)
        pairs.values.push_back(e.total.values[i] / r.floor.values[i]);
    return pairs.text();
}

std::string runsAndWays(const EngineSeries& e)
{
    // For example, "3: " followed by the ways text of the timed runs.
    return std::to_string(e.total.values.size()) + ": " + e.ways();
}

void printFloorRows(const std::vector<SizeResult>& results)
{
    printRowOver(results, "(a) both snapshot statements by hand", [](const SizeResult& r) { return r.floor.text(); },
                 "floor");
    printRowOver(results, "    local / central alone", [](const SizeResult& r) {
        return format("%.2f / %.2f", r.floorLocal.median(), r.floorCentral.median());
    });
}

void printEngineRows(const std::vector<SizeResult>& results, const Options& options)
{
    // One group of rows per strategy; measureRepeats fills r.engines in the order of
    // options.strategies, so s picks the same strategy in both.
    for (std::size_t s = 0; s < static_cast<std::size_t>(options.strategies.size()); ++s) {
        const auto of = [s](const SizeResult& r) -> const EngineSeries& { return r.engines.at(s); };
        printRowOver(results, strategyCaption(options, s, "(b) engine: snapshots + compare", ": snapshots + compare").c_str(),
                     [&](const SizeResult& r) { return of(r).total.text(); }, options.allDiffer ? "<= 15" : "");
        printRowOver(results, "    buildAllSnapshots", [&](const SizeResult& r) { return of(r).snapshots.text(); });
        printRowOver(results, "    compareCurrentTable", [&](const SizeResult& r) { return of(r).compare.text(); });
        // The way-taken row is left out when streaming is the only strategy.
        if (options.strategies != QStringList{QStringLiteral("streaming")})
            printRowOver(results, "    timed runs: way taken", [&](const SizeResult& r) { return runsAndWays(of(r)); });
    }
}

void printRatioRows(const std::vector<SizeResult>& results, const Options& options)
{
    // Ratios against (a) appear only when (a) was measured; against (c), a size where
    // pt-table-sync did not run shows "-".
    if (!options.skipFloor) {
        printStrategyRows(results, options, "(b) / (a), medians", " / (a), medians", [](const SizeResult& r, const EngineSeries& e) {
            return ratio(e.total.median(), r.floor.median());
        }, options.allDiffer ? "" : "<= 1.50");
        printStrategyRows(results, options, "(b) / (a), run by run", " / (a), run by run", ratiosRunByRun);
    }
    if (!options.skipPt)
        printStrategyRows(results, options, "(b) / (c)", " / (c)", [](const SizeResult& r, const EngineSeries& e) {
            return r.peer.ran ? ratio(e.total.median(), r.peer.seconds) : std::string("-");
        }, "<= 0.33");
}

void printTimeRows(const std::vector<SizeResult>& results, const Options& options)
{
    if (!options.skipFloor)
        printFloorRows(results);
    printEngineRows(results, options);
    if (!options.skipPt)
        printRowOver(results, "(c) pt-table-sync --print", peerSeconds);
    printRatioRows(results, options);
}

void printMachineRows(const std::vector<SizeResult>& results, const Options& options)
{
    for (std::size_t s = 0; s < static_cast<std::size_t>(options.strategies.size()); ++s) {
        const auto of = [s](const SizeResult& r) -> const EngineSeries& { return r.engines.at(s); };
        // One peak-memory row per strategy, giving the median peak with its range across runs.
        printRowOver(results, strategyCaption(options, s, "peak RSS of (b), VmHWM, MiB", ": peak RSS, VmHWM, MiB").c_str(),
                     [&](const SizeResult& r) {
                         const Series& peak = of(r).peakMiB;
                         return format("%.1f (%.1f-%.1f)", peak.median(), peak.min(), peak.max());
                     }, options.allDiffer ? "<= 381 (400 MB)" : "<= 150");
        printRowOver(results, "    of which before the run",
                     [&](const SizeResult& r) { return format("%.1f", of(r).startMiB.median()); });
    }
    printRowOver(results, "machine during (a)+(b): others' CPU", [](const SizeResult& r) {
        // The shares are fractions from measureRepeats, so 0.12 prints as "12 %".
        return format("%.0f %%", 100 * r.othersShare) + format(", I/O wait %.0f %%", 100 * r.iowaitShare);
    });
}

void printPeerNotes(const std::vector<SizeResult>& results)
{
    // One note per size where pt-table-sync ran, with its error output only when there is some.
    for (const SizeResult& r : results) {
        if (!r.peer.ran)
            continue;
        std::printf("\npt-table-sync, %s rows: %.2f s, exit status %d%s; its summary: %s\n  statements in %s\n",
                    grouped(r.ledger.localRows).c_str(), r.peer.seconds, r.peer.exitStatus,
                    r.peer.timedOut ? " (timed out, killed)" : "", r.peer.summary.c_str(), r.peer.outputPath.c_str());
        if (!r.peer.error.empty())
            std::printf("  its error output: %s\n", r.peer.error.c_str());
    }
}

}  // namespace

void report(const Options& options, const std::vector<SizeResult>& results, double loadBefore)
{
    printReportHeading(options, loadBefore);
    printRowOver(results, "rows (local / central)", [](const SizeResult& r) {
        return grouped(r.ledger.localRows) + " / " + grouped(r.ledger.centralRows);
    }, "target");
    printRule(results);
    printTimeRows(results, options);
    printMachineRows(results, options);
    printRule(results);
    if (!options.linkStats.empty()) {
        printLinkRows(results, options);
        printRule(results);
    }
    printExactnessRows(results, options);
    if (!options.skipApply) {
        printRule(results);
        printUpdateRows(results);
    }
    // One phase table per size, after the whole summary table.
    if (!options.skipProfile)
        for (const SizeResult& r : results)
            printPhases(r, options);
    if (!options.skipApply)
        printUpdateNotes(results);
    printPeerNotes(results);
    std::printf("\n");
}

}  // namespace bench::divergence
