#pragma once
// What an engine child tells its parent: "name value" lines, read back by name.

#include <map>
#include <string>

namespace bench::divergence {

using Fields = std::map<std::string, std::string>;

// "name value" lines by name.
Fields parseFields(const std::string& output);

// A field as a number; 0 where it is missing.
double number(const Fields& fields, const std::string& name);

}  // namespace bench::divergence
