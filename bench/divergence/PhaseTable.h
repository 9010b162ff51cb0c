#pragma once
// The phase table of the profiled run: wall time, statement time and CPU of each stretch, then
// the engine's read of both tables beside the other ways to read them.

#include "Options.h"
#include "SizeResult.h"

namespace bench::divergence {

// Where the time of the profiled run went. Each stretch runs from one bound to the next; a bound is
// the client's own clock (the run's start, the two calls' returns, the last progress call after the
// pairing, the rows shown) or a statement's start or end in a server's slow log (same machine, same
// clock). A stretch whose bound is missing shows "-".
void printPhases(const SizeResult& r, const Options& options);

}  // namespace bench::divergence
