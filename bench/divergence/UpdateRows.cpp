/*
 * Turns the figures recorded for the update command's run into the summary table's update rows and
 * the notes below the tables. The figures are held as named text fields in SizeResult::apply. A
 * missing count reads as 0. Message boxes are stored as apply_message_1 up to the count in
 * apply_messages, and they are looked up with at(), so each one must be present. The cost of each
 * rewritten row is also compared with one round trip and with one autocommit update on each
 * server.
 */
#include "UpdateRows.h"

#include "BenchSupport.h"
#include "Fields.h"
#include "TableRow.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench::divergence {

namespace {

// A whole-number figure of the run with the update command; 0 where it has none.
unsigned long long applyCount(const SizeResult& r, const char* name)
{
    // strtoull gives 0 both for a missing field and for text that does not start with a number.
    return std::strtoull(r.apply.count(name) ? r.apply.at(name).c_str() : "0", nullptr, 10);
}

// The update command's index-th message box (from 1), "title: text".
const std::string& applyMessage(const SizeResult& r, unsigned long long index)
{
    // at() throws when a numbered message is missing, so apply_messages must not exceed the
    // messages actually recorded.
    return r.apply.at("apply_message_" + std::to_string(index));
}

std::string rowsMarked(const SizeResult& r)
{
    return grouped(applyCount(r, "apply_marked_local")) + " + " + grouped(applyCount(r, "apply_marked_central"));
}

std::string everyMarkedRewritten(const SizeResult& r)
{
    const auto count = [&r](const char* name) { return applyCount(r, name); };
    const auto marked = count("apply_marked_local") + count("apply_marked_central");
    // Marking nothing does not count as success. Every marked row must be rewritten and logged,
    // each side's carried count must equal its marked count, and no row may be missing.
    const bool all = marked > 0 && count("apply_rewritten") == marked && count("apply_missing") == 0 &&
                     count("apply_carried_local") == count("apply_marked_local") &&
                     count("apply_carried_central") == count("apply_marked_central") &&
                     count("apply_logged") == count("apply_rewritten");
    if (all)
        return "yes";
    return "NO: " + std::to_string(count("apply_missing")) + " missing, " +
           std::to_string(count("apply_carried_local") + count("apply_carried_central")) + " carried";
}

std::string msPerRewrittenRow(const SizeResult& r)
{
    const auto rows = applyCount(r, "apply_rewritten");
    // For example, 2.5 seconds over 500 rewritten rows prints 5.000. With no rewritten rows it
    // prints "-" instead of dividing by zero.
    return rows ? format("%.3f", 1000 * number(r.apply, "apply_seconds") / static_cast<double>(rows)) : std::string("-");
}

// The seconds per rewritten row over a unit cost, each side's unit weighted by its rows.
std::string perRowOver(const SizeResult& r, const char* local, const char* central)
{
    const double rows = static_cast<double>(applyCount(r, "apply_rewritten"));
    const double nl = static_cast<double>(applyCount(r, "apply_marked_local"));
    const double nc = static_cast<double>(applyCount(r, "apply_marked_central"));
    // Example: 30 rows marked locally with a 0.1 ms unit and 10 centrally with a 0.5 ms unit give
    // a unit of (30·0.1 + 10·0.5) / 40 = 0.2 ms. A cost of 1 ms per rewritten row then prints 5.0.
    // With no marked rows, or a zero unit, it prints "-".
    const double unit = nl + nc > 0 ? (nl * number(r.apply, local) + nc * number(r.apply, central)) / (nl + nc) : 0;
    return rows > 0 && unit > 0 ? format("%.1f", number(r.apply, "apply_seconds") / rows / unit) : std::string("-");
}

// Milliseconds on each side, "L / C".
std::string msLocalCentral(const SizeResult& r, const char* local, const char* central)
{
    return format("%.3f / %.3f", 1000 * number(r.apply, local), 1000 * number(r.apply, central));
}

std::string messageTitles(const SizeResult& r)
{
    std::string titles = std::to_string(applyCount(r, "apply_messages"));
    // The cell shows only each message's title, the text before its first colon; a message with no
    // colon is shown whole.
    for (unsigned long long i = 1; i <= applyCount(r, "apply_messages"); ++i) {
        const std::string& m = applyMessage(r, i);
        titles += (i == 1 ? ": " : ", ") + m.substr(0, m.find(':'));
    }
    return titles;
}

}  // namespace

void printUpdateRows(const std::vector<SizeResult>& results)
{
    printRowOver(results, "update: rows marked local + central", rowsMarked);
    printRowOver(results, "    rows rewritten", [](const SizeResult& r) { return grouped(applyCount(r, "apply_rewritten")); });
    printRowOver(results, "    every marked row rewritten", everyMarkedRewritten, "exact");
    printRowOver(results, "    applyMarkedRows, s",
                 [](const SizeResult& r) { return format("%.3f", number(r.apply, "apply_seconds")); });
    printRowOver(results, "    per rewritten row, ms", msPerRewrittenRow);
    printRowOver(results, "    statement log, one line alone, ms",
                 [](const SizeResult& r) { return format("%.3f", 1000 * number(r.apply, "log_line")); });
    printRowOver(results, "    one round trip (do 1), ms, L / C",
                 [](const SizeResult& r) { return msLocalCentral(r, "round_trip_local", "round_trip_central"); });
    printRowOver(results, "    per row / one round trip",
                 [](const SizeResult& r) { return perRowOver(r, "round_trip_local", "round_trip_central"); });
    printRowOver(results, "    one autocommit update, ms, L / C",
                 [](const SizeResult& r) { return msLocalCentral(r, "update_local", "update_central"); });
    printRowOver(results, "    per row / one autocommit update",
                 [](const SizeResult& r) { return perRowOver(r, "update_local", "update_central"); });
    printRowOver(results, "    message boxes (answered No, unseen)", messageTitles);
}

void printUpdateNotes(const std::vector<SizeResult>& results)
{
    for (const SizeResult& r : results) {
        // When the server settings were not recorded, "-" is printed in their place.
        std::printf("\nupdate command, %s rows: the local server runs with %s", grouped(r.ledger.localRows).c_str(),
                    r.apply.count("server_settings") ? r.apply.at("server_settings").c_str() : "-");
        for (unsigned long long i = 1; i <= applyCount(r, "apply_messages"); ++i)
            std::printf("\n  message %llu: %s", i, applyMessage(r, i).c_str());
    }
    std::printf("\n");
}

}  // namespace bench::divergence
