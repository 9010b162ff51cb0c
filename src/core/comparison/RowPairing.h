#pragma once
// Pairs the rows left in both snapshots by their exact key and names the columns in which each
// pair differs, from the digests the comparison already read (no further read of either table).

#include "RowDifferences.h"
#include "RowDigests.h"

namespace comparison {

// The sides' digests were read with RowDetail::ColumnsInKeyOrder; their rows not paired as equal
// are, in order, the rows of the grids read in the same key order, whose columns gridFields gives.
TableDifferences pairDivergentRows(const SideDigests& local, const SideDigests& central, const ColumnPlan& plan,
                                   const std::array<std::vector<FieldInfo>, 2>& gridFields);

}  // namespace comparison
