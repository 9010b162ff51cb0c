#include "RowPairing.h"

#include <cstdint>

namespace comparison {

namespace {

// The digest rows that are left in the snapshot, in order: the grid's rows.
std::vector<std::uint32_t> divergentRows(const SideDigests& digests)
{
    std::vector<std::uint32_t> rows;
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

    // The central grid's rows by their key's digest, in a table of row numbers (open addressing,
    // at most half full); among equal digests the first row is kept.
    constexpr std::uint32_t Empty = UINT32_MAX;
    std::size_t tableSize = 2;
    while (tableSize < 2 * rows[1].size())
        tableSize *= 2;
    std::vector<std::uint32_t> centralByKey(tableSize, Empty);
    const auto centralKey = [&](std::uint32_t at) -> const XXH128_hash_t& { return central.keyDigests[rows[1][at]]; };
    // The slot holding the key, or the empty slot where it would go.
    const auto slotOf = [&](const XXH128_hash_t& key) {
        std::size_t slot = static_cast<std::size_t>(key.low64) & (tableSize - 1);
        while (centralByKey[slot] != Empty && XXH128_isEqual(centralKey(centralByKey[slot]), key) == 0)
            slot = (slot + 1) & (tableSize - 1);
        return slot;
    };
    for (std::uint32_t at = 0; at < rows[1].size(); ++at) {
        const std::size_t slot = slotOf(centralKey(at));
        if (centralByKey[slot] == Empty)
            centralByKey[slot] = at;
    }

    const std::size_t width = columns.size();
    for (std::size_t at = 0; at < rows[0].size(); ++at) {
        const std::uint32_t localRow = rows[0][at];
        const std::uint32_t centralAt = centralByKey[slotOf(local.keyDigests[localRow])];
        if (centralAt == Empty)
            continue;
        const std::uint32_t centralRow = rows[1][centralAt];
        RowDifference& mine = described[0][at];
        RowDifference& theirs = described[1][centralAt];
        mine.counterpart = static_cast<int>(centralAt);
        theirs.counterpart = static_cast<int>(at);
        for (std::size_t column = 0; column < width; ++column) {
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
