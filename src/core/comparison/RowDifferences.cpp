/*
 * Keeps, per side and by grid row, why each divergent row is listed, and tallies the kinds once. A
 * paired local row counts as differing and an unpaired one as local-only. Central rows add only
 * their unpaired ones, because each pair was already counted from the local side. Lookups and
 * marks by grid row check the range and do nothing, or give nothing, outside it.
 */
#include "RowDifferences.h"

#include <QStringList>

#include <algorithm>

TableDifferences::TableDifferences(std::array<std::vector<RowDifference>, 2> rows) : rows_(std::move(rows))
{
    for (const RowDifference& local : rows_[0])
        ++(local.paired() ? counts_.differing : counts_.onlyLocal);
    for (const RowDifference& central : rows_[1])
        counts_.onlyCentral += central.paired() ? 0 : 1;
}

const RowDifference* TableDifferences::row(Side side, int row) const
{
    const auto& rows = rows_[side == Side::Local ? 0 : 1];
    return row >= 0 && static_cast<std::size_t>(row) < rows.size() ? &rows[static_cast<std::size_t>(row)] : nullptr;
}

bool TableDifferences::differs(Side side, int row, int column) const
{
    const RowDifference* described = this->row(side, row);
    return described && std::find(described->columns.begin(), described->columns.end(), column) != described->columns.end();
}

void TableDifferences::markSent(Side side, const std::vector<int>& rows)
{
    auto& described = rows_[side == Side::Local ? 0 : 1];
    // Row numbers outside the side's grid are skipped, not treated as an error.
    for (int row : rows)
        if (row >= 0 && static_cast<std::size_t>(row) < described.size())
            described[static_cast<std::size_t>(row)].sent = true;
}

QString differenceText(Side side, const RowDifference& row, const std::vector<QString>& columnNames)
{
    const Side other = otherSide(side);
    const QString sent = row.sent ? QStringLiteral(" (reenviado)") : QString();
    // An unpaired row names its own server; a paired one names the other server instead.
    if (!row.paired())
        return QStringLiteral("Só no servidor %1").arg(sideLabel(side)) + sent;
    QStringList names;
    // Column numbers with no name in columnNames are left out of the list rather than failing.
    for (int column : row.columns)
        if (column >= 0 && static_cast<std::size_t>(column) < columnNames.size())
            names << columnNames[static_cast<std::size_t>(column)];
    return QStringLiteral("Difere do servidor %1 em %2").arg(sideLabel(other), names.join(QStringLiteral(", "))) + sent;
}
