#pragma once
// (c) pt-table-sync --print over the same pair: what it printed, by statement kind and key.

#include "Options.h"

#include <QString>

#include <cstddef>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

namespace bench::divergence {

struct PeerRun {
    bool ran = false;
    bool timedOut = false;
    int exitStatus = -1;
    double seconds = 0;
    std::map<std::string, std::set<long long>> keys;  // statement kind -> keys
    std::map<std::string, std::size_t> statements;    // statement kind -> count
    std::string summary;                               // its --verbose line
    std::string error;
    std::string outputPath;
};

// Its printed statements and error output go to files in options.outputDir; ended after
// options.ptTimeoutSeconds.
PeerRun runPeer(const Options& options, const QString& database);

// How many statements of a kind ("DELETE", "UPDATE", ...) pt-table-sync printed.
std::size_t printedCount(const PeerRun& run, const char* kind);

// The keys of the statements of these kinds that pt-table-sync printed.
std::set<long long> printedKeys(const PeerRun& run, std::initializer_list<const char*> kinds);

}  // namespace bench::divergence
