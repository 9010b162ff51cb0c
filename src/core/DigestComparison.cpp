#include "Comparison.h"
#include "ProgramError.h"

#include "BothServers.h"
#include "Snapshots.h"
#include "UtcSession.h"
#include "ValueForms.h"

#include <QElapsedTimer>

#include <xxhash.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <stdexcept>

namespace {

const QString MarkerColumn = QStringLiteral("lojas_leram");
// Statements that remove or keep rows carry at most this many keys, or this much text.
constexpr int KeysPerStatement = 2000;
constexpr qsizetype StatementChars = 512 * 1024;

[[noreturn]] void fail(const QString& message) { throw ProgramError(message); }

std::size_t indexOf(Side side) { return side == Side::Local ? 0 : 1; }

// Column names are case-insensitive in the server.
bool isMarker(const QString& name) { return name.compare(MarkerColumn, Qt::CaseInsensitive) == 0; }

using Shape = std::vector<FieldInfo>;

int findColumn(const Shape& fields, const QString& name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// The columns both sides read, in the same order, how each pair compares, and how each side
// reads them.
struct ColumnPlan {
    QStringList names;
    std::vector<CompareAs> compareAs;
    std::vector<int> keyPositions;
    std::array<Shape, 2> fields;       // per side: the planned columns as that server has them
    std::array<bool, 2> zoneSwitch{};  // per side: TIMESTAMP values are read in UTC
};

// Every column but "lojas_leram" must exist on both servers, whichever side is walked: a column
// on one side only is a difference no list could show.
void requireColumns(const Shape& own, const Shape& other, Side otherSide, const QString& tabela)
{
    for (const FieldInfo& field : own)
        if (!isMarker(field.name) && findColumn(other, field.name) < 0)
            fail(QStringLiteral("A coluna %1 da tabela %2 não existe no servidor %3")
                     .arg(field.name, tabela, sideLabel(otherSide)));
}

ColumnPlan planColumns(const std::array<Shape, 2>& shapes, const QString& tabela, const QStringList& keyColumns)
{
    requireColumns(shapes[0], shapes[1], Side::Central, tabela);
    requireColumns(shapes[1], shapes[0], Side::Local, tabela);

    ColumnPlan plan;
    for (const FieldInfo& field : shapes[0]) {
        if (isMarker(field.name))
            continue;
        const FieldInfo& central = shapes[1][static_cast<std::size_t>(findColumn(shapes[1], field.name))];
        plan.names << field.name;
        plan.compareAs.push_back(compareAsFor(field, central));
        plan.fields[0].push_back(field);
        plan.fields[1].push_back(central);
    }
    for (std::size_t side = 0; side < 2; ++side)
        plan.zoneSwitch[side] = std::any_of(shapes[side].begin(), shapes[side].end(),
                                            [](const FieldInfo& field) { return field.zoneDependent; });
    for (const QString& key : keyColumns) {
        const auto at = std::find_if(plan.names.begin(), plan.names.end(),
                                     [&](const QString& name) { return name.compare(key, Qt::CaseInsensitive) == 0; });
        if (at == plan.names.end())
            fail(QStringLiteral("A coluna %1 da chave da tabela %2 não pode ser comparada").arg(key, tabela));
        plan.keyPositions.push_back(static_cast<int>(at - plan.names.begin()));
    }
    return plan;
}

std::array<Shape, 2> shapesOf(ServerPair& servers, const QString& from, const WhileWaiting& whileWaiting)
{
    return onBothServers<Shape>(
        servers,
        [&](ServerSide&, Connection& db) {
            return db.query(QStringLiteral("select * from ") + from + QStringLiteral(" limit 0")).fields();
        },
        whileWaiting);
}

// The run's filter as each server reads it: its own quoting, and a TIMESTAMP filter column shown
// in the session's own zone while the session reads in UTC.
std::array<QString, 2> filtersFor(ServerPair& servers, const QList<FilterRow>& filters, const ColumnPlan& plan,
                                  const std::array<Shape, 2>& shapes)
{
    std::array<QString, 2> where;
    for (Side side : {Side::Local, Side::Central}) {
        const std::size_t index = indexOf(side);
        where[index] = filterWhereText(filters, servers[side].db, [&](const QString& campo) {
            const int column = findColumn(shapes[index], campo);
            if (plan.zoneSwitch[index] && column >= 0 && shapes[index][static_cast<std::size_t>(column)].zoneDependent)
                return UtcSession::shownInOwnZone(campo);
            return Connection::quoteName(campo);
        });
    }
    return where;
}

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
};

bool digestLess(const SideDigests::Entry& a, const SideDigests::Entry& b)
{
    return a.digest.high64 != b.digest.high64 ? a.digest.high64 < b.digest.high64 : a.digest.low64 < b.digest.low64;
}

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
                       const ColumnPlan& plan, std::atomic<std::uint64_t>& rowsRead)
{
    const std::size_t index = indexOf(side);
    QString sql = QStringLiteral("select ") + exactSelectList(plan.fields[index]) + QStringLiteral(" from ") + from;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    SideDigests digests;
    ResultStream stream(db, sql);
    const Shape& read = stream.fields();
    Shape keyFields;
    for (int position : plan.keyPositions)
        keyFields.push_back(read[static_cast<std::size_t>(position)]);
    digests.keys = ResultSet(keyFields);

    const int columns = static_cast<int>(plan.names.size());
    std::vector<FieldRef> keyRefs(plan.keyPositions.size());
    std::string canonical;
    std::uint32_t row = 0;
    while (stream.next()) {
        for (std::size_t k = 0; k < plan.keyPositions.size(); ++k) {
            keyRefs[k] = stream.field(plan.keyPositions[k]);
            // A NULL matches no key literal: the row could never be shown or found again.
            if (keyRefs[k].null)
                fail(QStringLiteral("A tabela %1 no servidor %2 tem um registro com a coluna %3 da chave nula; "
                                    "não é possível compará-la pela chave do servidor local")
                         .arg(tabela, sideLabel(side), keyFields[k].name));
        }
        canonical.clear();
        for (int column = 0; column < columns; ++column) {
            const FieldRef value = stream.field(column);
            if (!appendDigestField(plan.compareAs[static_cast<std::size_t>(column)], read[static_cast<std::size_t>(column)],
                                   value, canonical))
                fail(QStringLiteral("O valor \"%1\" da coluna %2 da tabela %3 no servidor %4 (%5) não pode ser "
                                    "comparado com o do outro servidor")
                         .arg(readableValue(value.bytes()), plan.names[column], tabela, sideLabel(side),
                              keyText(keyFields, keyRefs)));
        }
        digests.entries.push_back({XXH3_128bits(canonical.data(), canonical.size()), row});
        digests.keys.appendRow(keyRefs.data());
        ++row;
        if ((row & 0xFFF) == 0) {
            rowsRead.store(row, std::memory_order_relaxed);
            if (db.cancelRequested())
                throw DbError::cancellation(sql);
        }
    }
    rowsRead.store(row, std::memory_order_relaxed);
    std::sort(digests.entries.begin(), digests.entries.end(), digestLess);
    digests.equal.assign(row, false);
    return digests;
}

// Marks the rows whose digest (key and values) shows on both sides.
std::uint64_t pairEqualRows(SideDigests& local, SideDigests& central)
{
    std::size_t a = 0;
    std::size_t b = 0;
    std::uint64_t pairs = 0;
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
    local.equalCount = central.equalCount = pairs;
    // The digests have done their work; their memory goes back before the grids are read.
    local.entries = {};
    central.entries = {};
    return pairs;
}

// The conditions that find the rows whose flag in pick equals picked, in statements of bounded
// size: "key in (...)" for one key column, "(k1 = a and k2 = b) or ..." for several.
template <class Run>
void forKeyBatches(const Connection& db, const ResultSet& keys, const std::vector<bool>& pick, bool picked, Run&& run)
{
    const std::vector<FieldInfo>& fields = keys.fields();
    const bool single = fields.size() == 1;
    QString condition;
    int inBatch = 0;
    const auto flush = [&] {
        if (inBatch == 0)
            return;
        run(single ? Connection::quoteName(fields[0].name) + QStringLiteral(" in (") + condition + QLatin1Char(')')
                    : condition);
        condition.clear();
        inBatch = 0;
    };
    for (int row = 0; row < keys.rowCount(); ++row) {
        if (pick[static_cast<std::size_t>(row)] != picked)
            continue;
        if (inBatch > 0)
            condition += single ? QStringLiteral(",") : QStringLiteral(" or ");
        if (single) {
            condition += sqlLiteral(db, fields[0], keys.field(row, 0).copy());
        } else {
            QString conjunction;
            keys.forEachField(row, [&](int column, FieldRef ref) {
                const FieldInfo& field = fields[static_cast<std::size_t>(column)];
                if (!conjunction.isEmpty())
                    conjunction += QStringLiteral(" and ");
                conjunction += Connection::quoteName(field.name) + QStringLiteral(" = ") + sqlLiteral(db, field, ref.copy());
            });
            condition += QLatin1Char('(') + conjunction + QLatin1Char(')');
        }
        if (++inBatch >= KeysPerStatement || condition.size() >= StatementChars)
            flush();
    }
    flush();
}

QStringList keyBatches(const Connection& db, const ResultSet& keys, const std::vector<bool>& pick, bool picked)
{
    QStringList batches;
    forKeyBatches(db, keys, pick, picked, [&](const QString& condition) { batches << condition; });
    return batches;
}

bool isDuplicateKey(const DbError& error) { return error.errorNumber() == 1062 || error.errorNumber() == 1586; }

// The side's snapshot built from its divergent rows only, with the run's filter applied again.
std::uint64_t createSnapshotOfDivergentRows(Connection& db, Side side, const QString& tabela,
                                            const SnapshotInputs& inputs, const QString& where,
                                            const SideDigests& digests)
{
    const QStringList batches = keyBatches(db, digests.keys, digests.equal, false);
    const QString filtered = QStringLiteral("(") + where + QStringLiteral(") and ");
    const QString table = Connection::quoteName(tabela);
    try {
        std::uint64_t rows = db.exec(createSnapshotSql(
            tabela, inputs.keyColumns,
            filtered + (batches.isEmpty() ? QStringLiteral("false") : QLatin1Char('(') + batches.first() + QLatin1Char(')')),
            inputs.keyPrefixes));
        for (qsizetype i = 1; i < batches.size(); ++i)
            rows += db.exec(QStringLiteral("insert into ") + Connection::quoteName(snapshotName(tabela)) +
                            QStringLiteral(" select ") + table + QStringLiteral(".*,\"N\",\"N\" from ") + table +
                            QStringLiteral(" where ") + filtered + QLatin1Char('(') + batches[i] + QLatin1Char(')'));
        return rows;
    } catch (const DbError& error) {
        // The server's table is keyed otherwise (or not at all) and holds two rows for one local key.
        if (!isDuplicateKey(error))
            throw;
        fail(QStringLiteral("A tabela %1 no servidor %2 tem mais de um registro com a mesma chave primária do "
                            "servidor local (%3); não é possível compará-la. Detalhes: %4")
                 .arg(tabela, sideLabel(side), inputs.keyColumns.join(QStringLiteral(", ")), error.message()));
    }
}

// Leaves only the divergent rows in the side's snapshot: the equal ones are deleted when they are
// few, otherwise the snapshot is rebuilt from the divergent ones.
void removeEqualRows(Connection& db, const QString& tabela, const SideDigests& digests)
{
    if (digests.equalCount == 0)
        return;
    const QString snapshot = Connection::quoteName(snapshotName(tabela));
    const auto rows = static_cast<std::uint64_t>(digests.keys.rowCount());
    if (digests.equalCount <= rows - digests.equalCount) {
        forKeyBatches(db, digests.keys, digests.equal, true, [&](const QString& condition) {
            db.exec(QStringLiteral("delete from ") + snapshot + QStringLiteral(" where ") + condition);
        });
        return;
    }
    const QString rebuilt = Connection::quoteName(rebuildName(tabela));
    db.exec(QStringLiteral("drop temporary table if exists ") + rebuilt);
    db.exec(QStringLiteral("create temporary table ") + rebuilt + QStringLiteral(" like ") + snapshot);
    for (const QString& condition : keyBatches(db, digests.keys, digests.equal, false))
        db.exec(QStringLiteral("insert into ") + rebuilt + QStringLiteral(" select * from ") + snapshot +
                QStringLiteral(" where ") + condition);
    db.exec(QStringLiteral("drop temporary table ") + snapshot);
    db.exec(QStringLiteral("alter table ") + rebuilt + QStringLiteral(" rename to ") + snapshot);
}

// Both servers' estimate of the table's rows (the statistics, not a count).
std::uint64_t estimatedRows(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting)
{
    const auto estimates = onBothServers<std::uint64_t>(
        servers,
        [&](ServerSide&, Connection& db) {
            const ResultSet rows = db.query(
                QStringLiteral("select table_rows from information_schema.tables where table_schema = database() and "
                               "lower(table_name) = lower(%1)")
                    .arg(db.quoteText(tabela)));
            return rows.isEmpty() || rows.field(0, 0).null ? std::uint64_t{0}
                                                          : rows.field(0, 0).copy()->toULongLong();
        },
        whileWaiting);
    return estimates[0] + estimates[1];
}

// What each side's read has got so far; written by the workers, read by the window's thread.
struct ReadCounters {
    std::array<std::atomic<std::uint64_t>, 2> rows{};
    std::array<std::atomic<bool>, 2> finished{};
};

// The progress panel while both tables are read: the rows read against the estimate, which grows
// when the servers read more than they thought they had, and a server that has sent nothing for a
// while named as such (a long statement still runs to its end).
class ReadGauge {
public:
    static constexpr qint64 SilenceMs = 5000;

    ReadGauge(ProgressSink* progress, std::uint64_t estimate) : progress_(progress), maximum_(estimate)
    {
        if (!progress_)
            return;
        progress_->showProgress(caption_, scaled(maximum_));
        progress_->setProgress(0);
        for (QElapsedTimer& timer : sinceData_)
            timer.start();
    }
    void show(const ReadCounters& counters)
    {
        if (!progress_)
            return;
        QString caption = ReadingCaption;
        for (std::size_t side = 0; side < 2; ++side) {
            const std::uint64_t rows = counters.rows[side].load(std::memory_order_relaxed);
            if (rows != lastRows_[side] || counters.finished[side]) {
                lastRows_[side] = rows;
                sinceData_[side].restart();
            } else if (sinceData_[side].elapsed() >= SilenceMs) {
                caption = QStringLiteral("%1 (servidor %2 sem resposta há %3 s)")
                              .arg(ReadingCaption, sideLabel(side == 0 ? Side::Local : Side::Central))
                              .arg(sinceData_[side].elapsed() / 1000);
            }
        }
        const std::uint64_t read = lastRows_[0] + lastRows_[1];
        if (read > maximum_ || caption != caption_) {
            maximum_ = std::max(maximum_, read + read / 10);
            caption_ = caption;
            progress_->showProgress(caption_, scaled(maximum_));
        }
        progress_->setProgress(scaled(read));
    }

private:
    // The panel counts in int.
    static int scaled(std::uint64_t rows) { return static_cast<int>(std::min<std::uint64_t>(rows, INT32_MAX)); }

    ProgressSink* progress_;
    std::uint64_t maximum_;
    QString caption_ = ReadingCaption;
    std::array<std::uint64_t, 2> lastRows_{};
    std::array<QElapsedTimer, 2> sinceData_;
};

using BothDigests = std::array<std::shared_ptr<SideDigests>, 2>;

// Streams the rows of `from` (filtered by each side's where, if any) on both servers at once and
// pairs them.
BothDigests digestBoth(ServerPair& servers, const QString& tabela, const QString& from,
                       const std::array<QString, 2>& where, const ColumnPlan& plan,
                       ReadCounters& read, const WhileWaiting& whileWaiting)
{
    BothDigests digests = onBothServers<std::shared_ptr<SideDigests>>(
        servers,
        [&](ServerSide& side, Connection& db) {
            const std::size_t index = indexOf(side.side());
            const UtcSession utc(db, plan.zoneSwitch[index]);
            auto digested = std::make_shared<SideDigests>(
                digestRows(db, side.side(), tabela, from, where[index], plan, read.rows[index]));
            read.finished[index] = true;
            return digested;
        },
        whileWaiting);
    pairEqualRows(*digests[0], *digests[1]);
    return digests;
}

class DigestComparison : public ComparisonStrategy {
public:
    SnapshotRows buildSnapshots(ServerPair& servers, const QString& tabela, ComparisonDirection,
                                const WhileWaiting& whileWaiting, ProgressSink* progress) override
    {
        const SnapshotInputs inputs = prepareSnapshots(servers, tabela, whileWaiting);
        // Both tables are compared where they stand, with the run's filter; only the rows that
        // differ are copied into the snapshots.
        const QString table = Connection::quoteName(tabela);
        const std::array<Shape, 2> shapes = shapesOf(servers, table, whileWaiting);
        const ColumnPlan plan = planColumns(shapes, tabela, inputs.keyColumns);
        const std::array<QString, 2> where = filtersFor(servers, inputs.filters, plan, shapes);
        ReadCounters read;
        ReadGauge gauge(progress, progress ? estimatedRows(servers, tabela, whileWaiting) : 0);
        const BothDigests digests = digestBoth(servers, tabela, table, where, plan, read, [&] {
            if (whileWaiting)
                whileWaiting();
            gauge.show(read);
        });
        gauge.show(read);
        const auto rows = onBothServers<std::uint64_t>(
            servers,
            [&](ServerSide& side, Connection& db) {
                const std::size_t index = indexOf(side.side());
                const UtcSession utc(db, plan.zoneSwitch[index]);
                return createSnapshotOfDivergentRows(db, side.side(), tabela, inputs, where[index], *digests[index]);
            },
            whileWaiting);
        return {rows[0], rows[1]};
    }

    ComparisonResult compare(ServerPair& servers, const ComparisonRequest& request, ProgressSink& progress) override
    {
        const QString snapshot = Connection::quoteName(snapshotName(request.tabela));
        std::uint64_t counts[2] = {request.localRows.value_or(0), request.centralRows.value_or(0)};
        if (!request.localRows || !request.centralRows) {
            const auto counted = onBothServers<std::uint64_t>(servers, [&](ServerSide&, Connection& db) {
                return db.query(QStringLiteral("select count(*) from ") + snapshot).field(0, 0).copy()->toULongLong();
            });
            counts[0] = counted[0];
            counts[1] = counted[1];
        }
        const bool walkLocal = request.direction != ComparisonDirection::CentralToLocal;
        const int walkedRows = static_cast<int>(counts[walkLocal ? 0 : 1]);
        progress.showProgress(comparisonCaption(walkLocal), walkedRows);
        progress.setProgress(0);
        ReadCounters read;
        const ColumnPlan plan = planColumns(shapesOf(servers, snapshot, {}), request.tabela, request.keyColumns);
        const BothDigests digests = digestBoth(servers, request.tabela, snapshot, {}, plan, read, [&] {
            progress.setProgress(static_cast<int>(read.rows[walkLocal ? 0 : 1].load(std::memory_order_relaxed)));
        });
        progress.setProgress(walkedRows);

        ComparisonResult result;
        result.equalPairs = digests[0]->equalCount;
        auto grids = onBothServers<std::shared_ptr<ResultSet>>(servers, [&](ServerSide& side, Connection& db) {
            const std::size_t index = indexOf(side.side());
            {
                const UtcSession utc(db, plan.zoneSwitch[index]);
                removeEqualRows(db, request.tabela, *digests[index]);
            }
            // The grid shows TIMESTAMP values in the session's own zone again, FLOAT values exactly.
            return std::make_shared<ResultSet>(readExactly(db, snapshot));
        });
        if (request.direction == ComparisonDirection::Both) {
            // The second walk finds no equal pair left: it only shows its caption and count.
            const int remaining = grids[1]->rowCount();
            progress.showProgress(comparisonCaption(false), remaining);
            progress.setProgress(remaining);
        }
        progress.hideProgress();
        result.local = std::move(*grids[0]);
        result.central = std::move(*grids[1]);
        return result;
    }
};

}  // namespace

ComparisonDirection directionFromIndex(int index)
{
    switch (index) {
    case 0:
        return ComparisonDirection::LocalToCentral;
    case 1:
        return ComparisonDirection::CentralToLocal;
    default:
        return ComparisonDirection::Both;
    }
}

QString comparisonCaption(bool walkingLocal)
{
    return walkingLocal ? QStringLiteral("Comparando dados Local -> Central")
                        : QStringLiteral("Comparando dados Central -> Local");
}

QString snapshotSelectSql(const QString& tabela)
{
    return QStringLiteral("select * from ") + Connection::quoteName(snapshotName(tabela));
}

std::unique_ptr<ComparisonStrategy> makeDigestComparison() { return std::make_unique<DigestComparison>(); }
