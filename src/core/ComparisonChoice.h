#pragma once
// Which comparison strategy a run uses: chosen per table from the measured link to each server,
// or forced by the configuration ("[comparacao] estrategia" in sistema_quv.ini: "automatica",
// "programa" for every row streamed to the program, "servidores" for digests on the servers).

#include "Comparison.h"
#include "LinkEstimate.h"

#include <QString>

#include <array>
#include <memory>

class ProgramConfig;

enum class ComparisonMode { Automatic, Streaming, ServerDigests };

// Fails naming the file, the key and the values it takes when the value is none of them.
ComparisonMode comparisonModeFrom(const ProgramConfig& config);

std::unique_ptr<ComparisonStrategy> makeComparison(ComparisonMode mode);

// What the servers' statistics say of a table on one server.
struct TableEstimate {
    double rows = 0;
    double bytes = 0;
};

// The estimated seconds of each strategy for a table, from both sides' links and statistics.
double streamingSeconds(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables);
double serverDigestSeconds(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables);
// The automatic choice: the quicker strategy, but the servers' digests for a table too large to
// hold every row's key and digest in the program.
bool serverDigestsChosen(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables);
