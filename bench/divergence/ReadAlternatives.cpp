#include "ReadAlternatives.h"

#include "Connection.h"
#include "ResultSet.h"
#include "Servers.h"

#include <QStringList>

#include <atomic>

namespace bench::divergence {

namespace {

// Kept so the compiler cannot drop the loop that reads every byte.
std::atomic<std::uint64_t> touchedBytes{0};

// The columns the run compares (all but lojas_leram), quoted, and a NULL test for each.
struct ComparedColumns {
    QStringList names;
    QStringList nullTests;
};

ComparedColumns comparedColumns(Connection& db, const QString& table)
{
    ComparedColumns columns;
    const ResultSet shape = db.query(QStringLiteral("select * from ") + table + QStringLiteral(" limit 0"));
    for (const FieldInfo& field : shape.fields()) {
        if (field.name == QLatin1String("lojas_leram"))
            continue;
        columns.names << Connection::quoteName(field.name);
        columns.nullTests << QStringLiteral("isnull(%1)").arg(Connection::quoteName(field.name));
    }
    return columns;
}

// Streams the rows of sql, touching every byte of every field; returns how many rows came.
std::uint64_t streamEveryByte(Connection& db, const QString& sql)
{
    ResultStream stream(db, sql);
    const int count = static_cast<int>(stream.fields().size());
    std::uint64_t rows = 0, bytes = 0;
    while (stream.next()) {
        ++rows;
        for (int column = 0; column < count; ++column) {
            const FieldRef field = stream.field(column);
            for (std::uint32_t i = 0; i < field.size; ++i)
                bytes += static_cast<unsigned char>(field.data[i]);
        }
    }
    touchedBytes += bytes;
    return rows;
}

// Streams (key, hash) rows; returns how many carry a hash.
std::uint64_t streamHashes(Connection& db, const QString& sql)
{
    ResultStream stream(db, sql);
    std::uint64_t rows = 0;
    while (stream.next())
        rows += stream.field(1).size > 0 ? 1 : 0;
    return rows;
}

}  // namespace

ReadAlternatives readAlternatives(const Options& options, const QString& database)
{
    ReadAlternatives w;
    Connection connections[2];
    openBoth(connections, options, database);
    const QString table = Connection::quoteName(options.table);
    const ComparedColumns columns = comparedColumns(connections[0], table);
    const QString key = Connection::quoteName(options.key);
    const QString filter = QStringLiteral(" where %1 is not null").arg(key);
    // NULLs marked apart, since concat_ws skips them.
    const QString rowText = QStringLiteral("concat_ws(char(31), %1, concat(%2))")
                                .arg(columns.names.join(','), columns.nullTests.join(','));

    const QString raw = QStringLiteral("select ") + columns.names.join(',') + QStringLiteral(" from ") + table + filter;
    w.rawStream = onBoth(connections, "raw stream", [&](int, Connection& db) { return streamEveryByte(db, raw); });
    const QString hashes = QStringLiteral("select %1, unhex(md5(%2)) from %3%4").arg(key, rowText, table, filter);
    w.rowHashes = onBoth(connections, "row hashes", [&](int, Connection& db) { return streamHashes(db, hashes); });
    const QString sums = QStringLiteral("select %1 div 1000, count(*), bit_xor(crc32(%2)) from %3%4 group by 1")
                             .arg(key, rowText, table, filter);
    w.chunkSums = onBoth(connections, "chunk checksums",
                         [&](int, Connection& db) { return static_cast<std::uint64_t>(db.query(sums).rowCount()); });
    w.chunks = w.chunkSums.rows[0];
    return w;
}

}  // namespace bench::divergence
