#include "RowPairing.h"

#include "Marking.h"

#include <unordered_map>

namespace comparison {

namespace {

struct KeyHash {
    std::size_t operator()(const XXH128_hash_t& key) const { return static_cast<std::size_t>(key.low64); }
};
struct KeyEqual {
    bool operator()(const XXH128_hash_t& a, const XXH128_hash_t& b) const { return XXH128_isEqual(a, b) != 0; }
};

// The digest rows that are left in the snapshot, in order: the grid's rows.
std::vector<std::uint32_t> divergentRows(const SideDigests& digests)
{
    std::vector<std::uint32_t> rows;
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
    const std::size_t columns = static_cast<std::size_t>(plan.names.size());
    // Each planned column's place in each side's grid; work columns are never a difference.
    std::array<std::vector<int>, 2> gridColumn;
    for (std::size_t side = 0; side < 2; ++side)
        for (std::size_t column = 0; column < columns; ++column)
            gridColumn[side].push_back(isWorkColumn(plan.names[static_cast<qsizetype>(column)])
                                           ? -1
                                           : findColumn(gridFields[side], plan.fields[side][column].name));

    std::unordered_map<XXH128_hash_t, int, KeyHash, KeyEqual> centralByKey;
    centralByKey.reserve(rows[1].size());
    for (std::size_t at = 0; at < rows[1].size(); ++at)
        centralByKey.emplace(central.keyDigests[rows[1][at]], static_cast<int>(at));

    for (std::size_t at = 0; at < rows[0].size(); ++at) {
        const std::uint32_t localRow = rows[0][at];
        const auto found = centralByKey.find(local.keyDigests[localRow]);
        if (found == centralByKey.end())
            continue;
        const int centralAt = found->second;
        const std::uint32_t centralRow = rows[1][static_cast<std::size_t>(centralAt)];
        RowDifference& mine = described[0][at];
        RowDifference& theirs = described[1][static_cast<std::size_t>(centralAt)];
        mine.counterpart = centralAt;
        theirs.counterpart = static_cast<int>(at);
        for (std::size_t column = 0; column < columns; ++column) {
            if (sides[0]->columnDigests[localRow * columns + column] == sides[1]->columnDigests[centralRow * columns + column])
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
