#pragma once
// (b) The engine, run in a fresh child process of this program so that its peak resident size
// belongs to that run alone.

#include "Fields.h"
#include "Options.h"

#include <QString>

#include <string>

namespace bench::divergence {

// strategy: one of options.strategies; mode: "" for a plain run, "--profile" or "--apply". Throws
// when the child reports an error or ends without a result.
Fields runEngine(const Options& options, const QString& database, const QString& strategy,
                 const std::string& mode = {});

}  // namespace bench::divergence
