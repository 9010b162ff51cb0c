#pragma once
// The summary table's rows on the slow link to the central server: what crossed the relay during
// each strategy's runs, the update command and pt-table-sync.

#include "Options.h"
#include "SizeResult.h"

#include <vector>

namespace bench::divergence {

// Nothing without a relay (no --link-stats).
void printLinkRows(const std::vector<SizeResult>& results, const Options& options);

}  // namespace bench::divergence
