#pragma once
// Everything measured for one database (one table size): the repeats of (a) and of (b) for each
// strategy, the profiled run, the other reads, pt-table-sync and the update command.

#include "BenchSupport.h"
#include "EngineSeries.h"
#include "Fields.h"
#include "LinkMeter.h"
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
    std::vector<EngineSeries> engines;  // in the order of options.strategies
    Profile profile;
    ReadAlternatives reads;
    PeerRun peer;
    LinkUse peerLink;
    Fields apply;  // the run with the update command, once, after everything else, first strategy
    std::uint64_t snapshotRows[2] = {0, 0};
    double othersShare = 0;  // of the machine's CPU, used by other processes during (a) and (b)
    double iowaitShare = 0;
};

// The floor warmed up, then (a) and each strategy's (b) options.repeats times (a strategy past its
// repeat budget sits out the later rounds), the profiled run, the other reads, pt-table-sync and last
// the update command, each unless skipped; progress on standard error.
SizeResult measure(const Options& options, const QString& database);

}  // namespace bench::divergence
