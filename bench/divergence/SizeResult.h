#pragma once
// Everything measured for one database (one table size): the repeats of (a) and (b), the
// profiled run, the other reads, pt-table-sync and the update command.

#include "BenchSupport.h"
#include "Fields.h"
#include "Options.h"
#include "PeerRun.h"
#include "ProfileRun.h"
#include "ReadAlternatives.h"
#include "Series.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace bench::divergence {

struct SizeResult {
    QString database;
    Ledger ledger;
    Series floor, floorLocal, floorCentral;
    Series engine, engineSnapshots, engineCompare;
    Series peakMiB, startMiB;
    std::vector<Fields> engineRuns;
    Profile profile;
    ReadAlternatives reads;
    PeerRun peer;
    Fields apply;  // the run with the update command, once, after everything else
    std::uint64_t snapshotRows[2] = {0, 0};
    double othersShare = 0;  // of the machine's CPU, used by other processes during (a) and (b)
    double iowaitShare = 0;
};

// The floor warmed up, then (a) and (b) options.repeats times, the profiled run, the other reads,
// pt-table-sync unless skipped, and last the update command; progress on standard error.
SizeResult measure(const Options& options, const QString& database);

}  // namespace bench::divergence
