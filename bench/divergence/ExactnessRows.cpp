/*
 * Prints the report's exactness rows, one column per size: what the generator's ledger records,
 * whether every engine run's grid keys match it, and, unless pt-table-sync is skipped, how its
 * printed statements compare with the ledger and with the engine's grids. Grid figures come from
 * the fields each engine child printed; statement counts and keys come from the peer run.
 */
#include "ExactnessRows.h"

#include "PeerRun.h"
#include "TableRow.h"

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace bench::divergence {

namespace {

// The different local/central grid row counts over a strategy's runs.
std::string gridRows(const EngineSeries& series)
{
    std::string text;
    for (const Fields& f : series.runs) {
        const std::string run = f.at("local_rows") + "/" + f.at("central_rows");
        // Each distinct local/central pair is listed once, in the order first seen.
        if (text.find(run) == std::string::npos)
            text += (text.empty() ? "" : ", ") + run;
    }
    return text;
}

std::string engineKeysExact(const EngineSeries& series)
{
    std::size_t wrong = 0;
    for (const Fields& f : series.runs)
        for (const char* name : {"local_missing", "local_extra", "central_missing", "central_extra"})
            wrong += std::strtoull(f.at(name).c_str(), nullptr, 10);
    return wrong == 0 ? std::string("yes") : "NO: " + std::to_string(wrong) + " keys off";
}

// "2,4,6" as keys.
std::set<long long> keysOf(const Fields& f, const char* name)
{
    std::set<long long> keys;
    std::istringstream list(f.count(name) ? f.at(name) : std::string());
    // An absent field gives an empty set; empty items between commas are skipped.
    for (std::string key; std::getline(list, key, ',');)
        if (!key.empty())
            keys.insert(std::atoll(key.c_str()));
    return keys;
}

// Each run's grids against pt-table-sync's statements: the local grid holds the rows it would delete
// or change locally, the central grid those it would insert or change.
std::string sameKeysAsPeer(const SizeResult& r, const EngineSeries& series)
{
    // A run that did not happen or was cut short has no full statement list to compare.
    if (!r.peer.ran || r.peer.timedOut)
        return "-";
    // UPDATE and REPLACE touch rows both sides hold, so their keys belong in both grids.
    const std::set<long long> local = printedKeys(r.peer, {"DELETE", "UPDATE", "REPLACE"});
    const std::set<long long> central = printedKeys(r.peer, {"INSERT", "UPDATE", "REPLACE"});
    std::size_t differing = 0;
    // A run counts once however many of its keys differ.
    for (const Fields& f : series.runs)
        if (keysOf(f, "local_keys") != local || keysOf(f, "central_keys") != central)
            ++differing;
    return differing == 0 ? std::string("yes") : "NO: " + std::to_string(differing) + " runs differ";
}

std::string peerStatements(const SizeResult& r)
{
    if (!r.peer.ran)
        return "-";
    // Counts are shown even for a timed-out run, as far as it got.
    const auto n = [&](const char* kind) { return printedCount(r.peer, kind); };
    return std::to_string(n("DELETE")) + " / " + std::to_string(n("UPDATE") + n("REPLACE")) + " / " +
           std::to_string(n("INSERT"));
}

std::string peerRows(const SizeResult& r)
{
    if (!r.peer.ran)
        return "-";
    const auto n = [&](const char* kind) { return printedCount(r.peer, kind); };
    // Example: 3 DELETE, 2 UPDATE, 1 REPLACE and 4 INSERT give "6 / 7".
    return std::to_string(n("DELETE") + n("UPDATE") + n("REPLACE")) + " / " +
           std::to_string(n("INSERT") + n("UPDATE") + n("REPLACE"));
}

std::string peerKeysExact(const SizeResult& r)
{
    if (!r.peer.ran || r.peer.timedOut)
        return "-";
    // Each statement kind must match its ledger category exactly; one extra or missing key in any
    // of the three makes it NO.
    const bool exact = printedKeys(r.peer, {"DELETE"}) == r.ledger.of("apagada") &&
                       printedKeys(r.peer, {"UPDATE", "REPLACE"}) == r.ledger.of("alterada") &&
                       printedKeys(r.peer, {"INSERT"}) == r.ledger.of("inserida");
    return exact ? "yes" : "NO";
}

}  // namespace

void printExactnessRows(const std::vector<SizeResult>& results, const Options& options)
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
    printStrategyRows(results, options, "(b) grid rows local / central", ": grid rows local / central",
                      [](const SizeResult&, const EngineSeries& e) { return gridRows(e); });
    printStrategyRows(results, options, "(b) same keys as generated (every run)", ": same keys as generated",
                      [](const SizeResult&, const EngineSeries& e) { return engineKeysExact(e); }, "exact");
    // Without pt-table-sync only the ledger and engine rows are printed.
    if (options.skipPt)
        return;
    printStrategyRows(results, options, "(b) same keys as (c) (every run)", ": same keys as (c)", sameKeysAsPeer,
                      "exact");
    printRowOver(results, "(c) DELETE / UPDATE+REPLACE / INSERT", peerStatements);
    printRowOver(results, "(c) as local / central rows", peerRows);
    printRowOver(results, "(c) same keys as generated", peerKeysExact, "exact");
}

}  // namespace bench::divergence
