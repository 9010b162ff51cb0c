/*
 * Prints the summary table's slow-link rows. For each strategy they show megabytes up and down and
 * round trips, taken from the series medians. They then show the update command's use, read from
 * the child's apply_link fields, and pt-table-sync's measured use. A cell reads "-" wherever
 * nothing was measured.
 */
#include "LinkRows.h"

#include "BenchSupport.h"
#include "TableRow.h"

#include <string>

namespace bench::divergence {

namespace {

std::string megabytes(const LinkUse& use)
{
    if (!use.measured)
        return "-";
    // Byte counts are divided by 1e6; for example, 2500000 up and 400000 down prints "2.500 +
    // 0.400".
    return format("%.3f + %.3f", static_cast<double>(use.up) / 1e6, static_cast<double>(use.down) / 1e6);
}

std::string roundTrips(const LinkUse& use)
{
    if (!use.measured)
        return "-";
    return grouped(use.roundTrips) + " (" + grouped(use.connections) + " conn.)";
}

std::string seriesMegabytes(const EngineSeries& e)
{
    if (e.linkUpMB.values.empty())
        return "-";
    return format("%.3f + %.3f", e.linkUpMB.median(), e.linkDownMB.median());
}

std::string seriesRoundTrips(const EngineSeries& e)
{
    if (e.roundTrips.values.empty())
        return "-";
    const std::string median = grouped(static_cast<std::uint64_t>(e.roundTrips.median()));
    // When every repeat gave the same count, only the median is shown; otherwise the min-max range
    // follows in parentheses, for example a median of 120 with runs from 118 to 125.
    if (e.roundTrips.min() == e.roundTrips.max())
        return median;
    return median + " (" + grouped(static_cast<std::uint64_t>(e.roundTrips.min())) + "-" +
           grouped(static_cast<std::uint64_t>(e.roundTrips.max())) + ")";
}

}  // namespace

void printLinkRows(const std::vector<SizeResult>& results, const Options& options)
{
    // Without a counters file no link was measured, so none of these rows print.
    if (options.linkStats.empty())
        return;
    printStrategyRows(results, options, "(b) link MB up + down (median)", ": link MB up + down",
                      [](const SizeResult&, const EngineSeries& e) { return seriesMegabytes(e); });
    printStrategyRows(results, options, "(b) link round trips", ": link round trips",
                      [](const SizeResult&, const EngineSeries& e) { return seriesRoundTrips(e); });
    // Rows for parts the options leave out are not printed, so the update rows appear only when
    // the update ran and the (c) rows only when pt-table-sync ran.
    if (!options.skipApply) {
        printRowOver(results, "update: link MB up + down",
                     [](const SizeResult& r) { return megabytes(linkUseFrom(r.apply, "apply_link")); });
        printRowOver(results, "update: link round trips",
                     [](const SizeResult& r) { return roundTrips(linkUseFrom(r.apply, "apply_link")); });
    }
    if (!options.skipPt) {
        printRowOver(results, "(c) link MB up + down", [](const SizeResult& r) { return megabytes(r.peerLink); });
        printRowOver(results, "(c) link round trips", [](const SizeResult& r) { return roundTrips(r.peerLink); });
    }
}

}  // namespace bench::divergence
