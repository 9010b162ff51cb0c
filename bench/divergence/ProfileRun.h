#pragma once
// Phase profile: one more engine run with every statement of both servers in their slow logs and
// CPU samples through the run.

#include "CpuSample.h"
#include "Fields.h"
#include "Options.h"
#include "SlowLog.h"

#include <QString>

#include <vector>

namespace bench::divergence {

struct Profile {
    Fields engine;
    std::vector<LoggedStatement> statements[2];  // local, central
    std::vector<CpuPoint> cpu;
};

// With the first of options.strategies.
Profile profileRun(const Options& options, const QString& database);

}  // namespace bench::divergence
