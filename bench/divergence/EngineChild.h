#pragma once
// One engine run as a child of the benchmark (--engine-child): the run's figures, the grids'
// exactness and, when asked, the CPU samples or the update command, as "name value" lines on
// standard output for the parent.

#include "Options.h"

namespace bench::divergence {

// Always 0: a failure is the "error" line, which the parent reads.
int engineChild(const Options& options);

}  // namespace bench::divergence
