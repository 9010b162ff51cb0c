#pragma once
// The update command's rows of the summary table and its notes below the tables.

#include "SizeResult.h"

#include <vector>

namespace bench::divergence {

// The update command, once per size after everything else: every divergent row of both grids
// marked, lojas_leram rewritten row by row.
void printUpdateRows(const std::vector<SizeResult>& results);

// The local server's commit settings and the message boxes, in full.
void printUpdateNotes(const std::vector<SizeResult>& results);

}  // namespace bench::divergence
