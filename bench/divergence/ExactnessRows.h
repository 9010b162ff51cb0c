#pragma once
// The summary table's exactness rows: what the generator changed, what each strategy's runs found
// and what pt-table-sync printed, key by key.

#include "Options.h"
#include "SizeResult.h"

#include <vector>

namespace bench::divergence {

void printExactnessRows(const std::vector<SizeResult>& results, const Options& options);

}  // namespace bench::divergence
