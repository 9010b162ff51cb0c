/*
 * Pairs the rows that differ between the local and central digest snapshots by their key digest,
 * and records for each pair which grid columns hold differing values. The divergent rows of each
 * side are listed in grid order. The central list is sorted by key digest, and each local row is
 * found in it by binary search. Paired rows point at each other by their position in the other
 * side's divergent list. A row left without a partner keeps a default RowDifference.
 */
#include "RowPairing.h"

#include <algorithm>

namespace comparison {

namespace {

bool keyLess(const XXH128_hash_t& a, const XXH128_hash_t& b)
{
    // Comparing the high half and then the low half gives a strict order over the 128-bit digests,
    // which both stable_sort and lower_bound need.
    return a.high64 != b.high64 ? a.high64 < b.high64 : a.low64 < b.low64;
}

// The digest rows that are left in the snapshot, in order: the grid's rows.
std::vector<std::uint32_t> divergentRows(const SideDigests& digests)
{
    std::vector<std::uint32_t> rows;
    // The count only sizes the reserve; the loop below decides which rows go in.
    rows.reserve(static_cast<std::size_t>(digests.equal.size() - digests.equalCount));
    for (std::size_t row = 0; row < digests.equal.size(); ++row)
        if (!digests.equal[row])
            rows.push_back(static_cast<std::uint32_t>(row));
    return rows;
}

}  // namespace

TableDifferences pairDivergentRows(const SideDigests& local, const SideDigests& central, const ColumnPlan& plan,
                                   const std::array<std::vector<FieldInfo>, 2>& gridFields)
{
    const std::array<const SideDigests*, 2> sides{&local, &central};
    std::array<std::vector<std::uint32_t>, 2> rows{divergentRows(local), divergentRows(central)};
    std::array<std::vector<RowDifference>, 2> described{std::vector<RowDifference>(rows[0].size()),
                                                        std::vector<RowDifference>(rows[1].size())};
    const std::vector<int> columns = describedColumns(plan);
    // Each described column's place in each side's grid.
    std::array<std::vector<int>, 2> gridColumn;
    for (std::size_t side = 0; side < 2; ++side)
        for (int column : columns)
            gridColumn[side].push_back(findColumn(gridFields[side], plan.fields[side][static_cast<std::size_t>(column)].name));

    // The central grid's rows by their key's digest; among equal digests the first row comes first.
    std::vector<std::uint32_t> centralByKey(rows[1].size());
    for (std::size_t at = 0; at < centralByKey.size(); ++at)
        centralByKey[at] = static_cast<std::uint32_t>(at);
    // This maps a position in the central divergent list to the key digest of that row in the
    // snapshot.
    const auto centralKey = [&](std::uint32_t at) -> const XXH128_hash_t& { return central.keyDigests[rows[1][at]]; };
    // A stable sort keeps rows with equal digests in grid order, so lower_bound finds the earliest
    // central row with a given key; later duplicates are never paired.
    std::stable_sort(centralByKey.begin(), centralByKey.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keyLess(centralKey(a), centralKey(b)); });

    const std::size_t width = columns.size();
    for (std::size_t at = 0; at < rows[0].size(); ++at) {
        const std::uint32_t localRow = rows[0][at];
        const XXH128_hash_t& key = local.keyDigests[localRow];
        const auto found = std::lower_bound(centralByKey.begin(), centralByKey.end(), key,
                                            [&](std::uint32_t c, const XXH128_hash_t& k) { return keyLess(centralKey(c), k); });
        // A local row whose key is not among the central divergent rows is skipped and keeps no
        // counterpart.
        if (found == centralByKey.end() || XXH128_isEqual(centralKey(*found), key) == 0)
            continue;
        const std::uint32_t centralAt = *found;
        const std::uint32_t centralRow = rows[1][centralAt];
        RowDifference& mine = described[0][at];
        RowDifference& theirs = described[1][centralAt];
        // The counterparts are positions in the divergent lists, not snapshot rows: local
        // divergent row 2 paired with central divergent row 0 stores 0 and 2.
        mine.counterpart = static_cast<int>(centralAt);
        theirs.counterpart = static_cast<int>(at);
        for (std::size_t column = 0; column < width; ++column) {
            // Column digests are stored flat with width values per row, so row 3 of a 4-column
            // plan, column 1, sits at 3*4+1 = 13.
            if (sides[0]->columnDigests[localRow * width + column] == sides[1]->columnDigests[centralRow * width + column])
                continue;
            if (gridColumn[0][column] >= 0)
                mine.columns.push_back(gridColumn[0][column]);
            if (gridColumn[1][column] >= 0)
                theirs.columns.push_back(gridColumn[1][column]);
        }
    }
    return TableDifferences(std::move(described));
}

}  // namespace comparison
