/*
 * Prints the summary table as fixed-width text on standard output. Each row has a caption padded
 * to 40 columns, one 24-character cell per size behind " | ", and then the target.
 */
#include "TableRow.h"

#include <algorithm>
#include <cstdio>

namespace bench::divergence {

void printRow(const char* caption, const std::vector<std::string>& cells, const char* target)
{
    std::printf("%-40s", caption);
    for (const std::string& cell : cells) {
        // Padded by characters, not bytes (the messages are in Portuguese).
        const auto characters = std::count_if(cell.begin(), cell.end(), [](char c) { return (c & 0xC0) != 0x80; });
        std::printf(" | %s%s", cell.c_str(), std::string(characters < 24 ? 24 - static_cast<std::size_t>(characters) : 0, ' ').c_str());
    }
    std::printf(" | %s\n", target);
}

void printRule(const std::vector<SizeResult>& results)
{
    // The width is 40 for the caption, 27 per cell (" | " plus 24 characters) and 12 for the
    // target column.
    std::printf("%s\n", std::string(40 + 27 * results.size() + 12, '-').c_str());
}

std::string strategyCaption(const Options& options, std::size_t index, const char* alone, const char* named)
{
    if (options.strategies == QStringList{QStringLiteral("streaming")})
        return alone;
    return "(b) " + options.strategies.at(static_cast<qsizetype>(index)).toStdString() + named;
}

}  // namespace bench::divergence
