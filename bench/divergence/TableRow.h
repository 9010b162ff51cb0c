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

}  // namespace bench::divergence
