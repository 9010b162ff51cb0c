#pragma once
// Why each divergent row is listed: alone on its server, or paired by its exact key with a row of
// the other server from which it differs in some columns. Kept by side, by row of the side's grid.

#include "ServerSide.h"

#include <QVarLengthArray>

#include <array>
#include <cstdint>
#include <vector>

struct RowDifference {
    int counterpart = -1;  // the row of the same key in the other side's grid; -1: on this server only
    // This side's grid columns whose value differs from the counterpart's. A row seldom differs in
    // more than a few: they stand in the row itself, so a million listed rows need no million
    // allocations (a table has at most 4,096 columns).
    QVarLengthArray<std::uint16_t, 4> columns;
    bool sent = false;  // the update command rewrote its "lojas_leram" in this run
    bool paired() const { return counterpart >= 0; }
};

struct DifferenceCounts {
    int onlyLocal = 0;
    int onlyCentral = 0;
    int differing = 0;  // pairs present on both servers with different values
    int total() const { return onlyLocal + onlyCentral + differing; }
    bool operator==(const DifferenceCounts&) const = default;
};

class TableDifferences {
public:
    TableDifferences() = default;
    explicit TableDifferences(std::array<std::vector<RowDifference>, 2> rows);

    // The row of that side's grid; nullptr when nothing is known of it.
    const RowDifference* row(Side side, int row) const;
    bool differs(Side side, int row, int column) const;
    // The update command rewrote these rows of the side's grid.
    void markSent(Side side, const std::vector<int>& rows);
    DifferenceCounts counts() const { return counts_; }
    // How many rows of the side's grid are described.
    int rowCount(Side side) const { return static_cast<int>(rows_[side == Side::Local ? 0 : 1].size()); }
    bool isEmpty() const { return rows_[0].empty() && rows_[1].empty(); }

private:
    std::array<std::vector<RowDifference>, 2> rows_;
    DifferenceCounts counts_;
};

// "Só no servidor local", "Difere do servidor central em PRECO, DESCRICAO", for the status line
// and tooltips; columnName gives the side's column names.
QString differenceText(Side side, const RowDifference& row, const std::vector<QString>& columnNames);
