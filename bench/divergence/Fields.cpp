/*
 * Parses an engine child's "name value" output lines into a map and reads fields back as numbers.
 */
#include "Fields.h"

#include <cstdlib>
#include <sstream>

namespace bench::divergence {

Fields parseFields(const std::string& output)
{
    Fields fields;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        // Splits at the first space only, so the value keeps any later spaces; lines without a
        // space are skipped, and a repeated name keeps its last value.
        if (space != std::string::npos)
            fields[line.substr(0, space)] = line.substr(space + 1);
    }
    return fields;
}

double number(const Fields& fields, const std::string& name)
{
    const auto at = fields.find(name);
    return at == fields.end() ? 0 : std::strtod(at->second.c_str(), nullptr);
}

}  // namespace bench::divergence
