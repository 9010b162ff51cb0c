#include "ResultTable.h"

#include "BenchSupport.h"
#include "CpuSample.h"
#include "Fields.h"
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
    std::snprintf(buffer, sizeof buffer, "%.2f", b > 0 ? a / b : 0.0);
    return buffer;
}

void printReportHeading(const Options& options, double loadBefore)
{
    std::printf("\nDivergence run over %s: local %s, central %s; times in seconds, wall clock;\n"
                "median (min-max) of %d runs for (a) and (b); load average %.2f before, %.2f after\n\n",
                qPrintable(options.table), qPrintable(options.local), qPrintable(options.central), options.repeats,
                loadBefore, loadAverage());
}

std::string peerSeconds(const SizeResult& r)
{
    if (!r.peer.ran)
        return "not run";
    return format("%.2f", r.peer.seconds) + (r.peer.timedOut ? " TIMED OUT" : "");
}

std::string ratiosRunByRun(const SizeResult& r)
{
    Series pairs;
    for (std::size_t i = 0; i < r.floor.values.size() && i < r.engine.values.size(); ++i)
        pairs.values.push_back(r.engine.values[i] / r.floor.values[i]);
    return pairs.text();
}

void printTimeRows(const std::vector<SizeResult>& results)
{
    printRowOver(results, "(a) both snapshot statements by hand", [](const SizeResult& r) { return r.floor.text(); },
                 "floor");
    printRowOver(results, "    local / central alone", [](const SizeResult& r) {
        return format("%.2f / %.2f", r.floorLocal.median(), r.floorCentral.median());
    });
    printRowOver(results, "(b) engine: snapshots + compare", [](const SizeResult& r) { return r.engine.text(); });
    printRowOver(results, "    buildAllSnapshots", [](const SizeResult& r) { return r.engineSnapshots.text(); });
    printRowOver(results, "    compareCurrentTable", [](const SizeResult& r) { return r.engineCompare.text(); });
    printRowOver(results, "(c) pt-table-sync --print", peerSeconds);
    printRowOver(results, "(b) / (a), medians",
                 [](const SizeResult& r) { return ratio(r.engine.median(), r.floor.median()); }, "<= 1.50");
    printRowOver(results, "(b) / (a), run by run", ratiosRunByRun);
    printRowOver(results, "(b) / (c)", [](const SizeResult& r) {
        return r.peer.ran ? ratio(r.engine.median(), r.peer.seconds) : std::string("-");
    }, "<= 0.33");
}

void printMachineRows(const std::vector<SizeResult>& results)
{
    printRowOver(results, "peak RSS of (b), VmHWM, MiB", [](const SizeResult& r) {
        return format("%.1f (%.1f-%.1f)", r.peakMiB.median(), r.peakMiB.min(), r.peakMiB.max());
    }, "<= 150");
    printRowOver(results, "    of which before the run", [](const SizeResult& r) { return format("%.1f", r.startMiB.median()); });
    printRowOver(results, "machine during (a)+(b): others' CPU", [](const SizeResult& r) {
        return format("%.0f %%", 100 * r.othersShare) + format(", I/O wait %.0f %%", 100 * r.iowaitShare);
    });
}

// The different local/central grid row counts over the engine runs.
std::string gridRows(const SizeResult& r)
{
    std::string text;
    for (const Fields& f : r.engineRuns) {
        const std::string run = f.at("local_rows") + "/" + f.at("central_rows");
        if (text.find(run) == std::string::npos)
            text += (text.empty() ? "" : ", ") + run;
    }
    return text;
}

std::string engineKeysExact(const SizeResult& r)
{
    std::size_t wrong = 0;
    for (const Fields& f : r.engineRuns)
        for (const char* name : {"local_missing", "local_extra", "central_missing", "central_extra"})
            wrong += std::strtoull(f.at(name).c_str(), nullptr, 10);
    return wrong == 0 ? std::string("yes") : "NO: " + std::to_string(wrong) + " keys off";
}

std::string peerStatements(const SizeResult& r)
{
    if (!r.peer.ran)
        return "-";
    const auto n = [&](const char* kind) { return printedCount(r.peer, kind); };
    return std::to_string(n("DELETE")) + " / " + std::to_string(n("UPDATE") + n("REPLACE")) + " / " +
           std::to_string(n("INSERT"));
}

std::string peerRows(const SizeResult& r)
{
    if (!r.peer.ran)
        return "-";
    const auto n = [&](const char* kind) { return printedCount(r.peer, kind); };
    return std::to_string(n("DELETE") + n("UPDATE") + n("REPLACE")) + " / " +
           std::to_string(n("INSERT") + n("UPDATE") + n("REPLACE"));
}

std::string peerKeysExact(const SizeResult& r)
{
    if (!r.peer.ran || r.peer.timedOut)
        return "-";
    const bool exact = printedKeys(r.peer, {"DELETE"}) == r.ledger.of("apagada") &&
                       printedKeys(r.peer, {"UPDATE", "REPLACE"}) == r.ledger.of("alterada") &&
                       printedKeys(r.peer, {"INSERT"}) == r.ledger.of("inserida");
    return exact ? "yes" : "NO";
}

void printExactnessRows(const std::vector<SizeResult>& results)
{
    printRowOver(results, "generated: deleted/updated/inserted", [](const SizeResult& r) {
        return std::to_string(r.ledger.count("apagada")) + " / " + std::to_string(r.ledger.count("alterada")) + " / " +
               std::to_string(r.ledger.count("inserida"));
    });
    printRowOver(results, "generated: lojas_leram only",
                 [](const SizeResult& r) { return std::to_string(r.ledger.count("lojas")); });
    printRowOver(results, "expected divergent local / central", [](const SizeResult& r) {
        return std::to_string(r.ledger.expectedLocal().size()) + " / " + std::to_string(r.ledger.expectedCentral().size());
    });
    printRowOver(results, "(b) grid rows local / central", gridRows);
    printRowOver(results, "(b) same keys as generated (every run)", engineKeysExact, "exact");
    printRowOver(results, "(c) DELETE / UPDATE+REPLACE / INSERT", peerStatements);
    printRowOver(results, "(c) as local / central rows", peerRows);
    printRowOver(results, "(c) same keys as generated", peerKeysExact, "exact");
}

void printPeerNotes(const std::vector<SizeResult>& results)
{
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
    printTimeRows(results);
    printMachineRows(results);
    printRule(results);
    printExactnessRows(results);
    printRule(results);
    printUpdateRows(results);
    for (const SizeResult& r : results)
        printPhases(r, options);
    printUpdateNotes(results);
    printPeerNotes(results);
    std::printf("\n");
}

}  // namespace bench::divergence
