#pragma once
// Row digests that each server computes itself, so that only what differs crosses the link.
//
// A row's key hash (CRC32 of its key's bytes) puts it in a bucket that both servers form alike
// without talking to each other: the top `bits` bits of the hash name the bucket. Per bucket a
// server reports its row count and the MD5 of its rows' MD5s in sorted order; the program
// descends only into buckets whose count or digest differ, down to each row's key and MD5.
//
// Equal values have equal bytes on both servers when their column has the same type on both, so
// equal rows get equal digests. A value written otherwise (another scale, precision or character
// set) only makes its row a candidate, which the exact comparison of the snapshots then settles.
// A bucket or row taken as equal when it is not needs two different sets of MD5s with the same
// MD5: about 2^-128 per bucket compared.

#include "ColumnPlan.h"
#include "RowDigests.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

class Connection;

namespace comparison {

// One side's table as the server reads it: the table, the filter, the planned columns and where
// the key is among them.
struct SummarySource {
    QString from;
    QString where;
    Shape fields;
    std::vector<int> keyPositions;
    // Per column, the same on both servers: how its bytes are delimited, and whether they say
    // that it is NULL. A column counts as text or as nullable when it is so on either server, so
    // that a type or nullability that drifted between the servers still writes the same bytes
    // for the same text.
    std::vector<bool> byLength;
    std::vector<bool> nullable;
};

// Both sides' sources from the column plan.
std::array<SummarySource, 2> summarySources(const QString& from, const std::array<QString, 2>& where,
                                            const ColumnPlan& plan);

// A bucket's row count and the MD5 of its rows' sorted MD5s. A digest of a concatenation the
// server cut (at its group_concat_max_len or max_allowed_packet) proves nothing: it equals no other.
struct BucketDigest {
    std::uint64_t rows = 0;
    QByteArray digest;
    bool cut = false;
    bool operator==(const BucketDigest& other) const
    {
        return !cut && !other.cut && rows == other.rows && digest == other.digest;
    }
};
using Buckets = std::unordered_map<std::uint32_t, BucketDigest>;

// Some buckets of a level: the top `bits` bits of the key hash; every row when bits is 0.
struct BucketSet {
    int bits = 0;
    std::vector<std::uint32_t> buckets;
    // A statement names at most this many buckets; more take several statements.
    std::size_t perStatement = 2000;
};

// Once per session before readBuckets.
void prepareBucketReads(Connection& db);
// The buckets of `bits` bits, within the given buckets of a coarser level.
Buckets readBuckets(Connection& db, const SummarySource& source, int bits, const BucketSet& within);

// The rows within the given buckets, reduced to their keys (read exactly) and digests of key and
// MD5, ready for pairing. Fails naming the key column when a key is NULL.
SideDigests readBucketRows(Connection& db, Side side, const QString& tabela, const SummarySource& source,
                           const BucketSet& within);

// The buckets whose count or digest differ between the sides, sorted.
std::vector<std::uint32_t> differingBuckets(const Buckets& local, const Buckets& central);

// How the descent sizes its buckets: the first level's buckets hold about firstLevel rows; a level
// that finds differing buckets of more than rowRead rows splits them into buckets of about
// nextLevel rows, and buckets of rowRead rows or fewer are read row by row. Measured across a
// 10 Mbit/s link on 1,000,000 rows with 0.1 % divergent, first levels of 64 to 1,024 rows took
// the same three passes and time; 128 moved the fewest bytes (1.06 MB, against 1.14 for 256 and
// 1.68 for 1,024), and smaller next levels (8) moved more.
struct BucketSizes {
    std::uint64_t firstLevel = 128;
    std::uint64_t nextLevel = 16;
    std::uint64_t rowRead = 32;
    std::size_t bucketsPerStatement = 2000;
};

// How many key-hash bits give buckets of about `rowsPerBucket` rows out of `rows`, at most 32.
int bitsFor(std::uint64_t rows, std::uint64_t rowsPerBucket);

}  // namespace comparison
