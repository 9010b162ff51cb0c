/*
 * Gathers one strategy's timed engine runs into series, kilobytes as MiB and link bytes as MB, and
 * counts which way each run went.
 */
#include "EngineSeries.h"

#include "LinkMeter.h"

#include <map>

namespace bench::divergence {

void EngineSeries::addTimed(const Fields& run, double wallSeconds)
{
    runs.push_back(run);
    spentSeconds += wallSeconds;
    total.values.push_back(number(run, "total"));
    snapshots.values.push_back(number(run, "snapshots"));
    compare.values.push_back(number(run, "compare"));
    peakMiB.values.push_back(number(run, "hwm_kb") / 1024.0);
    startMiB.values.push_back(number(run, "rss_start_kb") / 1024.0);
    const LinkUse link = linkUseFrom(run, "link");
    // Without a measured link the link series stay empty, not filled with zeros.
    if (link.measured) {
        linkUpMB.values.push_back(static_cast<double>(link.up) / 1e6);
        linkDownMB.values.push_back(static_cast<double>(link.down) / 1e6);
        roundTrips.values.push_back(static_cast<double>(link.roundTrips));
    }
}

std::string EngineSeries::ways() const
{
    // The timed runs come first in runs.
    std::map<std::string, int> counts;
    // Each timed run adds one total value, so the first total.values.size() entries of runs are
    // the timed ones.
    for (std::size_t i = 0; i < total.values.size() && i < runs.size(); ++i)
        if (runs[i].count("way"))
            ++counts[runs[i].at("way")];
    std::string text;
    // The map orders ways by name, so the text is alphabetical whatever the run order.
    for (const auto& [way, count] : counts)
        text += (text.empty() ? "" : ", ") + way + " " + std::to_string(count);
    return text;
}

}  // namespace bench::divergence
