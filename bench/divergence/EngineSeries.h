#pragma once
// The engine runs of one comparison strategy over one size: their times, peak memory and what
// crossed the slow link, and every run's fields for the exactness checks.

#include "Fields.h"
#include "Series.h"

#include <QString>

#include <string>
#include <vector>

namespace bench::divergence {

struct EngineSeries {
    QString strategy;
    Series total, snapshots, compare;
    Series peakMiB, startMiB;
    Series linkUpMB, linkDownMB, roundTrips;  // empty without a relay
    std::vector<Fields> runs;  // the timed runs, then any other run of this strategy
    double spentSeconds = 0;   // the timed runs' wall time in this program, children started and ended

    // A timed run and the wall time it took in all.
    void addTimed(const Fields& run, double wallSeconds);

    // How the timed runs went: "server 3", "server 1, streaming 2" (from each run's progress captions).
    std::string ways() const;
};

}  // namespace bench::divergence
