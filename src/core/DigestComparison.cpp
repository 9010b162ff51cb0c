#include "Comparison.h"

#include "BothServers.h"
#include "Snapshots.h"
#include "ValueForms.h"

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

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

QString serverName(Side side) { return side == Side::Local ? QStringLiteral("local") : QStringLiteral("central"); }


// The columns both sides read, in the same order, and how each pair compares.
struct ColumnPlan {
    QStringList names;
    std::vector<CompareAs> compareAs;
    std::vector<int> keyPositions;
    bool anyTimestamp = false;
};

int findColumn(const std::vector<FieldInfo>& fields, const QString& name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Every column of a walked side but "lojas_leram" must exist on the other side.
void requireColumns(const std::vector<FieldInfo>& walked, const std::vector<FieldInfo>& other, Side otherSide,
                    const QString& tabela)
{
    for (const FieldInfo& field : walked)
        if (field.name != MarkerColumn && findColumn(other, field.name) < 0)
            fail(QStringLiteral("A coluna %1 da tabela %2 não existe no servidor %3")
                     .arg(field.name, tabela, serverName(otherSide)));
}

ColumnPlan planColumns(const std::vector<FieldInfo>& local, const std::vector<FieldInfo>& central,
                       const QString& tabela, const QStringList& keyColumns, ComparisonDirection direction)
{
    const bool walkLocal = direction != ComparisonDirection::CentralToLocal;
    const bool walkCentral = direction != ComparisonDirection::LocalToCentral;
    if (walkLocal)
        requireColumns(local, central, Side::Central, tabela);
    if (walkCentral)
        requireColumns(central, local, Side::Local, tabela);

    ColumnPlan plan;
    const std::vector<FieldInfo>& walked = walkLocal ? local : central;
    for (const FieldInfo& field : walked) {
        if (field.name == MarkerColumn)
            continue;
        const FieldInfo& localField = local[static_cast<std::size_t>(findColumn(local, field.name))];
        const FieldInfo& centralField = central[static_cast<std::size_t>(findColumn(central, field.name))];
        plan.names << field.name;
        plan.compareAs.push_back(compareAsFor(localField.kind, centralField.kind));
        plan.anyTimestamp = plan.anyTimestamp || localField.zoneDependent || centralField.zoneDependent;
    }
    for (const QString& key : keyColumns) {
        const auto at = std::find_if(plan.names.begin(), plan.names.end(),
                                     [&](const QString& name) { return name.compare(key, Qt::CaseInsensitive) == 0; });
        if (at == plan.names.end())
            fail(QStringLiteral("A coluna %1 da chave da tabela %2 não pode ser comparada").arg(key, tabela));
        plan.keyPositions.push_back(static_cast<int>(at - plan.names.begin()));
    }
    return plan;
}

// One side's rows reduced to their keys and digests.
struct SideDigests {
    struct Entry {
        XXH128_hash_t digest;
        std::uint32_t row;
    };
    std::vector<Entry> entries;  // sorted by digest
    ResultSet keys;              // the key values of every row, by row
    std::vector<bool> equal;     // per row: paired with an equal row of the other side
    std::uint64_t equalCount = 0;
};

bool digestLess(const SideDigests::Entry& a, const SideDigests::Entry& b)
{
    return a.digest.high64 != b.digest.high64 ? a.digest.high64 < b.digest.high64 : a.digest.low64 < b.digest.low64;
}

QString selectList(const ColumnPlan& plan)
{
    QStringList quoted;
    for (const QString& name : plan.names)
        quoted << Connection::quoteName(name);
    return quoted.join(QLatin1Char(','));
}

QString keyText(const ResultSet& keys, int row)
{
    QStringList parts;
    keys.forEachField(row, [&](int column, FieldRef ref) {
        parts << keys.fields()[static_cast<std::size_t>(column)].name + QStringLiteral(" = ") +
                     (ref.null ? QStringLiteral("NULL") : QString::fromUtf8(ref.data, static_cast<qsizetype>(ref.size)));
    });
    return parts.join(QStringLiteral(", "));
}

// Runs on the side's worker: one streamed pass over the rows of a table or snapshot.
SideDigests digestRows(Connection& db, Side side, const QString& tabela, const QString& from, const QString& where,
                       const ColumnPlan& plan, std::atomic<std::uint64_t>& rowsRead)
{
    QString sql = QStringLiteral("select ") + selectList(plan) + QStringLiteral(" from ") + from;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where;
    SideDigests digests;
    ResultStream stream(db, sql);
    std::vector<FieldInfo> keyFields;
    for (int position : plan.keyPositions)
        keyFields.push_back(stream.fields()[static_cast<std::size_t>(position)]);
    digests.keys = ResultSet(std::move(keyFields));

    const int columns = static_cast<int>(plan.names.size());
    std::vector<FieldRef> keyRefs(plan.keyPositions.size());
    std::string canonical;
    std::uint32_t row = 0;
    while (stream.next()) {
        canonical.clear();
        for (int column = 0; column < columns; ++column) {
            const FieldRef value = stream.field(column);
            if (value.null) {
                canonical += '\0';
                continue;
            }
            canonical += '\1';
            const std::size_t start = canonical.size();
            if (!appendCanonical(plan.compareAs[static_cast<std::size_t>(column)], value.bytes(), canonical)) {
                for (std::size_t k = 0; k < plan.keyPositions.size(); ++k)
                    keyRefs[k] = stream.field(plan.keyPositions[k]);
                ResultSet one(digests.keys.fields());
                one.appendRow(keyRefs.data());
                fail(QStringLiteral("O valor \"%1\" da coluna %2 da tabela %3 no servidor %4 (%5) não pode ser "
                                    "comparado com o do outro servidor")
                         .arg(QString::fromUtf8(value.data, static_cast<qsizetype>(value.size)),
                              plan.names[column], tabela, serverName(side), keyText(one, 0)));
            }
            // The length closes each value, so no two rows of different values give the same bytes.
            const auto length = static_cast<std::uint32_t>(canonical.size() - start);
            canonical.append(reinterpret_cast<const char*>(&length), sizeof length);
        }
        digests.entries.push_back({XXH3_128bits(canonical.data(), canonical.size()), row});
        for (std::size_t k = 0; k < plan.keyPositions.size(); ++k)
            keyRefs[k] = stream.field(plan.keyPositions[k]);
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

// The side's snapshot built from its divergent rows only, with the run's filter applied again.
std::uint64_t createSnapshotOfDivergentRows(Connection& db, const QString& tabela, const SnapshotInputs& inputs,
                                            const SideDigests& digests)
{
    const QStringList batches = keyBatches(db, digests.keys, digests.equal, false);
    const QString filtered = QStringLiteral("(") + inputs.where + QStringLiteral(") and ");
    std::uint64_t rows = db.exec(CreateSnapshotSql(
        tabela, inputs.keyColumns,
        filtered + (batches.isEmpty() ? QStringLiteral("false") : QLatin1Char('(') + batches.first() + QLatin1Char(')'))));
    const QString table = Connection::quoteName(tabela);
    for (qsizetype i = 1; i < batches.size(); ++i)
        rows += db.exec(QStringLiteral("insert into ") + Connection::quoteName(SnapshotName(tabela)) +
                        QStringLiteral(" select ") + table + QStringLiteral(".*,\"N\",\"N\" from ") + table +
                        QStringLiteral(" where ") + filtered + QLatin1Char('(') + batches[i] + QLatin1Char(')'));
    return rows;
}

// Leaves only the divergent rows in the side's snapshot: the equal ones are deleted when they are
// few, otherwise the snapshot is rebuilt from the divergent ones.
void removeEqualRows(Connection& db, const QString& tabela, const SideDigests& digests)
{
    if (digests.equalCount == 0)
        return;
    const QString snapshot = Connection::quoteName(SnapshotName(tabela));
    const auto rows = static_cast<std::uint64_t>(digests.keys.rowCount());
    if (digests.equalCount <= rows - digests.equalCount) {
        forKeyBatches(db, digests.keys, digests.equal, true, [&](const QString& condition) {
            db.exec(QStringLiteral("delete from ") + snapshot + QStringLiteral(" where ") + condition);
        });
        return;
    }
    const QString rebuilt = Connection::quoteName(QStringLiteral("tmp_dvn_") + tabela);
    db.exec(QStringLiteral("drop temporary table if exists ") + rebuilt);
    db.exec(QStringLiteral("create temporary table ") + rebuilt + QStringLiteral(" like ") + snapshot);
    for (const QString& condition : keyBatches(db, digests.keys, digests.equal, false))
        db.exec(QStringLiteral("insert into ") + rebuilt + QStringLiteral(" select * from ") + snapshot +
                QStringLiteral(" where ") + condition);
    db.exec(QStringLiteral("drop temporary table ") + snapshot);
    db.exec(QStringLiteral("alter table ") + rebuilt + QStringLiteral(" rename to ") + snapshot);
}

// TIMESTAMP values read in one zone on both servers compare by instant.
class UtcSession {
public:
    UtcSession(Connection& db, bool needed) : db_(db), needed_(needed)
    {
        if (needed_)
            db_.exec(QStringLiteral("set @tessivar_time_zone = @@session.time_zone, time_zone = '+00:00'"));
    }
    ~UtcSession()
    {
        if (!needed_)
            return;
        try {
            db_.exec(QStringLiteral("set time_zone = @tessivar_time_zone"));
        } catch (const DbError&) {
            // A stopped walk leaves the connection refusing statements; the zone only matters
            // for TIMESTAMP display, and the next comparison sets it again.
        }
    }

private:
    Connection& db_;
    bool needed_;
};

using BothDigests = std::array<std::shared_ptr<SideDigests>, 2>;

// Streams the rows of `from` (filtered by where, if any) on both servers at once and pairs them.
BothDigests digestBoth(ServerPair& servers, const QString& tabela, const QString& from, const QString& where,
                       const QStringList& keyColumns, ComparisonDirection direction,
                       std::array<std::atomic<std::uint64_t>, 2>& read, const WhileWaiting& whileWaiting)
{
    const auto shapes = OnBothServers<std::vector<FieldInfo>>(
        servers,
        [&](ServerSide&, Connection& db) {
            return db.query(QStringLiteral("select * from ") + from + QStringLiteral(" limit 0")).fields();
        },
        whileWaiting);
    const ColumnPlan plan = planColumns(shapes[0], shapes[1], tabela, keyColumns, direction);
    BothDigests digests = OnBothServers<std::shared_ptr<SideDigests>>(
        servers,
        [&](ServerSide& side, Connection& db) {
            const UtcSession utc(db, plan.anyTimestamp);
            const std::size_t index = side.side() == Side::Local ? 0 : 1;
            return std::make_shared<SideDigests>(digestRows(db, side.side(), tabela, from, where, plan, read[index]));
        },
        whileWaiting);
    pairEqualRows(*digests[0], *digests[1]);
    return digests;
}

class DigestComparison : public ComparisonStrategy {
public:
    SnapshotRows buildSnapshots(ServerPair& servers, const QString& tabela, ComparisonDirection direction,
                                const WhileWaiting& whileWaiting) override
    {
        const SnapshotInputs inputs = PrepareSnapshots(servers, tabela, whileWaiting);
        // Both tables are compared where they stand, with the run's filter; only the rows that
        // differ are copied into the snapshots.
        std::array<std::atomic<std::uint64_t>, 2> read{};
        const BothDigests digests = digestBoth(servers, tabela, Connection::quoteName(tabela), inputs.where,
                                               inputs.keyColumns, direction, read, whileWaiting);
        const auto rows = OnBothServers<std::uint64_t>(
            servers,
            [&](ServerSide& side, Connection& db) {
                return createSnapshotOfDivergentRows(db, tabela, inputs, *digests[side.side() == Side::Local ? 0 : 1]);
            },
            whileWaiting);
        return {rows[0], rows[1]};
    }

    ComparisonResult compare(ServerPair& servers, const ComparisonRequest& request, ProgressSink& progress) override
    {
        const QString snapshot = Connection::quoteName(SnapshotName(request.tabela));
        std::uint64_t counts[2] = {request.localRows.value_or(0), request.centralRows.value_or(0)};
        if (!request.localRows || !request.centralRows) {
            const auto counted = OnBothServers<std::uint64_t>(servers, [&](ServerSide&, Connection& db) {
                return db.query(QStringLiteral("select count(*) from ") + snapshot).field(0, 0).copy()->toULongLong();
            });
            counts[0] = counted[0];
            counts[1] = counted[1];
        }
        const bool walkLocal = request.direction != ComparisonDirection::CentralToLocal;
        const int walkedRows = static_cast<int>(counts[walkLocal ? 0 : 1]);
        progress.ShowProgress(comparisonCaption(walkLocal), walkedRows);
        progress.SetProgress(0);
        std::array<std::atomic<std::uint64_t>, 2> read{};
        const BothDigests digests =
            digestBoth(servers, request.tabela, snapshot, {}, request.keyColumns, request.direction, read, [&] {
                progress.SetProgress(static_cast<int>(read[walkLocal ? 0 : 1].load(std::memory_order_relaxed)));
            });
        progress.SetProgress(walkedRows);

        ComparisonResult result;
        result.equalPairs = digests[0]->equalCount;
        auto grids = OnBothServers<std::shared_ptr<ResultSet>>(servers, [&](ServerSide& side, Connection& db) {
            removeEqualRows(db, request.tabela, *digests[side.side() == Side::Local ? 0 : 1]);
            return std::make_shared<ResultSet>(db.query(SnapshotSelectSql(request.tabela)));
        });
        if (request.direction == ComparisonDirection::Both) {
            // The second walk finds no equal pair left: it only shows its caption and count.
            const int remaining = grids[1]->rowCount();
            progress.ShowProgress(comparisonCaption(false), remaining);
            progress.SetProgress(remaining);
        }
        progress.HideProgress();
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

QString SnapshotSelectSql(const QString& tabela)
{
    return QStringLiteral("select * from ") + Connection::quoteName(SnapshotName(tabela));
}

std::unique_ptr<ComparisonStrategy> makeDigestComparison() { return std::make_unique<DigestComparison>(); }
