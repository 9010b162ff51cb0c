#pragma once
// The rows on screen and their one owner: for the table last compared, each side's divergent rows
// with the grid's cursor over them, their marks, which rows the update command rewrote, and why
// each row is listed. The grids read them, the marking commands and the update act on them here;
// a mark reaches the snapshot on its server by the row's exact key when the cursor leaves the row
// (or all marks at once), so marks survive moving to another table and back.
//
// A row is known by its place in its side's rows, which stay in key order until the table is
// compared again; across comparisons it is known by its key (its identity).

#include "Comparison.h"
#include "Query.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class ServerPair;

class ShownRows {
public:
    explicit ShownRows(ServerPair& servers);
    ~ShownRows();
    ShownRows(const ShownRows&) = delete;
    ShownRows& operator=(const ShownRows&) = delete;

    // Shows what is left of a compared table: its rows, in key order on both sides, and why each
    // is listed. Rows the update rewrote since the run began show as sent again.
    void show(const QString& tabela, ComparisonResult& result);
    // Lets go of the rows (after writing a pending mark, when the server takes it).
    void forget();
    // A new run: no row counts as sent any more.
    void forgetSent();

    // The table whose rows are shown; empty when none is.
    const QString& table() const { return table_; }
    bool isEmpty() const;
    // A side's rows. The grid moves their cursor; marks change only through this owner.
    Query& rows(Side side) { return *rows_[index(side)]; }
    const Query& rows(Side side) const { return *rows_[index(side)]; }
    // Why each row is listed; empty when no table's rows are shown.
    const TableDifferences& differences() const { return differences_; }

    // Flips the current row's mark; it reaches the server when the cursor leaves the row.
    void toggleMark(Side side);
    // Marks or unmarks every row of the side in one statement on its worker; the cursor stays.
    void markAll(Side side, bool marked);
    bool isMarked(Side side, int row) const;
    // Writes the marks still held at the cursors.
    void writePendingMarks();

    // The update command rewrote these rows of the side.
    void markSent(Side side, const std::vector<int>& rows);

    // The exact identity of a row: its key's bytes, a TIMESTAMP key by its instant.
    QByteArray identity(Side side, int row) const;

private:
    static std::size_t index(Side side) { return side == Side::Local ? 0 : 1; }

    ServerPair& servers_;
    std::array<std::unique_ptr<Query>, 2> rows_;
    QString table_;
    TableDifferences differences_;
    // The identities of the rows the update rewrote in this run, by table and side.
    QHash<QString, std::array<QSet<QByteArray>, 2>> sent_;
};
