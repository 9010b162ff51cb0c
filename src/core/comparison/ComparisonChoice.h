#pragma once
// Which comparison strategy a run uses: chosen per table from the measured link to each server,
// or forced by the configuration ("[comparacao] estrategia" in sistema_quv.ini: "automatica",
// "programa" for every row streamed to the program, "servidores" for digests on the servers).

#include "Comparison.h"
#include "LinkEstimate.h"

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <span>

class ProgramConfig;

// What the servers' statistics say of a table on one server.
struct TableEstimate {
    double rows = 0;
    double bytes = 0;
};

// A comparison strategy the program offers: the word that forces it in the configuration, the
// benchmarks' name for it, how to make one, and the seconds it is expected to take for a table
// (nothing when it cannot take the table). A new strategy is one unit and one line of the table.
struct StrategyEntry {
    const char* configWord;
    const char* benchName;
    std::unique_ptr<ComparisonStrategy> (*make)();
    std::optional<double> (*estimatedSeconds)(const std::array<LinkEstimate, 2>& links,
                                              const std::array<TableEstimate, 2>& tables);
};
// Every strategy, in the order messages name them.
std::span<const StrategyEntry> comparisonStrategies();

// The configured choice: a strategy that "[comparacao] estrategia" forces, or none (automatic).
struct ComparisonMode {
    const StrategyEntry* forced = nullptr;
    bool operator==(const ComparisonMode&) const = default;
};

// Fails naming the file, the key and the values it takes when the value is none of them.
ComparisonMode comparisonModeFrom(const ProgramConfig& config);
// The forced strategy, or the automatic one that picks a strategy per table.
std::unique_ptr<ComparisonStrategy> makeComparison(ComparisonMode mode = {});

// The estimated seconds of each strategy for a table, from both sides' links and statistics.
double streamingSeconds(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables);
double serverDigestSeconds(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables);
// The automatic choice: of the strategies that can take the table, the quickest (the servers'
// digests for a table too large to hold every row's key and digest in the program).
const StrategyEntry& chosenStrategy(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables);
