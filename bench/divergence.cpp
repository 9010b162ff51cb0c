// Divergence run over a PRODUTO-like table on a local/central server pair, side by side with
// (a) both snapshot statements run by hand at the same time (the floor) and (c) pt-table-sync
// --print over the same pair. Run by hand through bench/run-divergence.
//
//   tessivar-bench-divergence --local 127.0.0.8 --central 127.0.0.9 --databases div_100000,div_1000000
//                             --option-file build-bench/bench-client.cnf [--repeats 3] [--pt-timeout 1200]
//
// Each database holds PRODUTO (the same rows on both servers but for the central copy's changes)
// and, on the central server, "gerado": every key the generator touched and how. Our own
// connections take the password from MYSQL_PWD; pt-table-sync reads the option file (F= in its
// DSN), so the password is never on a command line.
//
// Every engine run is a fresh process of this program (--engine-child), so its peak resident size
// belongs to that run alone.

#include "Comparison.h"
#include "Connection.h"
#include "DivergenceSession.h"
#include "FilterWhere.h"
#include "ResultSet.h"
#include "ServerSide.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    QString local = QStringLiteral("127.0.0.8");
    QString central = QStringLiteral("127.0.0.9");
    unsigned port = 3306;
    QStringList databases{QStringLiteral("div_100000"), QStringLiteral("div_1000000")};
    QString table = QStringLiteral("PRODUTO");
    QString key = QStringLiteral("produto_id");
    std::string optionFile;
    std::string outputDir = ".";
    int repeats = 3;
    int ptTimeoutSeconds = 1200;
    bool skipPt = false;
    // Child mode: one engine run over one database, results on standard output.
    bool engineChild = false;
    QString database;
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Wall-clock time in microseconds since the epoch: comparable with the servers' slow-log times.
std::int64_t epochMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ConnectionParams params(const Options& options, const QString& host, const QString& database)
{
    ConnectionParams p;
    p.host = host;
    p.port = options.port;
    p.user = QStringLiteral("root");
    if (const char* password = std::getenv("MYSQL_PWD"))
        p.password = QString::fromUtf8(password);
    p.database = database;
    p.connectTimeoutSeconds = 10;
    p.readTimeoutSeconds = 3600;
    return p;
}

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::atol(line.c_str() + length);
    return -1;
}

std::string text(FieldRef field) { return field.null ? std::string() : std::string(field.bytes()); }

std::string grouped(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// The generator's record: key -> kind ("apagada", "alterada", "inserida", "lojas").
struct Ledger {
    std::map<std::string, std::set<long long>> keys;
    std::uint64_t localRows = 0;
    std::uint64_t centralRows = 0;

    const std::set<long long>& of(const std::string& kind) const
    {
        static const std::set<long long> none;
        const auto at = keys.find(kind);
        return at == keys.end() ? none : at->second;
    }
    std::size_t count(const std::string& kind) const { return of(kind).size(); }
    std::set<long long> expectedLocal() const
    {
        std::set<long long> all = of("apagada");
        all.insert(of("alterada").begin(), of("alterada").end());
        return all;
    }
    std::set<long long> expectedCentral() const
    {
        std::set<long long> all = of("inserida");
        all.insert(of("alterada").begin(), of("alterada").end());
        return all;
    }
};

Ledger readLedger(const Options& options, const QString& database)
{
    Ledger ledger;
    Connection central;
    central.open(params(options, options.central, database));
    const ResultSet rows = central.query(QStringLiteral("select produto_id, tipo from gerado"));
    for (int row = 0; row < rows.rowCount(); ++row)
        ledger.keys[text(rows.field(row, 1))].insert(std::atoll(text(rows.field(row, 0)).c_str()));
    const QString count = QStringLiteral("select count(*) from ") + Connection::quoteName(options.table);
    ledger.centralRows = std::strtoull(text(central.query(count).field(0, 0)).c_str(), nullptr, 10);
    Connection local;
    local.open(params(options, options.local, database));
    ledger.localRows = std::strtoull(text(local.query(count).field(0, 0)).c_str(), nullptr, 10);
    return ledger;
}

// How a found key set differs from the expected one.
struct KeyCheck {
    std::size_t found = 0;
    std::size_t missing = 0;
    std::size_t extra = 0;
    bool exact() const { return missing == 0 && extra == 0; }
};

KeyCheck checkKeys(const std::set<long long>& found, const std::set<long long>& expected)
{
    KeyCheck check;
    check.found = found.size();
    for (long long key : expected)
        check.missing += found.count(key) ? 0 : 1;
    for (long long key : found)
        check.extra += expected.count(key) ? 0 : 1;
    return check;
}

// ---------------------------------------------------------------------------------------------
// (a) both snapshot statements by hand, each on its own connection, at the same time.

struct FloorRun {
    double wall = 0;
    double side[2] = {0, 0};
    std::uint64_t rows[2] = {0, 0};
};

// Runs work(side, connection) on both connections at once, one thread each; returns each side's
// seconds and the wall time for both.
template <class Work>
FloorRun onBoth(Connection (&connections)[2], const char* what, Work&& work)
{
    FloorRun run;
    std::string errors[2];
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            try {
                run.rows[i] = work(i, connections[i]);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
            run.side[i] = secondsSince(start);
        });
    for (std::thread& thread : threads)
        thread.join();
    run.wall = secondsSince(start);
    for (const std::string& error : errors)
        if (!error.empty())
            throw std::runtime_error(std::string(what) + ": " + error);
    return run;
}

void openBoth(Connection (&connections)[2], const Options& options, const QString& database)
{
    connections[0].open(params(options, options.local, database));
    connections[1].open(params(options, options.central, database));
}

FloorRun buildByHand(Connection (&connections)[2], const Options& options)
{
    const QString sql = QStringLiteral("create temporary table tmp_div_%1 (primary key(%2)) select %1.*,\"N\" as "
                                       "tmp_marcado, \"N\" as tmp_verificado from %1 where %2 is not null order by %2")
                            .arg(options.table, options.key);
    return onBoth(connections, "snapshot by hand", [&](int, Connection& db) { return db.exec(sql); });
}

FloorRun runFloor(const Options& options, const QString& database)
{
    Connection connections[2];
    openBoth(connections, options, database);
    return buildByHand(connections, options);
}

// Kept so the compiler cannot drop the loop that reads every byte.
std::atomic<std::uint64_t> touchedBytes{0};

// Other ways to walk the same full snapshots, each on both servers at once: what reading the rows
// costs without the digest, and what the servers' own hashing costs.
struct WalkAlternatives {
    FloorRun snapshots;
    FloorRun rawStream;      // every compared column to the client, each field touched, no digest
    FloorRun baseStream;     // the same from the table itself, with the run's filter, no snapshot
    FloorRun rowHashes;      // key and MD5 of the compared columns per row, computed by the server
    FloorRun chunkSums;      // one CRC32 checksum per 1,000 key values, computed by the server
    std::uint64_t chunks = 0;
};

WalkAlternatives walkAlternatives(const Options& options, const QString& database)
{
    WalkAlternatives w;
    Connection connections[2];
    openBoth(connections, options, database);
    w.snapshots = buildByHand(connections, options);
    const QString snapshot = Connection::quoteName(QStringLiteral("tmp_div_") + options.table);
    QStringList columns, nulls;
    const ResultSet shape = connections[0].query(QStringLiteral("select * from ") + snapshot + QStringLiteral(" limit 0"));
    for (const FieldInfo& field : shape.fields()) {
        if (field.name == QLatin1String("lojas_leram"))
            continue;
        columns << Connection::quoteName(field.name);
        nulls << QStringLiteral("isnull(%1)").arg(Connection::quoteName(field.name));
    }
    const QString key = Connection::quoteName(options.key);
    // NULLs marked apart, since concat_ws skips them.
    const QString rowText = QStringLiteral("concat_ws(char(31), %1, concat(%2))").arg(columns.join(','), nulls.join(','));

    const QString raw = QStringLiteral("select ") + columns.join(',') + QStringLiteral(" from ") + snapshot;
    const auto streamAll = [](Connection& db, const QString& sql) {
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
    };
    w.rawStream = onBoth(connections, "raw stream", [&](int, Connection& db) { return streamAll(db, raw); });
    // The table's own columns only: the snapshot's two marks are constants.
    QStringList tableColumns = columns;
    tableColumns.removeAll(QStringLiteral("`tmp_marcado`"));
    tableColumns.removeAll(QStringLiteral("`tmp_verificado`"));
    const QString base = QStringLiteral("select %1 from %2 where %3 is not null")
                             .arg(tableColumns.join(','), Connection::quoteName(options.table), key);
    w.baseStream = onBoth(connections, "base table stream", [&](int, Connection& db) { return streamAll(db, base); });
    const QString hashes = QStringLiteral("select %1, unhex(md5(%2)) from %3").arg(key, rowText, snapshot);
    w.rowHashes = onBoth(connections, "row hashes", [&](int, Connection& db) {
        ResultStream stream(db, hashes);
        std::uint64_t rows = 0;
        while (stream.next())
            rows += stream.field(1).size > 0 ? 1 : 0;
        return rows;
    });
    const QString sums = QStringLiteral("select %1 div 1000, count(*), bit_xor(crc32(%2)) from %3 group by 1")
                             .arg(key, rowText, snapshot);
    w.chunkSums = onBoth(connections, "chunk checksums",
                         [&](int, Connection& db) { return static_cast<std::uint64_t>(db.query(sums).rowCount()); });
    w.chunks = w.chunkSums.rows[0];
    return w;
}

// ---------------------------------------------------------------------------------------------
// (b) the engine, in a process of its own.

// CPU seconds used so far by this process (all threads) and by both server processes.
struct CpuSample {
    double client = 0, local = 0, central = 0;
    double busy = 0, iowait = 0, idle = 0;  // the whole machine, summed over its cores
};

// The machine's CPU seconds from the first line of /proc/stat: busy, waiting for I/O, idle.
void machineCpu(CpuSample& sample)
{
    std::ifstream file("/proc/stat");
    std::string cpu;
    double user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    file >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    sample.busy = (user + nice + system + irq + softirq + steal) / tick;
    sample.iowait = iowait / tick;
    sample.idle = idle / tick;
}

double processCpuSeconds(long pid)
{
    if (pid <= 0)
        return 0;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(file, stat);
    // Fields after the command name in parentheses; utime and stime are the 14th and 15th.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14)
            ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct ServerPids {
    long local = 0, central = 0;
};

CpuSample cpuSample(const ServerPids& pids)
{
    CpuSample sample;
    sample.client = processCpuSeconds(getpid());
    sample.local = processCpuSeconds(pids.local);
    sample.central = processCpuSeconds(pids.central);
    machineCpu(sample);
    return sample;
}

// The server's process id from its pid file, when the server runs on this machine.
long serverPid(Connection& db)
{
    const std::string path = text(db.query(QStringLiteral("select @@pid_file")).field(0, 0));
    std::ifstream file(path);
    long pid = 0;
    file >> pid;
    return pid;
}

// Times what the progress panel would be told: the walk starts at ShowProgress, its last
// SetProgress comes right after both sides' digests are in, HideProgress after the removal and
// the grid reads.
class TimedProgress : public ProgressSink {
public:
    explicit TimedProgress(const ServerPids& pids) : pids_(pids) {}
    std::int64_t shown = 0, lastSet = 0, hidden = 0;
    CpuSample cpuShown, cpuLastSet, cpuHidden;
    int maximum = 0;

    void ShowProgress(const QString&, int max) override
    {
        if (shown == 0) {
            shown = epochMicros();
            cpuShown = cpuSample(pids_);
        }
        maximum = max;
    }
    void StepProgress() override {}
    void SetProgress(int) override
    {
        lastSet = epochMicros();
        cpuLastSet = cpuSample(pids_);
    }
    void HideProgress() override
    {
        hidden = epochMicros();
        cpuHidden = cpuSample(pids_);
    }

private:
    ServerPids pids_;
};

void printCpu(const char* name, const CpuSample& sample)
{
    std::printf("cpu_%s %.3f %.3f %.3f %.3f %.3f %.3f\n", name, sample.client, sample.local, sample.central,
                sample.busy, sample.iowait, sample.idle);
}

std::set<long long> gridKeys(const Query& rows, const QString& key)
{
    std::set<long long> keys;
    const int column = rows.fieldIndex(key);
    if (column < 0)
        throw std::runtime_error("the grid rows have no column " + key.toStdString());
    for (int row = 0; row < rows.recordCount(); ++row)
        keys.insert(std::atoll(text(rows.rows().field(row, column)).c_str()));
    return keys;
}

// Prints "name value" lines for the parent.
int engineChild(const Options& options)
{
    int argc = 1;
    char name[] = "tessivar-bench-divergence";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    try {
        ServerPair servers;
        servers.local.DB.open(params(options, options.local, options.database));
        servers.central.DB.open(params(options, options.central, options.database));
        // What the filter and table-selection windows leave on the local connection: every row
        // whose key is not null, one table.
        servers.local.Exec(QStringLiteral(
            "create temporary table tmp_filtros(tabela varchar(50),campo varchar(50),conectivo varchar(50), "
            "comparativo varchar(50), valor1 varchar(50),valor2 varchar(50), marcado varchar(1) DEFAULT \"N\", "
            "tipo varchar(50))"));
        servers.local.Exec(QStringLiteral("insert into tmp_filtros(tabela,campo,conectivo,comparativo,valor1,marcado) "
                                          "values(%1,%2,\"AND\",%3,\"x\",\"S\")")
                               .arg(servers.local.DB.quoteText(options.table), servers.local.DB.quoteText(options.key),
                                    servers.local.DB.quoteText(IsNotNullCaption)));
        servers.local.Exec(QStringLiteral("create temporary table tmp_tabelas(tabela varchar(50), pkey varchar(50))"));
        servers.local.Exec(
            QStringLiteral("insert into tmp_tabelas(tabela) values(%1)").arg(servers.local.DB.quoteText(options.table)));

        std::printf("thread_local %lu\nthread_central %lu\n", servers.local.DB.threadId(),
                    servers.central.DB.threadId());
        const ServerPids pids{serverPid(servers.local.DB), serverPid(servers.central.DB)};
        const long rssStart = statusKb("VmRSS:");
        DivergenceSession session(servers);
        TimedProgress progress(pids);

        const CpuSample cpuBegin = cpuSample(pids);
        const std::int64_t begin = epochMicros();
        const auto start = Clock::now();
        session.OpenTableList();
        session.BuildAllSnapshots({});
        const double snapshots = secondsSince(start);
        const std::int64_t snapshotsDone = epochMicros();
        const CpuSample cpuSnapshots = cpuSample(pids);
        session.CompareCurrentTable(progress);
        const double total = secondsSince(start);
        const std::int64_t end = epochMicros();
        const long hwm = statusKb("VmHWM:");
        const long rssEnd = statusKb("VmRSS:");
        const CpuSample cpuEnd = cpuSample(pids);
        printCpu("begin", cpuBegin);
        printCpu("snapshots", cpuSnapshots);
        printCpu("show", progress.cpuShown);
        printCpu("digests", progress.cpuLastSet);
        printCpu("hide", progress.cpuHidden);
        printCpu("end", cpuEnd);

        std::printf("total %.6f\nsnapshots %.6f\ncompare %.6f\n", total, snapshots, total - snapshots);
        std::printf("t_begin %lld\nt_snapshots %lld\nt_show %lld\nt_digests %lld\nt_hide %lld\nt_end %lld\n",
                    static_cast<long long>(begin), static_cast<long long>(snapshotsDone),
                    static_cast<long long>(progress.shown), static_cast<long long>(progress.lastSet),
                    static_cast<long long>(progress.hidden), static_cast<long long>(end));
        std::printf("rss_start_kb %ld\nhwm_kb %ld\nrss_end_kb %ld\n", rssStart, hwm, rssEnd);
        std::printf("shown_table %s\n", qPrintable(session.shownTable()));

        // Exactness, after the measurement.
        const Ledger ledger = readLedger(options, options.database);
        const KeyCheck local = checkKeys(gridKeys(servers.local.QRows, options.key), ledger.expectedLocal());
        const KeyCheck central = checkKeys(gridKeys(servers.central.QRows, options.key), ledger.expectedCentral());
        std::printf("local_rows %zu\nlocal_missing %zu\nlocal_extra %zu\n", local.found, local.missing, local.extra);
        std::printf("central_rows %zu\ncentral_missing %zu\ncentral_extra %zu\n", central.found, central.missing,
                    central.extra);
        std::printf("ok 1\n");
    } catch (const std::exception& e) {
        std::string message = e.what();
        std::replace(message.begin(), message.end(), '\n', ' ');
        std::printf("error %s\n", message.c_str());
    }
    std::fflush(stdout);
    return 0;
}

using Fields = std::map<std::string, std::string>;

// Starts a program with an argument list (no shell); its output goes to the given files or pipe.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(failed));
    return pid;
}

Fields runEngine(const Options& options, const QString& database)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // The path of this program, for its child run.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        throw std::runtime_error("cannot find this program's path");
    self[length] = '\0';
    const std::vector<std::string> args{self,           "--engine-child",
                                  "--local",        options.local.toStdString(),
                                  "--central",      options.central.toStdString(),
                                  "--port",         std::to_string(options.port),
                                  "--table",        options.table.toStdString(),
                                  "--key",          options.key.toStdString(),
                                  "--database",     database.toStdString()};
    const pid_t pid = spawn(args, fds[1], -1);
    close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Fields fields;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            fields[line.substr(0, space)] = line.substr(space + 1);
    }
    if (fields.count("error"))
        throw std::runtime_error("engine run: " + fields["error"]);
    if (!fields.count("ok"))
        throw std::runtime_error("engine run ended without a result (status " + std::to_string(status) + ")");
    return fields;
}

double number(const Fields& fields, const std::string& name)
{
    const auto at = fields.find(name);
    return at == fields.end() ? 0 : std::strtod(at->second.c_str(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Phase profile: one more engine run with every statement of both servers in their slow logs.

struct LoggedStatement {
    double start = 0;     // epoch seconds
    double seconds = 0;
    std::string head;     // the first characters of the statement
    std::uint64_t length = 0;
};

class SlowLog {
public:
    SlowLog(const Options& options, const QString& host) : connection_()
    {
        connection_.open(params(options, host, QString()));
        const ResultSet saved = connection_.query(
            QStringLiteral("select @@global.slow_query_log, @@global.long_query_time, @@global.log_output"));
        enabled_ = QString::fromStdString(text(saved.field(0, 0)));
        longQueryTime_ = QString::fromStdString(text(saved.field(0, 1)));
        output_ = QString::fromStdString(text(saved.field(0, 2)));
        connection_.exec(QStringLiteral("set global slow_query_log = 0"));
        connection_.exec(QStringLiteral("truncate table mysql.slow_log"));
        // Sessions opened from now on log every statement.
        connection_.exec(QStringLiteral("set global log_output = 'TABLE', global long_query_time = 0"));
        connection_.exec(QStringLiteral("set global slow_query_log = 1"));
    }
    ~SlowLog()
    {
        try {
            stop();
        } catch (const std::exception&) {
        }
    }
    void stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        connection_.exec(QStringLiteral("set global slow_query_log = 0"));
        connection_.exec(QStringLiteral("set global long_query_time = %1, global log_output = %2")
                             .arg(longQueryTime_, connection_.quoteText(output_)));
        connection_.exec(QStringLiteral("set global slow_query_log = %1").arg(enabled_));
    }
    std::vector<LoggedStatement> statements(unsigned long threadId)
    {
        stop();
        const ResultSet rows = connection_.query(
            QStringLiteral("select unix_timestamp(start_time), time_to_sec(query_time), left(sql_text, 120), "
                           "length(sql_text) from mysql.slow_log where thread_id = %1 order by start_time")
                .arg(threadId));
        std::vector<LoggedStatement> list;
        for (int row = 0; row < rows.rowCount(); ++row)
            list.push_back({std::atof(text(rows.field(row, 0)).c_str()), std::atof(text(rows.field(row, 1)).c_str()),
                            text(rows.field(row, 2)), std::strtoull(text(rows.field(row, 3)).c_str(), nullptr, 10)});
        connection_.exec(QStringLiteral("truncate table mysql.slow_log"));
        return list;
    }

private:
    Connection connection_;
    QString enabled_, longQueryTime_, output_;
    bool stopped_ = false;
};

bool startsWith(const std::string& text, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// One side's statements sorted into the phases of a run.
struct SidePhases {
    double create = 0;            // the snapshot statement
    double stream = 0;            // the digest walk's select (the client reads as the server sends)
    double streamEnd = 0;         // epoch seconds
    int removalStatements = 0;
    std::uint64_t removalBytes = 0;
    double removal = 0;           // deletes, or the rebuild: create like, inserts, drop, rename
    double removalStart = 0, removalEnd = 0;
    double grid = 0;              // "select * from tmp_div_..." for the grid
    double gridEnd = 0;
    double other = 0;             // drop, describe, filters, shapes, session set-up
    int otherStatements = 0;
};

SidePhases sortPhases(const std::vector<LoggedStatement>& statements, const QString& table)
{
    const std::string snapshot = "tmp_div_" + table.toStdString();
    SidePhases phases;
    for (const LoggedStatement& s : statements) {
        const double end = s.start + s.seconds;
        const std::string& q = s.head;
        if (startsWith(q, "create temporary table `tmp_div_")) {
            phases.create += s.seconds;
        } else if (startsWith(q, "select `")) {
            phases.stream += s.seconds;
            phases.streamEnd = std::max(phases.streamEnd, end);
        } else if (startsWith(q, "delete from `tmp_div_") || startsWith(q, "insert into `tmp_dvn_") ||
                   startsWith(q, "create temporary table `tmp_dvn_") || startsWith(q, "drop temporary table if exists `tmp_dvn_") ||
                   startsWith(q, "drop temporary table `tmp_div_") || startsWith(q, "alter table `tmp_dvn_")) {
            if (phases.removalStatements++ == 0)
                phases.removalStart = s.start;
            phases.removal += s.seconds;
            phases.removalBytes += s.length;
            phases.removalEnd = std::max(phases.removalEnd, end);
        } else if (q == "select * from `" + snapshot + "`") {
            phases.grid += s.seconds;
            phases.gridEnd = std::max(phases.gridEnd, end);
        } else {
            phases.other += s.seconds;
            ++phases.otherStatements;
        }
    }
    return phases;
}

struct Profile {
    Fields engine;
    SidePhases side[2];
};

Profile profileRun(const Options& options, const QString& database)
{
    SlowLog logs[2] = {SlowLog(options, options.local), SlowLog(options, options.central)};
    Profile profile;
    profile.engine = runEngine(options, database);
    const unsigned long threads[2] = {std::strtoul(profile.engine["thread_local"].c_str(), nullptr, 10),
                                      std::strtoul(profile.engine["thread_central"].c_str(), nullptr, 10)};
    for (int i = 0; i < 2; ++i)
        profile.side[i] = sortPhases(logs[i].statements(threads[i]), options.table);
    return profile;
}

// ---------------------------------------------------------------------------------------------
// (c) pt-table-sync --print.

struct PeerRun {
    bool ran = false;
    bool timedOut = false;
    int exitStatus = -1;
    double seconds = 0;
    std::map<std::string, std::set<long long>> keys;  // statement kind -> keys
    std::map<std::string, std::size_t> statements;    // statement kind -> count
    std::string summary;                               // its --verbose line
    std::string error;
    std::string outputPath;
};

// The key of a printed statement: "WHERE `key`='N'" for UPDATE and DELETE, the first value for
// INSERT and REPLACE (the key is the table's first column).
long long statementKey(const std::string& line, const std::string& key)
{
    const std::string where = "WHERE `" + key + "`='";
    std::size_t at = line.find(where);
    if (at != std::string::npos)
        return std::atoll(line.c_str() + at + where.size());
    at = line.find("VALUES ('");
    if (at != std::string::npos)
        return std::atoll(line.c_str() + at + 9);
    return -1;
}

PeerRun runPeer(const Options& options, const QString& database)
{
    PeerRun run;
    run.outputPath = options.outputDir + "/pt-table-sync-" + database.toStdString() + ".out";
    const std::string errorPath = options.outputDir + "/pt-table-sync-" + database.toStdString() + ".err";
    const int out = open(run.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0)
        throw std::runtime_error("cannot write " + run.outputPath);
    // The server keeps table names in lower case (lower_case_table_names=1) and pt-table-sync
    // looks them up as written.
    const std::string table = options.table.toLower().toStdString();
    const std::string common = ",P=" + std::to_string(options.port) + ",F=" + options.optionFile +
                               ",D=" + database.toStdString() + ",t=" + table;
    // The central copy is the source; the statements would make the local one match it.
    const std::vector<std::string> args{"pt-table-sync",   "--print",
                                        "--verbose",       "--no-version-check",
                                        "--ignore-columns", "lojas_leram",
                                        "h=" + options.central.toStdString() + common,
                                        "h=" + options.local.toStdString()};
    const auto start = Clock::now();
    const pid_t pid = spawn(args, out, err);
    close(out);
    close(err);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (secondsSince(start) > options.ptTimeoutSeconds) {
            run.timedOut = true;
            kill(pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.seconds = secondsSince(start);
    run.ran = true;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    std::ifstream printed(run.outputPath);
    for (std::string line; std::getline(printed, line);) {
        for (const char* kind : {"DELETE", "REPLACE", "INSERT", "UPDATE"})
            if (line.rfind(kind, 0) == 0) {
                ++run.statements[kind];
                run.keys[kind].insert(statementKey(line, options.key.toStdString()));
            }
        // "#     30       0     30     40 Chunk     ..." under the DELETE REPLACE INSERT UPDATE header.
        if (line.rfind("# ", 0) == 0 && line.find("Syncing") == std::string::npos &&
            line.find("DELETE REPLACE") == std::string::npos)
            run.summary = line.substr(2);
    }
    std::ifstream errors(errorPath);
    std::string line;
    while (std::getline(errors, line))
        if (!line.empty())
            run.error += (run.error.empty() ? "" : " | ") + line;
    // Exit 2 means "differences found", the expected outcome here.
    if (!run.timedOut && run.exitStatus != 0 && run.exitStatus != 2 && run.error.empty())
        run.error = "exit status " + std::to_string(run.exitStatus);
    return run;
}

// ---------------------------------------------------------------------------------------------

struct Series {
    std::vector<double> values;
    double median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        if (v.empty())
            return 0;
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
    std::string text() const
    {
        char buffer[64];
        if (values.size() > 1)
            std::snprintf(buffer, sizeof buffer, "%.2f (%.2f-%.2f)", median(), min(), max());
        else
            std::snprintf(buffer, sizeof buffer, "%.2f", median());
        return buffer;
    }
};

struct SizeResult {
    QString database;
    Ledger ledger;
    Series floor, floorLocal, floorCentral;
    Series engine, engineSnapshots, engineCompare;
    Series peakMiB, startMiB;
    std::vector<Fields> engineRuns;
    Profile profile;
    WalkAlternatives walks;
    PeerRun peer;
    std::uint64_t snapshotRows[2] = {0, 0};
    double othersShare = 0;  // of the machine's CPU, used by other processes during (a) and (b)
    double iowaitShare = 0;
};

double loadAverage()
{
    std::ifstream file("/proc/loadavg");
    double one = 0;
    file >> one;
    return one;
}

SizeResult measure(const Options& options, const QString& database)
{
    SizeResult r;
    r.database = database;
    r.ledger = readLedger(options, database);
    std::fprintf(stderr, "%s: local %s rows, central %s rows; warming up\n", qPrintable(database),
                 grouped(r.ledger.localRows).c_str(), grouped(r.ledger.centralRows).c_str());
    runFloor(options, database);
    // What else ran on the machine meanwhile: its busy CPU time less ours (this process, the
    // engine runs, both servers).
    ServerPids pids;
    {
        Connection local, central;
        local.open(params(options, options.local, database));
        central.open(params(options, options.central, database));
        pids = {serverPid(local), serverPid(central)};
    }
    const auto ours = [&] {
        rusage self {}, children {};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        CpuSample sample = cpuSample(pids);
        return sample.local + sample.central + seconds(self.ru_utime) + seconds(self.ru_stime) +
               seconds(children.ru_utime) + seconds(children.ru_stime);
    };
    const CpuSample machineBefore = cpuSample(pids);
    const double oursBefore = ours();
    const auto timedStart = Clock::now();
    for (int i = 0; i < options.repeats; ++i) {
        const FloorRun floor = runFloor(options, database);
        r.floor.values.push_back(floor.wall);
        r.floorLocal.values.push_back(floor.side[0]);
        r.floorCentral.values.push_back(floor.side[1]);
        r.snapshotRows[0] = floor.rows[0];
        r.snapshotRows[1] = floor.rows[1];
        const Fields engine = runEngine(options, database);
        r.engineRuns.push_back(engine);
        r.engine.values.push_back(number(engine, "total"));
        r.engineSnapshots.values.push_back(number(engine, "snapshots"));
        r.engineCompare.values.push_back(number(engine, "compare"));
        r.peakMiB.values.push_back(number(engine, "hwm_kb") / 1024.0);
        r.startMiB.values.push_back(number(engine, "rss_start_kb") / 1024.0);
        std::fprintf(stderr, "%s: run %d: (a) %.2f s, (b) %.2f s (snapshots %.2f + compare %.2f), peak %.1f MiB\n",
                     qPrintable(database), i + 1, floor.wall, number(engine, "total"), number(engine, "snapshots"),
                     number(engine, "compare"), number(engine, "hwm_kb") / 1024.0);
    }
    {
        const double wall = secondsSince(timedStart);
        const CpuSample machineAfter = cpuSample(pids);
        const double others = (machineAfter.busy - machineBefore.busy) - (ours() - oursBefore);
        r.othersShare = std::max(0.0, others) / (wall * static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN)));
        r.iowaitShare = (machineAfter.iowait - machineBefore.iowait) /
                        (wall * static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN)));
    }
    std::fprintf(stderr, "%s: profiled engine run\n", qPrintable(database));
    r.profile = profileRun(options, database);
    r.engineRuns.push_back(r.profile.engine);
    std::fprintf(stderr, "%s: other ways to walk the snapshots\n", qPrintable(database));
    r.walks = walkAlternatives(options, database);
    if (!options.skipPt) {
        std::fprintf(stderr, "%s: pt-table-sync --print (time-out %d s)\n", qPrintable(database),
                     options.ptTimeoutSeconds);
        r.peer = runPeer(options, database);
        std::fprintf(stderr, "%s: pt-table-sync %.1f s, exit %d%s\n", qPrintable(database), r.peer.seconds,
                     r.peer.exitStatus, r.peer.timedOut ? ", timed out" : "");
    }
    return r;
}

std::string ratio(double a, double b)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", b > 0 ? a / b : 0.0);
    return buffer;
}

void printRow(const char* caption, const std::vector<std::string>& cells, const char* target = "")
{
    std::printf("%-40s", caption);
    for (const std::string& cell : cells)
        std::printf(" | %-24s", cell.c_str());
    std::printf(" | %s\n", target);
}

std::string format(const char* pattern, double a, double b = 0, double c = 0)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

void report(const Options& options, const std::vector<SizeResult>& results, double loadBefore)
{
    std::vector<std::string> cells;
    std::printf("\nDivergence run over %s: local %s, central %s; times in seconds, wall clock;\n"
                "median (min-max) of %d runs for (a) and (b); load average %.2f before, %.2f after\n\n",
                qPrintable(options.table), qPrintable(options.local), qPrintable(options.central), options.repeats,
                loadBefore, loadAverage());
    const auto row = [&](const char* caption, auto cell, const char* target = "") {
        std::vector<std::string> line;
        for (const SizeResult& r : results)
            line.push_back(cell(r));
        printRow(caption, line, target);
    };
    row("rows (local / central)", [](const SizeResult& r) {
        return grouped(r.ledger.localRows) + " / " + grouped(r.ledger.centralRows);
    }, "target");
    std::printf("%s\n", std::string(40 + 27 * results.size() + 12, '-').c_str());
    row("(a) both snapshot statements by hand", [](const SizeResult& r) { return r.floor.text(); }, "floor");
    row("    local / central alone", [](const SizeResult& r) {
        return format("%.2f / %.2f", r.floorLocal.median(), r.floorCentral.median());
    });
    row("(b) engine: snapshots + compare", [](const SizeResult& r) { return r.engine.text(); });
    row("    BuildAllSnapshots", [](const SizeResult& r) { return r.engineSnapshots.text(); });
    row("    CompareCurrentTable", [](const SizeResult& r) { return r.engineCompare.text(); });
    row("(c) pt-table-sync --print", [](const SizeResult& r) {
        if (!r.peer.ran)
            return std::string("not run");
        return format("%.2f", r.peer.seconds) + (r.peer.timedOut ? " TIMED OUT" : "");
    });
    row("(b) / (a), medians", [](const SizeResult& r) { return ratio(r.engine.median(), r.floor.median()); },
        "<= 1.50");
    row("(b) / (a), run by run", [](const SizeResult& r) {
        Series pairs;
        for (std::size_t i = 0; i < r.floor.values.size() && i < r.engine.values.size(); ++i)
            pairs.values.push_back(r.engine.values[i] / r.floor.values[i]);
        return pairs.text();
    });
    row("(b) / (c)", [](const SizeResult& r) {
        return r.peer.ran ? ratio(r.engine.median(), r.peer.seconds) : std::string("-");
    }, "<= 0.33");
    row("peak RSS of (b), VmHWM, MiB", [](const SizeResult& r) {
        return format("%.1f (%.1f-%.1f)", r.peakMiB.median(), r.peakMiB.min(), r.peakMiB.max());
    }, "<= 150");
    row("    of which before the run", [](const SizeResult& r) { return format("%.1f", r.startMiB.median()); });
    row("machine during (a)+(b): others' CPU", [](const SizeResult& r) {
        return format("%.0f %%", 100 * r.othersShare) + format(", I/O wait %.0f %%", 100 * r.iowaitShare);
    });
    std::printf("%s\n", std::string(40 + 27 * results.size() + 12, '-').c_str());
    row("generated: deleted/updated/inserted", [](const SizeResult& r) {
        return std::to_string(r.ledger.count("apagada")) + " / " + std::to_string(r.ledger.count("alterada")) + " / " +
               std::to_string(r.ledger.count("inserida"));
    });
    row("generated: lojas_leram only", [](const SizeResult& r) { return std::to_string(r.ledger.count("lojas")); });
    row("expected divergent local / central", [](const SizeResult& r) {
        return std::to_string(r.ledger.expectedLocal().size()) + " / " + std::to_string(r.ledger.expectedCentral().size());
    });
    row("(b) grid rows local / central", [](const SizeResult& r) {
        std::string text;
        for (const Fields& f : r.engineRuns) {
            const std::string run = f.at("local_rows") + "/" + f.at("central_rows");
            if (text.find(run) == std::string::npos)
                text += (text.empty() ? "" : ", ") + run;
        }
        return text;
    });
    row("(b) same keys as generated (every run)", [](const SizeResult& r) {
        std::size_t wrong = 0;
        for (const Fields& f : r.engineRuns)
            for (const char* name : {"local_missing", "local_extra", "central_missing", "central_extra"})
                wrong += std::strtoull(f.at(name).c_str(), nullptr, 10);
        return wrong == 0 ? std::string("yes") : "NO: " + std::to_string(wrong) + " keys off";
    }, "exact");
    row("(c) DELETE / UPDATE+REPLACE / INSERT", [](const SizeResult& r) {
        if (!r.peer.ran)
            return std::string("-");
        const auto n = [&](const char* kind) {
            const auto at = r.peer.statements.find(kind);
            return at == r.peer.statements.end() ? std::size_t{0} : at->second;
        };
        return std::to_string(n("DELETE")) + " / " + std::to_string(n("UPDATE") + n("REPLACE")) + " / " +
               std::to_string(n("INSERT"));
    });
    row("(c) as local / central rows", [](const SizeResult& r) {
        if (!r.peer.ran)
            return std::string("-");
        const auto n = [&](const char* kind) {
            const auto at = r.peer.statements.find(kind);
            return at == r.peer.statements.end() ? std::size_t{0} : at->second;
        };
        return std::to_string(n("DELETE") + n("UPDATE") + n("REPLACE")) + " / " +
               std::to_string(n("INSERT") + n("UPDATE") + n("REPLACE"));
    });
    row("(c) same keys as generated", [](const SizeResult& r) {
        if (!r.peer.ran || r.peer.timedOut)
            return std::string("-");
        const auto keys = [&](std::initializer_list<const char*> kinds) {
            std::set<long long> all;
            for (const char* kind : kinds)
                if (const auto at = r.peer.keys.find(kind); at != r.peer.keys.end())
                    all.insert(at->second.begin(), at->second.end());
            return all;
        };
        const bool exact = keys({"DELETE"}) == r.ledger.of("apagada") &&
                           keys({"UPDATE", "REPLACE"}) == r.ledger.of("alterada") &&
                           keys({"INSERT"}) == r.ledger.of("inserida");
        return std::string(exact ? "yes" : "NO");
    }, "exact");

    for (const SizeResult& r : results) {
        const Fields& f = r.profile.engine;
        const double begin = number(f, "t_begin") / 1e6;
        const double snapshotsDone = number(f, "t_snapshots") / 1e6;
        const double show = number(f, "t_show") / 1e6;
        const double digests = number(f, "t_digests") / 1e6;
        const double hide = number(f, "t_hide") / 1e6;
        const double end = number(f, "t_end") / 1e6;
        const SidePhases& l = r.profile.side[0];
        const SidePhases& c = r.profile.side[1];
        const double streamEnd = std::max(l.streamEnd, c.streamEnd);
        const double removalStart = std::min(l.removalStart > 0 ? l.removalStart : hide,
                                             c.removalStart > 0 ? c.removalStart : hide);
        const auto cpu = [&](const char* name) {
            CpuSample sample;
            std::istringstream values(f.count(std::string("cpu_") + name) ? f.at(std::string("cpu_") + name) : "");
            values >> sample.client >> sample.local >> sample.central >> sample.busy >> sample.iowait >> sample.idle;
            return sample;
        };
        const CpuSample cpuPoints[] = {cpu("begin"), cpu("snapshots"), cpu("show"), cpu("digests"), cpu("hide"),
                                       cpu("end")};
        // CPU seconds between two of the points above: client, local and central processes, then
        // the rest of the machine: other processes' CPU, I/O wait and idle time (all cores together).
        const auto cpuBetween = [&](int from, int to) {
            const CpuSample& a = cpuPoints[from];
            const CpuSample& b = cpuPoints[to];
            const double ours = (b.client - a.client) + (b.local - a.local) + (b.central - a.central);
            return format("%6.2f %6.2f %6.2f", b.client - a.client, b.local - a.local, b.central - a.central) + " |" +
                   format("%6.2f %6.2f %6.2f", std::max(0.0, b.busy - a.busy - ours), b.iowait - a.iowait,
                          b.idle - a.idle);
        };
        const double gridEnd = std::max(l.gridEnd, c.gridEnd);
        const double removalEnd = std::max(l.removalEnd, c.removalEnd);
        std::printf("\nPhases of one more engine run, %s rows, total %.2f s, peak RSS %.1f MiB: wall time on the "
                    "client,\nstatement time in each server's slow log, CPU seconds of the client and both server "
                    "processes\n\n",
                    grouped(r.ledger.localRows).c_str(), number(f, "total"), number(f, "hwm_kb") / 1024.0);
        std::printf("  %-50s %7s | %15s | %20s | %20s\n", "", "", "statement time", "process CPU seconds",
                    "machine CPU seconds");
        std::printf("  %-50s %7s | %7s %7s | %6s %6s %6s | %6s %6s %6s\n", "", "wall", "local", "central", "client",
                    "local", "central", "others", "iowait", "idle");
        const auto line = [](const char* caption, double wall, const std::string& servers, const std::string& cpus) {
            std::printf("  %-50s %7.3f | %15s | %s\n", caption, wall, servers.c_str(), cpus.c_str());
        };
        const auto both = [](double a, double b) { return format("%7.3f %7.3f", a, b); };
        line("BuildAllSnapshots (snapshot statement)", snapshotsDone - begin, both(l.create, c.create),
             cpuBetween(0, 1));
        line("compare: shapes, key columns, until the walk", show - snapshotsDone, "", "");
        line("walk: stream, canonical values, digest", digests - show, both(l.stream, c.stream), cpuBetween(2, 3));
        line("  of which after the last row (sort, hand-over)", digests - streamEnd, "", "");
        line("pairing, until the first removal statement", removalStart - digests, "", "");
        line("removal of the equal pairs", removalEnd - removalStart, both(l.removal, c.removal), "");
        std::printf("  %-50s %7s | %7d %7d |\n", "  statements", "", l.removalStatements, c.removalStatements);
        std::printf("  %-50s %7s | %7s %7s |\n", "  statement bytes", "", grouped(l.removalBytes).c_str(),
                    grouped(c.removalBytes).c_str());
        line("grid reads (select * from the snapshot)", gridEnd - removalEnd, both(l.grid, c.grid), "");
        line("pairing + removal + grid reads", hide - digests, "", cpuBetween(3, 4));
        line("after the grid reads until the rows are shown", end - gridEnd, "", cpuBetween(4, 5));
        line("other statements (drop, describe, filters, shapes)", 0, both(l.other, c.other), "");

        const WalkAlternatives& w = r.walks;
        std::printf("\n  Walking the same full snapshots other ways, both servers at once (snapshots built by hand "
                    "first: %.2f s)\n\n",
                    w.snapshots.wall);
        std::printf("  %-50s %7s | %7s %7s\n", "", "wall", "local", "central");
        std::printf("  %-50s %7.3f |\n", "the engine's walk (above)", digests - show);
        std::printf("  %-50s %7.3f | %7.3f %7.3f\n", "every compared column streamed, no digest", w.rawStream.wall,
                    w.rawStream.side[0], w.rawStream.side[1]);
        std::printf("  %-50s %7.3f | %7.3f %7.3f\n", "the same from the table itself, filtered",
                    w.baseStream.wall, w.baseStream.side[0], w.baseStream.side[1]);
        std::printf("  %-50s %7.3f | %7.3f %7.3f\n", "key + MD5 per row, hashed by the servers", w.rowHashes.wall,
                    w.rowHashes.side[0], w.rowHashes.side[1]);
        std::printf("  %-50s %7.3f | %7.3f %7.3f\n",
                    format("CRC32 per 1,000 key values, by the servers (%.0f)", static_cast<double>(w.chunks)).c_str(),
                    w.chunkSums.wall, w.chunkSums.side[0], w.chunkSums.side[1]);
    }
    for (const SizeResult& r : results) {
        if (!r.peer.ran)
            continue;
        std::printf("\npt-table-sync, %s rows: %.2f s, exit status %d%s; its summary: %s\n  statements in %s\n",
                    grouped(r.ledger.localRows).c_str(), r.peer.seconds, r.peer.exitStatus,
                    r.peer.timedOut ? " (timed out, killed)" : "", r.peer.summary.c_str(), r.peer.outputPath.c_str());
        if (!r.peer.error.empty())
            std::printf("  its error output: %s\n", r.peer.error.c_str());
    }
    std::printf("\n");
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--engine-child") {
            options.engineChild = true;
            continue;
        }
        if (arg == "--no-pt") {
            options.skipPt = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const QString value = QString::fromUtf8(argv[++i]);
        if (arg == "--local")
            options.local = value;
        else if (arg == "--central")
            options.central = value;
        else if (arg == "--port")
            options.port = value.toUInt();
        else if (arg == "--databases")
            options.databases = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg == "--database")
            options.database = value;
        else if (arg == "--table")
            options.table = value;
        else if (arg == "--key")
            options.key = value;
        else if (arg == "--option-file")
            options.optionFile = value.toStdString();
        else if (arg == "--output-dir")
            options.outputDir = value.toStdString();
        else if (arg == "--repeats")
            options.repeats = std::max(1, value.toInt());
        else if (arg == "--pt-timeout")
            options.ptTimeoutSeconds = std::max(1, value.toInt());
        else
            return false;
    }
    return options.engineChild ? !options.database.isEmpty() : (options.skipPt || !options.optionFile.empty());
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s --option-file F [--local H] [--central H] [--port P] [--databases D,D]\n"
                     "          [--table T] [--key K] [--repeats R] [--pt-timeout SECONDS] [--output-dir DIR] "
                     "[--no-pt]\n(password from MYSQL_PWD; the option file is for pt-table-sync)\n",
                     argv[0]);
        return 2;
    }
    if (options.engineChild)
        return engineChild(options);

    const double loadBefore = loadAverage();
    std::vector<SizeResult> results;
    try {
        for (const QString& database : options.databases)
            results.push_back(measure(options, database));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "run-divergence: %s\n", e.what());
        return 1;
    }
    report(options, results, loadBefore);
    return 0;
}
