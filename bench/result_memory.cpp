// Client memory per row of a query's rows, held (Connection::query -> ResultSet) and streamed
// (ResultStream), for the first N rows of a product-like table. Run by hand through bench/run-memory.
//
//   tessivar-bench-memory --host 127.0.0.8 --database bench --table produto --key produto_id
//                         --rows 100000,1000000
//
// The password comes from MYSQL_PWD, so it never shows in the process list. Every measurement
// runs in a child process of its own: what one leaves in the allocator cannot hide or inflate the
// next one's growth.

#include "BenchSupport.h"
#include "Connection.h"
#include "DbError.h"
#include "ResultSet.h"

#include <QString>
#include <QStringList>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench::grouped;
using bench::secondsSince;

// The table options default to bench.produto. The host, user and row counts have their own
// defaults, and parse overwrites any that the command line gives.
struct Options : bench::TableOptions {
    Options()
    {
        database = QStringLiteral("bench");
        table = QStringLiteral("produto");
    }
    QString host = QStringLiteral("127.0.0.8");
    QString user = QStringLiteral("root");
    // Each N is compared with the key column in selectSql rather than counted. So N rows are read
    // only where the keys run from 1 to N without gaps.
    std::vector<long> rows{100000, 1000000};
};

enum class Mode { Held, Streamed };

// What one child sends back through its pipe (plain bytes: both ends are this program).
struct Measurement {
    bool ok = false;
    // snprintf in measureOnce and runChild cuts longer messages to fit and always ends them with a
    // NUL.
    char error[600] = {};
    int columns = 0;
    std::uint64_t rows = 0;
    std::uint64_t dataBytes = 0;  // sum of the value lengths as sent, NULL counted as 0
    std::uint64_t nulls = 0;
    std::uint64_t digest = 0;     // over every value, NULLs marked, to check held == streamed
    std::uint64_t memoryBytes = 0;  // ResultSet::memoryBytes(), held only
    std::uint64_t headerBytes = 0;  // the arena's length headers, held only
    // This is taken after malloc_trim, so it counts only memory the ResultSet still holds.
    std::int64_t rssGrowth = 0;     // held: resident after the read minus before
    // It is relative to the resident size before the read, not to any earlier peak, which settle()
    // has reset.
    std::int64_t peakGrowth = 0;    // highest resident during the read minus before
    double seconds = 0;
};

// Resident and peak resident set of this process, in bytes.
struct Resident {
    std::int64_t now = 0;
    std::int64_t peak = 0;
};

// The helper reports kibibytes. They are scaled to bytes here so that growth compares directly
// with the byte counts.
Resident resident()
{
    const bench::ResidentKb kb = bench::residentKb();
    return {std::int64_t{kb.now} * 1024, std::int64_t{kb.peak} * 1024};
}

// Freed memory goes back to the system and the peak starts again from the current size, so the
// figures that follow belong to the read alone.
void settle()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// FNV-1a over a field: a marker (NULL or not), then its bytes.
struct Digest {
    std::uint64_t value = 1469598103934665603ULL;
    void add(unsigned char byte)
    {
        value ^= byte;
        value *= 1099511628211ULL;
    }
    void add(FieldRef field)
    {
        // The marker byte keeps a NULL apart from an empty value: neither has data bytes, but one
        // adds 0 first and the other 1.
        add(field.null ? 0 : 1);
        for (std::uint32_t i = 0; i < field.size; ++i)
            add(static_cast<unsigned char>(field.data[i]));
    }
};

// A held field's length header: (size + 1) as a base-128 varint, one byte for NULL.
std::uint64_t headerBytes(FieldRef field)
{
    if (field.null)
        return 1;
    // For example, a 5-byte value stores 6, under 0x80, so it takes one byte. A 200-byte value
    // stores 201 and takes two bytes, and a 16384-byte value stores 16385 and takes three.
    std::uint64_t bytes = 1;
    for (std::uint64_t value = std::uint64_t{field.size} + 1; value >= 0x80; value >>= 7)
        ++bytes;
    return bytes;
}

ConnectionParams params(const Options& options)
{
    return bench::connectionParams(options.host, options.port, options.user, options.database);
}

QString selectSql(const Options& options, long rows)
{
    // The two-string arg() fills %1 and %2, and the following arg() fills the lowest placeholder
    // left, which is %3.
    return QStringLiteral("select * from %1 where %2 <= %3")
        .arg(Connection::quoteName(options.table), Connection::quoteName(options.key))
        .arg(rows);
}

void measureHeld(Connection& connection, const QString& sql, Measurement& m)
{
    // settle() runs first, so the peak and the trimmed heap both start from the state just before
    // the query.
    settle();
    const Resident before = resident();
    const auto start = std::chrono::steady_clock::now();
    ResultSet result = connection.query(sql);
    m.seconds = secondsSince(start);
    // The peak is read before trimming. The trim afterwards makes the RSS growth count only the
    // pages the result still uses.
    const std::int64_t peak = resident().peak;
    malloc_trim(0);
    const Resident after = resident();

    m.rssGrowth = after.now - before.now;
    m.peakGrowth = peak - before.now;
    m.memoryBytes = result.memoryBytes();
    m.columns = result.fieldCount();
    m.rows = static_cast<std::uint64_t>(result.rowCount());
    Digest digest;
    // The walk over the fields runs after the time and all memory figures are taken, so its own
    // work enters none of them. Only the sums, the header bytes and the digest come from it.
    for (int row = 0; row < result.rowCount(); ++row)
        result.forEachField(row, [&](int, FieldRef field) {
            m.dataBytes += field.size;
            m.nulls += field.null ? 1 : 0;
            m.headerBytes += headerBytes(field);
            digest.add(field);
        });
    m.digest = digest.value;
}

void measureStreamed(Connection& connection, const QString& sql, Measurement& m)
{
    settle();
    const Resident before = resident();
    const auto start = std::chrono::steady_clock::now();
    Digest digest;
    // Starting from the size before the read keeps the sampled peak from ever being below that
    // size.
    std::int64_t sampledPeak = before.now;
    {
        ResultStream stream(connection, sql);
        const int columns = static_cast<int>(stream.fields().size());
        m.columns = columns;
        while (stream.next()) {
            // A look now and then, in case the kernel's peak is reset or kept loosely.
            if (++m.rows % 10000 == 0)
                sampledPeak = std::max(sampledPeak, resident().now);
            for (int column = 0; column < columns; ++column) {
                const FieldRef field = stream.field(column);
                m.dataBytes += field.size;
                m.nulls += field.null ? 1 : 0;
                digest.add(field);
            }
        }
    }
    m.seconds = secondsSince(start);
    // A streamed run records no RSS growth, memory bytes or header bytes; those fields stay 0.
    m.peakGrowth = std::max(resident().peak, sampledPeak) - before.now;
    m.digest = digest.value;
}

// One read of the first N rows, on a connection of its own; failures end up in m.error.
Measurement measureOnce(const Options& options, Mode mode, long rows)
{
    Measurement m;
    // The connection is opened inside the try, so a failed open also lands in m.error, with ok
    // still false.
    try {
        Connection connection;
        connection.open(params(options));
        const QString sql = selectSql(options, rows);
        if (mode == Mode::Held)
            measureHeld(connection, sql, m);
        else
            measureStreamed(connection, sql, m);
        m.ok = true;
    } catch (const std::exception& e) {
        std::snprintf(m.error, sizeof m.error, "%s", e.what());
    }
    return m;
}

void writeMeasurement(int fd, const Measurement& m)
{
    const char* at = reinterpret_cast<const char*>(&m);
    std::size_t left = sizeof m;
    // A short write carries on from where it stopped. An error or a zero-byte write ends the loop,
    // and the reader then sees an incomplete struct.
    while (left > 0) {
        const ssize_t written = write(fd, at, left);
        if (written <= 0)
            break;
        at += written;
        left -= static_cast<std::size_t>(written);
    }
}

// False when the writer ended before a whole Measurement came through.
bool readMeasurement(int fd, Measurement& m)
{
    char* at = reinterpret_cast<char*>(&m);
    std::size_t got = 0;
    while (got < sizeof m) {
        const ssize_t n = read(fd, at + got, sizeof m - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Anything short of a whole struct, including an empty pipe from a child that died, is
    // reported as incomplete.
    return got == sizeof m;
}

Measurement runChild(const Options& options, Mode mode, long rows)
{
    int fds[2];
    // Pipe and fork failures end the whole program, because no measurement could run without them.
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        // The child closes the read end and the parent closes the write end, so the parent's read
        // sees end of file once the child exits.
        close(fds[0]);
        writeMeasurement(fds[1], measureOnce(options, mode, rows));
        // _exit leaves at once, without running exit handlers or flushing the stdio buffers
        // inherited from the parent, so nothing is run or printed twice.
        _exit(0);
    }
    close(fds[1]);
    Measurement m;
    const bool complete = readMeasurement(fds[0], m);
    close(fds[0]);
    int status = 0;
    // The wait comes after the read, so the child is reaped and its status is known for the
    // message below.
    waitpid(pid, &status, 0);
    if (!complete) {
        // A partial read may have filled part of m, so m is reset before the error is written into
        // it.
        m = Measurement{};
        std::snprintf(m.error, sizeof m.error, "the measuring process ended without a result (status %d)", status);
    }
    return m;
}

// The same sum counted by the server: SUM(LENGTH(column)) of the value as text, NULL as 0.
std::uint64_t serverDataBytes(const Options& options, long rows)
{
    Connection connection;
    connection.open(params(options));
    // The columns come in table order from information_schema, for the connection's current
    // database.
    const ResultSet columns = connection.query(
        QStringLiteral("select column_name from information_schema.columns "
                       "where table_schema = database() and table_name = %1 order by ordinal_position")
            .arg(connection.quoteText(options.table)));
    QStringList lengths;
    for (int row = 0; row < columns.rowCount(); ++row) {
        const FieldRef name = columns.field(row, 0);
        // Each column adds one length term, with NULL as 0, to match dataBytes as the children
        // count it. For columns a and b the sum is coalesce(length(a), 0) + coalesce(length(b), 0)
        // over the same key range.
        lengths << QStringLiteral("coalesce(length(%1), 0)")
                       .arg(Connection::quoteName(QString::fromUtf8(name.data, static_cast<qsizetype>(name.size))));
    }
    const ResultSet sum = connection.query(QStringLiteral("select sum(%1) from %2 where %3 <= %4")
                                               .arg(lengths.join(QStringLiteral(" + ")),
                                                    Connection::quoteName(options.table),
                                                    Connection::quoteName(options.key))
                                               .arg(rows));
    return bench::fieldUnsigned(sum.field(0, 0));
}

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Every option takes a value, so a name given as the last argument is a usage error.
        if (i + 1 >= argc)
            return false;
        const QString value = QString::fromUtf8(argv[++i]);
        // The shared table options are tried first; only the others are handled here, and any
        // unknown name fails the parse.
        if (bench::setTableOption(options, arg, value))
            continue;
        if (arg == "--host")
            options.host = value;
        else if (arg == "--user")
            options.user = value;
        else if (arg == "--rows") {
            // A --rows list replaces the defaults instead of adding to them. A zero, negative or
            // non-numeric entry is rejected, and so is a list with no entries at all.
            options.rows.clear();
            for (const QString& n : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const long rows = n.toLong(&ok);
                if (!ok || rows <= 0)
                    return false;
                options.rows.push_back(rows);
            }
            if (options.rows.empty())
                return false;
        } else
            return false;
    }
    return true;
}

const char* const Arguments = "[--host H] [--port P] [--user U] [--database D] [--table T] [--key K] "
                              "[--rows N,N,...]\n(password from MYSQL_PWD)";

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return bench::usage(argv[0], Arguments);

    struct Row {
        long n;
        Measurement held, streamed;
        std::uint64_t serverBytes;
    };
    std::vector<Row> table;
    bool failed = false;
    // For each N, the held read and then the streamed read run, each in its own child, followed by
    // the server's sum. A failure is printed and the loop goes on, so every size is tried before
    // the program exits with 1.
    for (long n : options.rows) {
        Row row{n, runChild(options, Mode::Held, n), runChild(options, Mode::Streamed, n), 0};
        for (const Measurement* m : {&row.held, &row.streamed})
            if (!m->ok) {
                std::fprintf(stderr, "N = %ld: %s\n", n, m->error);
                failed = true;
            }
        try {
            row.serverBytes = serverDataBytes(options, n);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "N = %ld: server sum: %s\n", n, e.what());
            failed = true;
        }
        table.push_back(row);
    }
    // Tables are printed only when every measurement and every sum succeeded. table.front() always
    // exists, because parse never leaves the row list empty.
    if (failed)
        return 1;

    std::printf("\nTable %s.%s, %d columns; data = sum of the value lengths as sent (NULL = 0)\n\n",
                qPrintable(options.database), qPrintable(options.table), table.front().held.columns);
    std::printf("%11s %15s %9s %9s %17s %s\n", "rows", "data bytes", "B/row", "NULLs", "server SUM(LENGTH)",
                "held = streamed");
    for (const Row& r : table) {
        const double rows = static_cast<double>(r.streamed.rows);
        // The server column prints "same" when the server's sum equals the streamed data bytes,
        // and otherwise prints the server's number. held = streamed needs equal row counts, data
        // bytes and digests.
        std::printf("%11s %15s %9.1f %9s %17s %s\n", grouped(r.streamed.rows).c_str(),
                    grouped(r.streamed.dataBytes).c_str(), static_cast<double>(r.streamed.dataBytes) / rows,
                    grouped(r.streamed.nulls).c_str(),
                    r.serverBytes == r.streamed.dataBytes ? "same" : grouped(r.serverBytes).c_str(),
                    r.held.rows == r.streamed.rows && r.held.dataBytes == r.streamed.dataBytes &&
                            r.held.digest == r.streamed.digest
                        ? "yes"
                        : "NO");
    }

    std::printf("\nHeld in memory: Connection::query -> ResultSet\n\n");
    std::printf("%11s | %11s %7s %7s | %11s %7s %7s | %11s %7s | %7s\n", "rows", "memoryBytes", "B/row", "x data",
                "RSS growth", "B/row", "x data", "peak growth", "x data", "time s");
    for (const Row& r : table) {
        const double rows = static_cast<double>(r.held.rows);
        const double data = static_cast<double>(r.held.dataBytes);
        const double memory = static_cast<double>(r.held.memoryBytes);
        const double rss = static_cast<double>(r.held.rssGrowth);
        const double peak = static_cast<double>(r.held.peakGrowth);
        // Each "x data" column is a memory figure divided by the value bytes, so 1.00 would mean
        // memory equal to the data alone.
        std::printf("%11s | %7.1f MiB %7.1f %7.2f | %7.1f MiB %7.1f %7.2f | %7.1f MiB %7.2f | %7.2f\n",
                    grouped(r.held.rows).c_str(), mib(memory), memory / rows, memory / data, mib(rss), rss / rows,
                    rss / data, mib(peak), peak / data, r.held.seconds);
    }

    std::printf("\nHeld, where the bytes go (per row)\n\n");
    std::printf("%11s | %7s %15s %26s | %7s\n", "rows", "values", "length headers", "row index + unused blocks",
                "total");
    for (const Row& r : table) {
        const double rows = static_cast<double>(r.held.rows);
        // The rest is whatever the ResultSet holds beyond values and length headers. For example,
        // 80 MiB held with 50 MiB of values and 2 MiB of headers leaves 28 MiB.
        const double rest = static_cast<double>(r.held.memoryBytes) - static_cast<double>(r.held.dataBytes) -
                            static_cast<double>(r.held.headerBytes);
        std::printf("%11s | %7.1f %15.1f %26.1f | %7.1f\n", grouped(r.held.rows).c_str(),
                    static_cast<double>(r.held.dataBytes) / rows, static_cast<double>(r.held.headerBytes) / rows,
                    rest / rows, static_cast<double>(r.held.memoryBytes) / rows);
    }

    std::printf("\nStreamed: ResultStream, every field read\n\n");
    std::printf("%11s | %16s | %7s | %11s\n", "rows", "peak RSS growth", "time s", "rows/s");
    // Rows per second are taken over the whole streamed read, including the stream's opening and
    // teardown.
    for (const Row& r : table)
        std::printf("%11s | %12.1f KiB | %7.2f | %11s\n", grouped(r.streamed.rows).c_str(),
                    static_cast<double>(r.streamed.peakGrowth) / 1024.0, r.streamed.seconds,
                    grouped(static_cast<std::uint64_t>(static_cast<double>(r.streamed.rows) / r.streamed.seconds))
                        .c_str());
    std::printf("\n");
    return 0;
}
