#pragma once
// The report: the summary table over every size, each size's phase table, and the notes on the
// update command and pt-table-sync.

#include "Options.h"
#include "SizeResult.h"

#include <vector>

namespace bench::divergence {

// loadBefore: the load average before the first measurement.
void report(const Options& options, const std::vector<SizeResult>& results, double loadBefore);

}  // namespace bench::divergence
