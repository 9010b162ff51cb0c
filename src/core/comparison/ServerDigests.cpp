#include "ServerDigests.h"

#include "Connection.h"
#include "KeyBatches.h"
#include "ValueForms.h"

#include <xxhash.h>

#include <algorithm>

namespace comparison {

namespace {

// Numbers, dates and times are written in digits, signs, points, dashes, colons and blanks: never
// a zero byte, so the separator alone delimits them. Every other value is delimited by its length.
bool delimitsItself(const FieldInfo& field)
{
    switch (field.kind) {
    case FieldKind::Integer:
    case FieldKind::Decimal:
    case FieldKind::Float:
    case FieldKind::Date:
    case FieldKind::DateTime:
    case FieldKind::Time:
        return true;
    default:
        return false;
    }
}

// A column's value as bytes: a FLOAT through its double (the server writes FLOAT with six
// digits only), text in utf8mb4 (the bytes the program reads, whatever character set the column
// has on either server; no collation to reconcile), binary values as stored, the rest as written.
QString valueBytes(const FieldInfo& field, bool byLength)
{
    const QString name = Connection::quoteName(field.name);
    if (field.singlePrecision)
        return QStringLiteral("(%1 + 0e0)").arg(name);
    if (!byLength)
        return name;
    if (field.kind == FieldKind::Text)
        return QStringLiteral("cast(convert(%1 using utf8mb4) as binary)").arg(name);
    return QStringLiteral("cast(%1 as binary)").arg(name);
}

// The bytes of a whole row, one to one: the values, each followed by a zero byte (a NULL as no
// bytes), then the byte lengths of the values that need them, then which values are NULL. Plain
// concat, not concat_ws: a value the server cannot write (longer than its max_allowed_packet) is
// NULL without being NULL in the table, and must make the whole row NULL rather than vanish.
QString rowBytes(const SummarySource& source)
{
    QStringList values;
    QStringList lengths;
    QStringList nulls;
    for (std::size_t i = 0; i < source.fields.size(); ++i) {
        const QString value = valueBytes(source.fields[i], source.byLength[i]);
        const QString column = Connection::quoteName(source.fields[i].name);
        values << (source.nullable[i] ? QStringLiteral("if(isnull(%1), '', %2)").arg(column, value) : value);
        // The length of the very bytes written, whatever the column's type on this server.
        if (source.byLength[i])
            lengths << QStringLiteral("length(%1)").arg(value);
        if (source.nullable[i])
            nulls << QStringLiteral("isnull(%1)").arg(column);
    }
    QString bytes = QStringLiteral("concat(") + values.join(QStringLiteral(", 0x00, "));
    if (!lengths.isEmpty())
        bytes += QStringLiteral(", 0x00, concat_ws(',', ") + lengths.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!nulls.isEmpty())
        bytes += QStringLiteral(", 0x00, concat(") + nulls.join(QStringLiteral(", ")) + QLatin1Char(')');
    return bytes + QLatin1Char(')');
}

// A row's MD5. A row the server cannot write whole (longer than its max_allowed_packet) is NULL:
// it gets a digest of its own that matches nothing, so the program compares it itself rather
// than skip it.
QString rowDigest(const SummarySource& source)
{
    return QStringLiteral("unhex(coalesce(md5(") + rowBytes(source) + QStringLiteral("), md5(uuid())))");
}

// Only the same key needs the same hash on both servers: the bytes need not be one to one.
QString keyHash(const SummarySource& source)
{
    QStringList values;
    for (int position : source.keyPositions) {
        const auto column = static_cast<std::size_t>(position);
        values << valueBytes(source.fields[column], source.byLength[column]);
    }
    return QStringLiteral("crc32(concat_ws(0x00, ") + values.join(QStringLiteral(", ")) + QStringLiteral("))");
}

QString bucketOf(const SummarySource& source, int bits)
{
    return QStringLiteral("(%1 >> %2)").arg(keyHash(source)).arg(32 - bits);
}

// The where clauses that cover the given buckets, in statements of bounded size; one clause with
// the filter alone when the buckets are every row.
QStringList conditionsWithin(const SummarySource& source, const BucketSet& within)
{
    const QString filter = source.where.isEmpty() ? QStringLiteral("true") : QLatin1Char('(') + source.where + QLatin1Char(')');
    if (within.bits == 0)
        return {filter};
    QStringList conditions;
    const QString bucket = bucketOf(source, within.bits);
    const std::size_t perStatement = std::max<std::size_t>(within.perStatement, 1);
    for (std::size_t first = 0; first < within.buckets.size(); first += perStatement) {
        QStringList numbers;
        const std::size_t last = std::min(within.buckets.size(), first + perStatement);
        for (std::size_t i = first; i < last; ++i)
            numbers << QString::number(within.buckets[i]);
        conditions << filter + QStringLiteral(" and ") + bucket + QStringLiteral(" in (") +
                          numbers.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return conditions;
}

std::uint64_t unsignedAt(const ResultSet& rows, int row, int column)
{
    const FieldRef field = rows.field(row, column);
    return field.null ? 0 : QByteArray(field.data, static_cast<qsizetype>(field.size)).toULongLong();
}

// Whether a statement's concatenation may have been cut: its warning, or warnings the server did
// not keep. The statement does not say which bucket, so all of it goes down a level.
bool concatenationCut(const Connection::Warnings& warnings)
{
    constexpr unsigned CutByGroupConcat = 1260;  // ER_CUT_VALUE_GROUP_CONCAT
    return !warnings.complete || std::find(warnings.codes.begin(), warnings.codes.end(), CutByGroupConcat) != warnings.codes.end();
}

}  // namespace

std::array<SummarySource, 2> summarySources(const QString& from, const std::array<QString, 2>& where,
                                            const ColumnPlan& plan)
{
    std::array<SummarySource, 2> sources;
    for (std::size_t side = 0; side < 2; ++side)
        sources[side] = {from, where[side], plan.fields[side], plan.keyPositions, {}, {}};
    for (std::size_t column = 0; column < plan.fields[0].size(); ++column) {
        const FieldInfo& local = plan.fields[0][column];
        const FieldInfo& central = plan.fields[1][column];
        const bool byLength = !delimitsItself(local) || !delimitsItself(central);
        const bool nullable = !local.notNull || !central.notNull;
        for (SummarySource& source : sources) {
            source.byLength.push_back(byLength);
            source.nullable.push_back(nullable);
        }
    }
    return sources;
}

void prepareBucketReads(Connection& db)
{
    // Room for a bucket's concatenation: the largest value every server takes under every
    // sql_mode (MariaDB refuses more under a strict mode). A cut one is still caught by its warning.
    db.exec(QStringLiteral("set session group_concat_max_len = 1073741824"));
}

Buckets readBuckets(Connection& db, const SummarySource& source, int bits, const BucketSet& within)
{
    // A bucket's digest is the MD5 of its rows' MD5s in sorted order: the same set gives the same
    // digest whatever order each server reads its rows in.
    const QString select = QStringLiteral("select ") +
                           bucketOf(source, bits) + QStringLiteral(" as tmp_bucket, count(*), unhex(md5(group_concat(") +
                           rowDigest(source) + QStringLiteral(" order by 1 separator ''))) from ") + source.from +
                           QStringLiteral(" where ");
    Buckets buckets;
    for (const QString& condition : conditionsWithin(source, within)) {
        const ResultSet rows = db.query(select + condition + QStringLiteral(" group by tmp_bucket"));
        const bool cut = concatenationCut(db.lastWarnings());
        for (int row = 0; row < rows.rowCount(); ++row) {
            const FieldRef digest = rows.field(row, 2);
            buckets[static_cast<std::uint32_t>(unsignedAt(rows, row, 0))] = {
                unsignedAt(rows, row, 1), QByteArray(digest.data, static_cast<qsizetype>(digest.size)), cut};
        }
    }
    return buckets;
}

SideDigests readBucketRows(Connection& db, Side side, const QString& tabela, const SummarySource& source,
                           const BucketSet& within)
{
    Shape keyShape;
    for (int position : source.keyPositions)
        keyShape.push_back(source.fields[static_cast<std::size_t>(position)]);
    const QString select = QStringLiteral("select ") + rowDigest(source) + QStringLiteral(", ") +
                           exactSelectList(keyShape) + QStringLiteral(" from ") + source.from + QStringLiteral(" where ");
    SideDigests digests;
    bool first = true;
    std::vector<FieldRef> key(keyShape.size());
    std::string bytes;
    for (const QString& condition : conditionsWithin(source, within)) {
        const ResultSet rows = db.query(select + condition);
        if (first) {
            digests.keys = ResultSet(Shape(rows.fields().begin() + 1, rows.fields().end()));
            first = false;
        }
        const Shape& keyFields = digests.keys.fields();
        for (int row = 0; row < rows.rowCount(); ++row) {
            bytes.clear();
            for (std::size_t k = 0; k < key.size(); ++k) {
                key[k] = rows.field(row, static_cast<int>(k) + 1);
                if (key[k].null)
                    throw nullKeyError(tabela, side, keyFields[k].name);
                appendDigestField(CompareAs::Bytes, keyFields[k], key[k], bytes);
            }
            const FieldRef digest = rows.field(row, 0);
            bytes.append(digest.data, digest.size);
            digests.entries.push_back(
                {XXH3_128bits(bytes.data(), bytes.size()), static_cast<std::uint32_t>(digests.keys.rowCount())});
            digests.keys.appendRow(key.data());
        }
    }
    sortDigests(digests);
    return digests;
}

std::vector<std::uint32_t> differingBuckets(const Buckets& local, const Buckets& central)
{
    std::vector<std::uint32_t> differing;
    for (const auto& [bucket, digest] : local) {
        const auto other = central.find(bucket);
        if (other == central.end() || !(other->second == digest))
            differing.push_back(bucket);
    }
    for (const auto& [bucket, digest] : central)
        if (!local.contains(bucket))
            differing.push_back(bucket);
    std::sort(differing.begin(), differing.end());
    return differing;
}

int bitsFor(std::uint64_t rows, std::uint64_t rowsPerBucket)
{
    int bits = 0;
    while (bits < 32 && (rows >> bits) > rowsPerBucket)
        ++bits;
    return bits;
}

}  // namespace comparison
