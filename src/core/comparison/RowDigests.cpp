/*
 * Reduces each server's rows to their key values and a 128-bit XXH3 digest of the row's canonical
 * bytes, reading both servers at once. digestBoth runs digestRows on each side's worker and marks
 * that side finished. Once both reads return, pairEqualRows walks the two digest-sorted lists
 * together like a merge. With ColumnsInKeyOrder the read also follows the key and keeps a key
 * digest and one 64-bit digest per described column, so divergent rows can be explained later
 * without another read.
 */
#include "RowDigests.h"

#include "WorkColumns.h"
#include "ProgramError.h"
#include "UtcSession.h"

#include <algorithm>

namespace comparison {

namespace {

// Orders by the high 64 bits, then the low. Two equal digests are each not less than the other,
// which is how pairEqualRows recognises a match.
bool digestLess(const SideDigests::Entry& a, const SideDigests::Entry& b)
{
    return a.digest.high64 != b.digest.high64 ? a.digest.high64 < b.digest.high64 : a.digest.low64 < b.digest.low64;
}

// The row's key as "NAME = value" pairs, with NULL spelled out, so an error can name the offending
// row.
QString keyText(const std::vector<FieldInfo>& fields, const std::vector<FieldRef>& values)
{
    QStringList parts;
    for (std::size_t i = 0; i < values.size(); ++i)
        parts << fields[i].name + QStringLiteral(" = ") +
                     (values[i].null ? QStringLiteral("NULL") : readableValue(values[i].bytes()));
    return parts.join(QStringLiteral(", "));
}

// Runs on the side's worker: one streamed pass over the rows of a table or snapshot.
SideDigests digestRows(Connection& db, Side side, const QString& tabela, const QString& from, const QString& where,
                       const ColumnPlan& plan, std::atomic<std::uint64_t>& rowsRead, RowDetail detail,
                       std::uint64_t expectedRows)
{
    const std::size_t index = indexOf(side);
    QString sql = QStringLiteral("select ") + exactSelectList(plan.fields[index]) + QStringLiteral(" from ") + from;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    const bool keepColumns = detail == RowDetail::ColumnsInKeyOrder;
    // Key order is added only when column digests are kept, so both sides' reads and the grids
    // read later line up row for row.
    if (keepColumns)
        sql += keyOrder(plan, index);
    SideDigests digests;
    digests.wholeRead = true;
    const std::vector<int> described = keepColumns ? describedColumns(plan) : std::vector<int>();
    // A hint only: a list that outgrows it grows as usual.
    const auto expected = static_cast<std::size_t>(std::min<std::uint64_t>(expectedRows, UINT32_MAX));
    digests.entries.reserve(expected);
    if (keepColumns) {
        digests.keyDigests.reserve(expected);
        // Column digests are one per described column per row, hence the product.
        digests.columnDigests.reserve(expected * described.size());
    }
    ResultStream stream(db, sql);
    const Shape& read = stream.fields();
    // The key fields, in key-position order, shape the ResultSet that will collect every row's key
    // values.
    Shape keyFields;
    for (int position : plan.keyPositions)
        keyFields.push_back(read[static_cast<std::size_t>(position)]);
    digests.keys = ResultSet(keyFields);

    const int columns = static_cast<int>(plan.names.size());
    // These buffers are reused for every row, so the loop allocates only when a row is larger than
    // any before it.
    std::vector<FieldRef> keyRefs(plan.keyPositions.size());
    std::string canonical;
    std::vector<std::size_t> columnEnds(static_cast<std::size_t>(plan.names.size()));
    std::string keyBytes;
    std::uint32_t row = 0;
    while (stream.next()) {
        for (std::size_t k = 0; k < plan.keyPositions.size(); ++k) {
            keyRefs[k] = stream.field(plan.keyPositions[k]);
            // A NULL matches no key literal: the row could never be shown or found again.
            if (keyRefs[k].null)
                throw nullKeyError(tabela, side, keyFields[k].name);
        }
        canonical.clear();
        // Each column's canonical bytes are appended in turn, and columnEnds records where each
        // one ends.
        for (int column = 0; column < columns; ++column) {
            const FieldRef value = stream.field(column);
            // A value that cannot be put in canonical form stops the whole read with an error
            // naming the column, server and row key.
            if (!appendDigestField(plan.compareAs[static_cast<std::size_t>(column)], read[static_cast<std::size_t>(column)],
                                   value, canonical))
                throw ProgramError(QStringLiteral("O valor \"%1\" da coluna %2 da tabela %3 no servidor %4 (%5) não pode ser "
                                    "comparado com o do outro servidor")
                         .arg(readableValue(value.bytes()), plan.names[column], tabela, sideLabel(side),
                              keyText(keyFields, keyRefs)));
            columnEnds[static_cast<std::size_t>(column)] = canonical.size();
        }
        if (keepColumns) {
            const auto columnBytes = [&](std::size_t column) {
                // A column is the slice between the previous column's end and its own. For
                // example, with ends {3, 7, 12}, column 0 is bytes 0..3 and column 1 is bytes
                // 3..7.
                const std::size_t begin = column == 0 ? 0 : columnEnds[column - 1];
                return std::string_view(canonical).substr(begin, columnEnds[column] - begin);
            };
            keyBytes.clear();
            // The key digest covers only the key columns' canonical bytes, so rows with the same
            // key get the same key digest on either side even when other columns differ.
            for (int position : plan.keyPositions)
                keyBytes += columnBytes(static_cast<std::size_t>(position));
            digests.keyDigests.push_back(XXH3_128bits(keyBytes.data(), keyBytes.size()));
            for (int column : described) {
                const std::string_view bytes = columnBytes(static_cast<std::size_t>(column));
                digests.columnDigests.push_back(XXH3_64bits(bytes.data(), bytes.size()));
            }
        }
        // The entry keeps the row's number, its index in keys and equal, because the sort will
        // reorder the entries.
        digests.entries.push_back({XXH3_128bits(canonical.data(), canonical.size()), row});
        digests.keys.appendRow(keyRefs.data());
        ++row;
        // Every 4096 rows, when the low 12 bits are zero, the count is published and cancellation
        // is checked, keeping the per-row cost low.
        if ((row & 0xFFF) == 0) {
            rowsRead.store(row, std::memory_order_relaxed);
            if (db.cancelRequested())
                throw DbError::cancellation(sql);
        }
    }
    // This final store also counts the last, partial block of rows.
    rowsRead.store(row, std::memory_order_relaxed);
    // Pairing needs both lists sorted by digest, and it needs one equal flag per row.
    sortDigests(digests);
    return digests;
}

}  // namespace

std::vector<int> describedColumns(const ColumnPlan& plan)
{
    std::vector<int> columns;
    for (int column = 0; column < plan.names.size(); ++column)
        if (!isWorkColumn(plan.names[column]))
            columns.push_back(column);
    return columns;
}

ProgramError nullKeyError(const QString& tabela, Side side, const QString& column)
{
    return ProgramError(QStringLiteral("A tabela %1 no servidor %2 tem um registro com a coluna %3 da chave nula; "
                                       "não é possível compará-la pela chave do servidor local")
                            .arg(tabela, sideLabel(side), column));
}

void sortDigests(SideDigests& digests)
{
    std::sort(digests.entries.begin(), digests.entries.end(), digestLess);
    // The flags are sized from the key rows, one false per row read.
    digests.equal.assign(static_cast<std::size_t>(digests.keys.rowCount()), false);
}

std::uint64_t pairEqualRows(SideDigests& local, SideDigests& central)
{
    std::size_t a = 0;
    std::size_t b = 0;
    std::uint64_t pairs = 0;
    // Whichever side has the smaller digest advances. Equal digests pair one row from each side,
    // so duplicates pair one for one: two equal local rows against one central row make one pair
    // and leave one local row unpaired.
    while (a < local.entries.size() && b < central.entries.size()) {
        const auto& left = local.entries[a];
        const auto& right = central.entries[b];
        if (digestLess(left, right)) {
            ++a;
        } else if (digestLess(right, left)) {
            ++b;
        } else {
            local.equal[left.row] = true;
            central.equal[right.row] = true;
            ++pairs;
            ++a;
            ++b;
        }
    }
    // Both sides get the same count, because each pair marks exactly one row on each side.
    local.equalCount = central.equalCount = pairs;
    // The digests have done their work; their memory goes back before the grids are read.
    local.entries = {};
    central.entries = {};
    return pairs;
}

QString keyOrder(const ColumnPlan& plan, std::size_t side)
{
    QStringList keys;
    for (int position : plan.keyPositions)
        keys << Connection::quoteName(plan.fields[side][static_cast<std::size_t>(position)].name);
    // Gives " order by " followed by the side's key field names, quoted and comma-separated, in
    // key-position order.
    return QStringLiteral(" order by ") + keys.join(QStringLiteral(", "));
}

BothDigests digestBoth(ServerPair& servers, const QString& tabela, const QString& from,
                       const std::array<QString, 2>& where, const ColumnPlan& plan,
                       ReadCounters& read, const WhileWaiting& whileWaiting, RowDetail detail,
                       const std::array<std::uint64_t, 2>& expectedRows)
{
    BothDigests digests = onBothServers<std::shared_ptr<SideDigests>>(
        servers,
        [&](ServerSide& side, Connection& db) {
            const std::size_t index = indexOf(side.side());
            // The UtcSession lives for the whole scope, so its zone setting covers the entire
            // streamed read.
            const UtcSession utc(db, plan.zoneSwitch[index]);
            auto digested = std::make_shared<SideDigests>(
                digestRows(db, side.side(), tabela, from, where[index], plan, read.rows[index], detail,
                           expectedRows[index]));
            // Each worker writes only its own index. Setting finished lets the gauge stop
            // reporting a completed side as silent.
            read.finished[index] = true;
            return digested;
        },
        whileWaiting);
    // Runs on the calling thread only after both reads have returned, since it needs both sorted
    // lists; it also frees them.
    pairEqualRows(*digests[0], *digests[1]);
    return digests;
}

}  // namespace comparison
