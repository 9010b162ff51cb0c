#pragma once
// Other ways to read both full tables with the run's filter, beside the engine's own read.

#include "FloorRun.h"
#include "Options.h"

#include <QString>

#include <cstdint>

namespace bench::divergence {

// Other ways to read both full tables with the run's filter, each on both servers at once: what
// reading the rows costs without the client's digest, and what the servers' own hashing costs.
struct ReadAlternatives {
    FloorRun rawStream;      // every compared column to the client, each field touched, no digest
    FloorRun rowHashes;      // key and MD5 of the compared columns per row, computed by the server
    FloorRun chunkSums;      // one CRC32 checksum per 1,000 key values, computed by the server
    std::uint64_t chunks = 0;
};

ReadAlternatives readAlternatives(const Options& options, const QString& database);

}  // namespace bench::divergence
