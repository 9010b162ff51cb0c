#pragma once
// Each side's rows reduced to their keys and a 128-bit digest of their canonical values, streamed
// on both servers at once, and the pairs whose digests match.

#include "ColumnPlan.h"
#include "ProgramError.h"
#include "ResultSet.h"

#include <xxhash.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace comparison {

// One side's rows reduced to their keys and digests.
struct SideDigests {
    struct Entry {
        XXH128_hash_t digest;
        std::uint32_t row;
    };
    std::vector<Entry> entries;  // sorted by digest
    ResultSet keys;              // the key values of every row, by row, read exactly
    std::vector<bool> equal;     // per row: paired with an equal row of the other side
    std::uint64_t equalCount = 0;
    // Every row that the side's read can give is here (not only some ranges of its key), so the
    // rows not paired are also "all rows but the paired ones".
    bool wholeRead = false;
    // Kept only when asked for (a snapshot read in key order, to tell why each row is listed):
    // per row, the digest of its key and one digest per described column.
    std::vector<XXH128_hash_t> keyDigests;
    std::vector<std::uint64_t> columnDigests;  // row after row, one per describedColumns(plan)
};

// The planned columns that can be named as a difference (the work columns never are), in plan order.
std::vector<int> describedColumns(const ColumnPlan& plan);

// What a read keeps besides the row digests.
enum class RowDetail {
    None,
    // Rows read in key order, each with its key's and its columns' digests.
    ColumnsInKeyOrder,
};


// What each side's read has got so far; written by the workers, read by the window's thread.
struct ReadCounters {
    std::array<std::atomic<std::uint64_t>, 2> rows{};
    std::array<std::atomic<bool>, 2> finished{};
};

using BothDigests = std::array<std::shared_ptr<SideDigests>, 2>;

// Sorts the entries and clears the equal marks, once every row is in.
void sortDigests(SideDigests& digests);
// Marks the rows whose digest shows on both sides; frees the entries. Returns the pairs.
std::uint64_t pairEqualRows(SideDigests& local, SideDigests& central);
// A key column that is NULL: the row could never be found again by its key.
ProgramError nullKeyError(const QString& tabela, Side side, const QString& column);

// Streams the rows of `from` (filtered by each side's where, if any) on both servers at once and
// pairs them: afterwards each side's `equal` marks the rows that have an equal row on the other.
// expectedRows, when known, lets each side's lists be sized once instead of growing by doubling.
BothDigests digestBoth(ServerPair& servers, const QString& tabela, const QString& from,
                       const std::array<QString, 2>& where, const ColumnPlan& plan,
                       ReadCounters& read, const WhileWaiting& whileWaiting, RowDetail detail = RowDetail::None,
                       const std::array<std::uint64_t, 2>& expectedRows = {});

// The order both reads of a snapshot use, so that their rows line up: by the planned key.
QString keyOrder(const ColumnPlan& plan, std::size_t side);

}  // namespace comparison
