#pragma once
// The summary table's rows: a caption, a cell per size, the target.

#include "SizeResult.h"

#include <string>
#include <vector>

namespace bench::divergence {

// Cells padded to 24 characters.
void printRow(const char* caption, const std::vector<std::string>& cells, const char* target = "");

// One row of the summary table: a cell per size.
template <class Cell>
void printRowOver(const std::vector<SizeResult>& results, const char* caption, Cell&& cell, const char* target = "")
{
    std::vector<std::string> line;
    for (const SizeResult& r : results)
        line.push_back(cell(r));
    printRow(caption, line, target);
}

// A dashed line as wide as a row.
void printRule(const std::vector<SizeResult>& results);

// The caption of a row about the strategy at index: `alone` when the run has the default strategy
// only (the captions the benchmark has always printed), else "(b) NAME" followed by `named`.
std::string strategyCaption(const Options& options, std::size_t index, const char* alone, const char* named);

// A row for each strategy: cell(series) per size.
template <class Cell>
void printStrategyRows(const std::vector<SizeResult>& results, const Options& options, const char* alone,
                       const char* named, Cell&& cell, const char* target = "")
{
    for (std::size_t s = 0; s < static_cast<std::size_t>(options.strategies.size()); ++s)
        printRowOver(results, strategyCaption(options, s, alone, named).c_str(),
                     [&](const SizeResult& r) { return cell(r, r.engines.at(s)); }, target);
}

}  // namespace bench::divergence
