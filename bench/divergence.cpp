// Divergence run over a PRODUTO-like table on a local/central server pair, side by side with
// (a) both snapshot statements run by hand at the same time (the floor) and (c) pt-table-sync
// --print over the same pair; then the update command over every divergent row. Run by hand
// through bench/run-divergence.
//
//   tessivar-bench-divergence --local 127.0.0.8 --central 127.0.0.9 --databases div_100000,div_1000000
//                             --option-file build-bench/bench-client.cnf [--repeats 3] [--pt-timeout 1200]
//
// Each database holds PRODUTO (the same rows on both servers but for the central copy's changes)
// and, on the central server, "gerado": every key the generator touched and how. Our own
// connections take the password from MYSQL_PWD; pt-table-sync reads the option file (F= in its
// DSN), so the password is never on a command line.
//
// Every engine run is a fresh process of this program (--engine-child, with --profile for CPU
// samples through the run or --apply for the update command afterwards), so its peak resident
// size belongs to that run alone.

#include "BenchSupport.h"
#include "Comparison.h"
#include "Connection.h"
#include "DivergenceSession.h"
#include "WorkTables.h"
#include "FilterWhere.h"
#include "LojasLeram.h"
#include "MarkedRows.h"
#include "Marking.h"
#include "ResultSet.h"
#include "ServerSide.h"
#include "Utils.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using bench::applyAnsweringNo;
using bench::ApplyRun;
using bench::applySettings;
using bench::BothSides;
using bench::checkKeys;
using bench::chooseWholeTable;
using bench::fieldString;
using bench::fieldUnsigned;
using bench::format;
using bench::gridKeys;
using bench::grouped;
using bench::KeyCheck;
using bench::Ledger;
using bench::loggedUpdates;
using bench::markEveryRow;
using bench::oneLine;
using bench::rowsCarrying;
using bench::secondsSince;
using Clock = std::chrono::steady_clock;

// database is the engine child's one database; the parent runs over databases.
struct Options : bench::TableOptions {
    Options() { table = QStringLiteral("PRODUTO"); }
    QString local = QStringLiteral("127.0.0.8");
    QString central = QStringLiteral("127.0.0.9");
    QStringList databases{QStringLiteral("div_100000"), QStringLiteral("div_1000000")};
    std::string optionFile;
    std::string outputDir = ".";
    int repeats = 3;
    int ptTimeoutSeconds = 1200;
    bool skipPt = false;
    // Child mode: one engine run over one database, results on standard output.
    bool engineChild = false;
    bool profileChild = false;  // with CPU samples through the run
    bool applyChild = false;    // then the update command over every divergent row
};

// Wall-clock time in microseconds since the epoch: comparable with the servers' slow-log times.
std::int64_t epochMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ConnectionParams params(const Options& options, const QString& host, const QString& database)
{
    ConnectionParams p = bench::connectionParams(host, options.port, QStringLiteral("root"), database);
    p.readTimeoutSeconds = 3600;
    return p;
}

Ledger readLedger(const Options& options, const QString& database)
{
    Connection local, central;
    local.open(params(options, options.local, database));
    central.open(params(options, options.central, database));
    return bench::readLedger(local, central, options.table);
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

// Other ways to read both full tables with the run's filter, each on both servers at once: what
// reading the rows costs without the client's digest, and what the servers' own hashing costs.
struct ReadAlternatives {
    FloorRun rawStream;      // every compared column to the client, each field touched, no digest
    FloorRun rowHashes;      // key and MD5 of the compared columns per row, computed by the server
    FloorRun chunkSums;      // one CRC32 checksum per 1,000 key values, computed by the server
    std::uint64_t chunks = 0;
};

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

// ---------------------------------------------------------------------------------------------
// (b) the engine, in a process of its own.

// CPU seconds used so far by the client, by both server processes and by the whole machine.
struct CpuSample {
    double client = 0, local = 0, central = 0;
    double busy = 0, iowait = 0, idle = 0;  // the whole machine, summed over its cores
    double sampler = 0;                     // the profile's own sampling thread (inside the client)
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
    const std::string path = fieldString(db.query(QStringLiteral("select @@pid_file")).field(0, 0));
    std::ifstream file(path);
    long pid = 0;
    file >> pid;
    return pid;
}

double clockSeconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A CPU sample stamped with the wall clock, so that the CPU of any stretch of the run can be read
// afterwards between the stretch's bounds, whatever the bounds turn out to be.
struct CpuPoint {
    double at = 0;  // epoch seconds
    CpuSample cpu;
};

// Samples every 10 ms, the kernel's tick for the servers' and the machine's counts; the client's
// own count is exact and leaves this thread out.
class CpuSampler {
public:
    explicit CpuSampler(const ServerPids& pids) : pids_(pids), thread_([this] { loop(); }) {}
    ~CpuSampler() { stop(); }
    CpuSampler(const CpuSampler&) = delete;
    CpuSampler& operator=(const CpuSampler&) = delete;

    const std::vector<CpuPoint>& stop()
    {
        if (thread_.joinable()) {
            done_ = true;
            thread_.join();
        }
        return points_;
    }

private:
    void loop()
    {
        for (;;) {
            const bool last = done_.load();
            CpuPoint point;
            point.cpu.local = processCpuSeconds(pids_.local);
            point.cpu.central = processCpuSeconds(pids_.central);
            machineCpu(point.cpu);
            point.cpu.sampler = clockSeconds(CLOCK_THREAD_CPUTIME_ID);
            point.cpu.client = clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - point.cpu.sampler;
            point.at = static_cast<double>(epochMicros()) / 1e6;
            points_.push_back(point);
            if (last)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    ServerPids pids_;
    std::vector<CpuPoint> points_;
    std::atomic<bool> done_{false};
    std::thread thread_;  // last: starts once the rest is ready
};

// Times what the progress panel would be told: showProgress once the comparison has the table's
// key, its last setProgress right after both sides' digests are paired, hideProgress after the
// grid reads.
class TimedProgress : public ProgressSink {
public:
    std::int64_t shown = 0, lastSet = 0, hidden = 0;

    void showProgress(const QString&, int) override
    {
        if (shown == 0)
            shown = epochMicros();
    }
    void stepProgress() override {}
    void setProgress(int) override { lastSet = epochMicros(); }
    void hideProgress() override { hidden = epochMicros(); }
};

// Runs one statement 1,000 times in ten batches of 100; the median of the batches' means.
template <class Statement>
double medianBatchMean(Statement&& statement)
{
    constexpr int Batches = 10, PerBatch = 100;
    std::vector<double> means;
    for (int batch = 0; batch < Batches; ++batch) {
        const auto start = Clock::now();
        for (int i = 0; i < PerBatch; ++i)
            statement();
        means.push_back(secondsSince(start) / PerBatch);
    }
    std::sort(means.begin(), means.end());
    return (means[Batches / 2 - 1] + means[Batches / 2]) / 2;
}

// One round trip on a connection the update statements go through: 1,000 statements in ten
// batches, the median batch's mean, so that a stray burst elsewhere does not set it.
double roundTripSeconds(Connection& db)
{
    return medianBatchMean([&db] { db.exec(QStringLiteral("do 1")); });
}

// What the statement log alone costs per line: it is opened, written, flushed and closed before
// each statement is sent.
double statementLogLineSeconds(const QTemporaryDir& folder, const Options& options, const QString& code)
{
    constexpr int Lines = 1000;
    StatementLog probe(folder.filePath(QStringLiteral("probe.txt")));
    const QString statement = QStringLiteral("update %1 set lojas_leram = \"%2\" where %3 = 1999998")
                                  .arg(Connection::quoteName(options.table), code, Connection::quoteName(options.key));
    const auto start = Clock::now();
    for (int i = 0; i < Lines; ++i)
        probe.append(statement);
    return secondsSince(start) / Lines;
}

// One autocommit update of one row by its key, on a scratch table: what each rewritten row costs
// the server at least, commit included.
double autocommitUpdateSeconds(Connection& db)
{
    db.exec(QStringLiteral("drop table if exists bench_update_probe"));
    db.exec(QStringLiteral("create table bench_update_probe (id int not null primary key, lojas_leram varchar(60) "
                           "not null) engine=InnoDB"));
    db.exec(QStringLiteral("insert into bench_update_probe values (1, '')"));
    const double mean = medianBatchMean([&db] {
        db.exec(QStringLiteral("update bench_update_probe set lojas_leram = if(lojas_leram = 'A', 'B', 'A') "
                               "where id = 1"));
    });
    db.exec(QStringLiteral("drop table bench_update_probe"));
    return mean;
}

// The server settings that decide what a commit costs, as one line.
std::string commitSettings(Connection& db)
{
    const ResultSet row =
        db.query(QStringLiteral("select @@innodb_flush_log_at_trx_commit, @@innodb_flush_method, @@autocommit"));
    return "innodb_flush_log_at_trx_commit = " + fieldString(row.field(0, 0)) +
           ", innodb_flush_method = " + fieldString(row.field(0, 1)) + ", autocommit = " + fieldString(row.field(0, 2));
}

// What the child tells the parent about the update command.
struct ApplyFigures {
    BothSides<std::set<long long>> marked;
    BothSides<double> roundTrip{};
    ApplyRun run;
    BothSides<std::uint64_t> carried{};
    double logLine = 0;
    BothSides<double> update{};
    std::string serverSettings;
    std::size_t logged = 0;
};

void printApplyFigures(const ApplyFigures& f)
{
    std::printf("apply_marked_local %zu\napply_marked_central %zu\n", f.marked[0].size(), f.marked[1].size());
    std::printf("apply_rewritten %d\napply_missing %lld\napply_held_back %lld\n", f.run.result.rewritten,
                static_cast<long long>(f.run.result.missing.size()), static_cast<long long>(f.run.result.heldBack.size()));
    std::printf("apply_carried_local %llu\napply_carried_central %llu\napply_logged %zu\n",
                static_cast<unsigned long long>(f.carried[0]), static_cast<unsigned long long>(f.carried[1]), f.logged);
    std::printf("apply_seconds %.6f\nround_trip_local %.9f\nround_trip_central %.9f\nlog_line %.9f\n", f.run.seconds,
                f.roundTrip[0], f.roundTrip[1], f.logLine);
    std::printf("update_local %.9f\nupdate_central %.9f\n", f.update[0], f.update[1]);
    std::printf("server_settings %s\n", f.serverSettings.c_str());
    std::printf("apply_messages %zu\n", f.run.messages.size());
    for (std::size_t i = 0; i < f.run.messages.size(); ++i)
        std::printf("apply_message_%zu %s: %s\n", i + 1, oneLine(f.run.messages[i].title).c_str(),
                    oneLine(f.run.messages[i].text.left(200)).c_str());
}

// The update command over every row of both grids, as after "mark all" on each. Rewrites
// lojas_leram of the divergent rows, which no later comparison looks at.
void measureApply(ServerPair& servers, const DivergenceSession& session, const Options& options)
{
    ApplyFigures f;
    f.marked = markEveryRow(servers, options.key);
    f.roundTrip = {roundTripSeconds(servers.local.db), roundTripSeconds(servers.central.db)};
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder for the update command's files");
    const ApplySettings settings = applySettings(session, folder);
    f.run = applyAnsweringNo(servers, settings);
    // What the servers hold afterwards: each marked row with its side's code.
    const QString codes[2] = {lojasLeramCode(branchNumber(settings.codFisica)), QStringLiteral("*")};
    f.carried = {rowsCarrying(servers.local.db, options, codes[0], f.marked[0]),
                 rowsCarrying(servers.central.db, options, codes[1], f.marked[1])};
    f.logLine = statementLogLineSeconds(folder, options, codes[0]);
    f.update = {autocommitUpdateSeconds(servers.local.db), autocommitUpdateSeconds(servers.central.db)};
    f.serverSettings = commitSettings(servers.local.db);
    f.logged = loggedUpdates(settings.statementLogPath);
    printApplyFigures(f);
}

void openServers(ServerPair& servers, const Options& options)
{
    servers.local.db.open(params(options, options.local, options.database));
    servers.central.db.open(params(options, options.central, options.database));
}

// The run on the client's clock: epoch microseconds at its bounds, and seconds.
struct TimedRun {
    std::int64_t begin = 0, snapshotsDone = 0, end = 0;
    double snapshots = 0, total = 0;
};

TimedRun runSession(DivergenceSession& session, TimedProgress& progress)
{
    TimedRun run;
    run.begin = epochMicros();
    const auto start = Clock::now();
    session.openTableList();
    session.buildAllSnapshots({});
    run.snapshots = secondsSince(start);
    run.snapshotsDone = epochMicros();
    session.compareCurrentTable(progress);
    run.total = secondsSince(start);
    run.end = epochMicros();
    return run;
}

// A sample after the run ends, so its last stretch has an upper bound; then every sample.
void printCpuSamples(CpuSampler& sampler)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::vector<CpuPoint>& points = sampler.stop();
    std::printf("cpu_samples ");
    for (const CpuPoint& p : points)
        std::printf("%.6f,%.4f,%.3f,%.3f,%.3f,%.3f,%.3f,%.4f;", p.at, p.cpu.client, p.cpu.local, p.cpu.central,
                    p.cpu.busy, p.cpu.iowait, p.cpu.idle, p.cpu.sampler);
    std::printf("\n");
}

void printRunFigures(const TimedRun& run, const TimedProgress& progress, long rssStart, const bench::ResidentKb& after)
{
    std::printf("total %.6f\nsnapshots %.6f\ncompare %.6f\n", run.total, run.snapshots, run.total - run.snapshots);
    std::printf("t_begin %lld\nt_snapshots %lld\nt_show %lld\nt_digests %lld\nt_hide %lld\nt_end %lld\n",
                static_cast<long long>(run.begin), static_cast<long long>(run.snapshotsDone),
                static_cast<long long>(progress.shown), static_cast<long long>(progress.lastSet),
                static_cast<long long>(progress.hidden), static_cast<long long>(run.end));
    std::printf("rss_start_kb %ld\nhwm_kb %ld\nrss_end_kb %ld\n", rssStart, after.peak, after.now);
}

// Exactness, after the measurement: the grids' keys against the generator's record.
void printGridCheck(ServerPair& servers, const Options& options)
{
    const Ledger ledger = readLedger(options, options.database);
    const KeyCheck local = checkKeys(gridKeys(servers.local.gridRows, options.key), ledger.expectedLocal());
    const KeyCheck central = checkKeys(gridKeys(servers.central.gridRows, options.key), ledger.expectedCentral());
    std::printf("local_rows %zu\nlocal_missing %zu\nlocal_extra %zu\n", local.found, local.missing, local.extra);
    std::printf("central_rows %zu\ncentral_missing %zu\ncentral_extra %zu\n", central.found, central.missing,
                central.extra);
}

// One engine run over options.database, with its figures on standard output.
void measureEngineRun(const Options& options)
{
    ServerPair servers;
    openServers(servers, options);
    chooseWholeTable(servers.local, options);
    std::printf("thread_local %lu\nthread_central %lu\n", servers.local.db.threadId(), servers.central.db.threadId());
    const ServerPids pids{serverPid(servers.local.db), serverPid(servers.central.db)};
    const long rssStart = bench::residentKb().now;
    DivergenceSession session(servers);
    TimedProgress progress;
    std::optional<CpuSampler> sampler;
    if (options.profileChild) {
        sampler.emplace(pids);
        // A sample before the run starts, so its first stretch has a lower bound.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const TimedRun run = runSession(session, progress);
    const bench::ResidentKb after = bench::residentKb();
    if (sampler)
        printCpuSamples(*sampler);
    printRunFigures(run, progress, rssStart, after);
    std::printf("shown_table %s\n", qPrintable(session.shownTable()));
    printGridCheck(servers, options);
    if (options.applyChild)
        measureApply(servers, session, options);
}

// Prints "name value" lines for the parent.
int engineChild(const Options& options)
{
    int argc = 1;
    char name[] = "tessivar-bench-divergence";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    try {
        measureEngineRun(options);
        std::printf("ok 1\n");
    } catch (const std::exception& e) {
        std::printf("error %s\n", oneLine(QString::fromUtf8(e.what())).c_str());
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

// The path of this program, for its child runs.
std::string thisProgram()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        throw std::runtime_error("cannot find this program's path");
    self[length] = '\0';
    return self;
}

// The arguments of an engine run in a child process of this program.
std::vector<std::string> engineArguments(const Options& options, const QString& database, const std::string& mode)
{
    std::vector<std::string> args{thisProgram(),  "--engine-child",
                                  "--local",      options.local.toStdString(),
                                  "--central",    options.central.toStdString(),
                                  "--port",       std::to_string(options.port),
                                  "--table",      options.table.toStdString(),
                                  "--key",        options.key.toStdString(),
                                  "--database",   database.toStdString()};
    if (!mode.empty())
        args.push_back(mode);
    return args;
}

// Reads fd to its end and closes it.
std::string readToEnd(int fd)
{
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return output;
}

// "name value" lines by name.
Fields parseFields(const std::string& output)
{
    Fields fields;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            fields[line.substr(0, space)] = line.substr(space + 1);
    }
    return fields;
}

// mode: "" for a plain run, "--profile" or "--apply".
Fields runEngine(const Options& options, const QString& database, const std::string& mode = {})
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = spawn(engineArguments(options, database, mode), fds[1], -1);
    close(fds[1]);
    const std::string output = readToEnd(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Fields fields = parseFields(output);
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
    std::uint64_t rowsSent = 0;
    std::uint64_t rowsExamined = 0;
};

class SlowLog {
public:
    SlowLog(const Options& options, const QString& host) : connection_()
    {
        connection_.open(params(options, host, QString()));
        const ResultSet saved = connection_.query(
            QStringLiteral("select @@global.slow_query_log, @@global.long_query_time, @@global.log_output"));
        enabled_ = QString::fromStdString(fieldString(saved.field(0, 0)));
        longQueryTime_ = QString::fromStdString(fieldString(saved.field(0, 1)));
        output_ = QString::fromStdString(fieldString(saved.field(0, 2)));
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
    // MariaDB logs start_time as the statement's start.
    std::vector<LoggedStatement> statements(unsigned long threadId)
    {
        stop();
        const ResultSet rows = connection_.query(
            QStringLiteral("select unix_timestamp(start_time), time_to_sec(query_time), left(sql_text, 1000), "
                           "length(sql_text), rows_sent, rows_examined from mysql.slow_log where thread_id = %1 order by start_time")
                .arg(threadId));
        std::vector<LoggedStatement> list;
        for (int row = 0; row < rows.rowCount(); ++row)
            list.push_back({std::atof(fieldString(rows.field(row, 0)).c_str()), std::atof(fieldString(rows.field(row, 1)).c_str()),
                            fieldString(rows.field(row, 2)), fieldUnsigned(rows.field(row, 3)),
                            fieldUnsigned(rows.field(row, 4)),
                            fieldUnsigned(rows.field(row, 5))});
        connection_.exec(QStringLiteral("truncate table mysql.slow_log"));
        return list;
    }

private:
    Connection connection_;
    QString enabled_, longQueryTime_, output_;
    bool stopped_ = false;
};

struct Profile {
    Fields engine;
    std::vector<LoggedStatement> statements[2];  // local, central
    std::vector<CpuPoint> cpu;
};

std::vector<CpuPoint> parseCpuPoints(const std::string& textValue)
{
    std::vector<CpuPoint> points;
    std::istringstream entries(textValue);
    for (std::string entry; std::getline(entries, entry, ';');) {
        CpuPoint p;
        if (std::sscanf(entry.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &p.at, &p.cpu.client, &p.cpu.local,
                        &p.cpu.central, &p.cpu.busy, &p.cpu.iowait, &p.cpu.idle, &p.cpu.sampler) == 8)
            points.push_back(p);
    }
    return points;
}

Profile profileRun(const Options& options, const QString& database)
{
    SlowLog logs[2] = {SlowLog(options, options.local), SlowLog(options, options.central)};
    Profile profile;
    profile.engine = runEngine(options, database, "--profile");
    const unsigned long threads[2] = {std::strtoul(profile.engine["thread_local"].c_str(), nullptr, 10),
                                      std::strtoul(profile.engine["thread_central"].c_str(), nullptr, 10)};
    for (int i = 0; i < 2; ++i)
        profile.statements[i] = logs[i].statements(threads[i]);
    profile.cpu = parseCpuPoints(profile.engine["cpu_samples"]);
    profile.engine.erase("cpu_samples");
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

int openForWriting(const std::string& path)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

std::vector<std::string> peerArguments(const Options& options, const QString& database)
{
    // The server keeps table names in lower case (lower_case_table_names=1) and pt-table-sync
    // looks them up as written.
    const std::string table = options.table.toLower().toStdString();
    const std::string common = ",P=" + std::to_string(options.port) + ",F=" + options.optionFile +
                               ",D=" + database.toStdString() + ",t=" + table;
    // The central copy is the source; the statements would make the local one match it.
    return {"pt-table-sync",    "--print",
            "--verbose",        "--no-version-check",
            "--ignore-columns", "lojas_leram",
            "h=" + options.central.toStdString() + common,
            "h=" + options.local.toStdString()};
}

// Waits for pid, ending it once timeoutSeconds have passed since start; returns its wait status.
int waitOrEnd(pid_t pid, Clock::time_point start, int timeoutSeconds, bool& timedOut)
{
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (secondsSince(start) > timeoutSeconds) {
            timedOut = true;
            kill(pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The printed statements by kind, with their keys, and the --verbose summary line.
void readPrinted(PeerRun& run, const std::string& key)
{
    std::ifstream printed(run.outputPath);
    for (std::string line; std::getline(printed, line);) {
        for (const char* kind : {"DELETE", "REPLACE", "INSERT", "UPDATE"})
            if (line.rfind(kind, 0) == 0) {
                ++run.statements[kind];
                run.keys[kind].insert(statementKey(line, key));
            }
        // "#     30       0     30     40 Chunk     ..." under the DELETE REPLACE INSERT UPDATE header.
        if (line.rfind("# ", 0) == 0 && line.find("Syncing") == std::string::npos &&
            line.find("DELETE REPLACE") == std::string::npos)
            run.summary = line.substr(2);
    }
}

// The file's lines that are not empty, joined by " | ".
std::string joinedLines(const std::string& path)
{
    std::ifstream file(path);
    std::string joined;
    std::string line;
    while (std::getline(file, line))
        if (!line.empty())
            joined += (joined.empty() ? "" : " | ") + line;
    return joined;
}

PeerRun runPeer(const Options& options, const QString& database)
{
    PeerRun run;
    run.outputPath = options.outputDir + "/pt-table-sync-" + database.toStdString() + ".out";
    const std::string errorPath = options.outputDir + "/pt-table-sync-" + database.toStdString() + ".err";
    const int out = openForWriting(run.outputPath);
    const int err = openForWriting(errorPath);
    if (out < 0 || err < 0)
        throw std::runtime_error("cannot write " + run.outputPath);
    const auto start = Clock::now();
    const pid_t pid = spawn(peerArguments(options, database), out, err);
    close(out);
    close(err);
    const int status = waitOrEnd(pid, start, options.ptTimeoutSeconds, run.timedOut);
    run.seconds = secondsSince(start);
    run.ran = true;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    readPrinted(run, options.key.toStdString());
    run.error = joinedLines(errorPath);
    // Exit 2 means "differences found", the expected outcome here.
    if (!run.timedOut && run.exitStatus != 0 && run.exitStatus != 2 && run.error.empty())
        run.error = "exit status " + std::to_string(run.exitStatus);
    return run;
}

// How many statements of a kind ("DELETE", "UPDATE", ...) pt-table-sync printed.
std::size_t printedCount(const PeerRun& run, const char* kind)
{
    const auto at = run.statements.find(kind);
    return at == run.statements.end() ? std::size_t{0} : at->second;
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
    ReadAlternatives reads;
    PeerRun peer;
    Fields apply;  // the run with the update command, once, after everything else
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

ServerPids serverPids(const Options& options, const QString& database)
{
    Connection local, central;
    local.open(params(options, options.local, database));
    central.open(params(options, options.central, database));
    return {serverPid(local), serverPid(central)};
}

// CPU seconds used so far by this process, the engine runs and both servers.
double ourCpuSeconds(const ServerPids& pids)
{
    rusage self {}, children {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    CpuSample sample = cpuSample(pids);
    return sample.local + sample.central + seconds(self.ru_utime) + seconds(self.ru_stime) +
           seconds(children.ru_utime) + seconds(children.ru_stime);
}

// Adds one repeat of (a) and (b) to r and says how it went.
void addRepeat(SizeResult& r, const FloorRun& floor, const Fields& engine, int repeat)
{
    r.floor.values.push_back(floor.wall);
    r.floorLocal.values.push_back(floor.side[0]);
    r.floorCentral.values.push_back(floor.side[1]);
    r.snapshotRows[0] = floor.rows[0];
    r.snapshotRows[1] = floor.rows[1];
    r.engineRuns.push_back(engine);
    r.engine.values.push_back(number(engine, "total"));
    r.engineSnapshots.values.push_back(number(engine, "snapshots"));
    r.engineCompare.values.push_back(number(engine, "compare"));
    r.peakMiB.values.push_back(number(engine, "hwm_kb") / 1024.0);
    r.startMiB.values.push_back(number(engine, "rss_start_kb") / 1024.0);
    std::fprintf(stderr, "%s: run %d: (a) %.2f s, (b) %.2f s (snapshots %.2f + compare %.2f), peak %.1f MiB\n",
                 qPrintable(r.database), repeat, floor.wall, number(engine, "total"), number(engine, "snapshots"),
                 number(engine, "compare"), number(engine, "hwm_kb") / 1024.0);
}

// (a) and (b) in turn, options.repeats times; meanwhile, what else ran on the machine: its busy
// CPU time less ours (this process, the engine runs, both servers).
void measureRepeats(const Options& options, SizeResult& r)
{
    const ServerPids pids = serverPids(options, r.database);
    const CpuSample machineBefore = cpuSample(pids);
    const double oursBefore = ourCpuSeconds(pids);
    const auto timedStart = Clock::now();
    for (int i = 0; i < options.repeats; ++i) {
        const FloorRun floor = runFloor(options, r.database);
        addRepeat(r, floor, runEngine(options, r.database), i + 1);
    }
    const double wall = secondsSince(timedStart);
    const CpuSample machineAfter = cpuSample(pids);
    const double others = (machineAfter.busy - machineBefore.busy) - (ourCpuSeconds(pids) - oursBefore);
    const double coreSeconds = wall * static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
    r.othersShare = std::max(0.0, others) / coreSeconds;
    r.iowaitShare = (machineAfter.iowait - machineBefore.iowait) / coreSeconds;
}

PeerRun runPeerTelling(const Options& options, const QString& database)
{
    std::fprintf(stderr, "%s: pt-table-sync --print (time-out %d s)\n", qPrintable(database), options.ptTimeoutSeconds);
    PeerRun peer = runPeer(options, database);
    std::fprintf(stderr, "%s: pt-table-sync %.1f s, exit %d%s\n", qPrintable(database), peer.seconds, peer.exitStatus,
                 peer.timedOut ? ", timed out" : "");
    return peer;
}

Fields runApplyTelling(const Options& options, const QString& database)
{
    std::fprintf(stderr, "%s: engine run with the update command over every divergent row\n", qPrintable(database));
    Fields apply = runEngine(options, database, "--apply");
    std::fprintf(stderr, "%s: %s rows rewritten in %.2f s\n", qPrintable(database), apply["apply_rewritten"].c_str(),
                 number(apply, "apply_seconds"));
    return apply;
}

SizeResult measure(const Options& options, const QString& database)
{
    SizeResult r;
    r.database = database;
    r.ledger = readLedger(options, database);
    std::fprintf(stderr, "%s: local %s rows, central %s rows; warming up\n", qPrintable(database),
                 grouped(r.ledger.localRows).c_str(), grouped(r.ledger.centralRows).c_str());
    runFloor(options, database);
    measureRepeats(options, r);
    std::fprintf(stderr, "%s: profiled engine run\n", qPrintable(database));
    r.profile = profileRun(options, database);
    r.engineRuns.push_back(r.profile.engine);
    std::fprintf(stderr, "%s: other ways to read both tables\n", qPrintable(database));
    r.reads = readAlternatives(options, database);
    if (!options.skipPt)
        r.peer = runPeerTelling(options, database);
    // Last, since it rewrites lojas_leram of the divergent rows (no comparison looks at it, and a
    // second rewrite would find the values already in place).
    r.apply = runApplyTelling(options, database);
    r.engineRuns.push_back(r.apply);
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
    for (const std::string& cell : cells) {
        // Padded by characters, not bytes (the messages are in Portuguese).
        const auto characters = std::count_if(cell.begin(), cell.end(), [](char c) { return (c & 0xC0) != 0x80; });
        std::printf(" | %s%s", cell.c_str(), std::string(characters < 24 ? 24 - static_cast<std::size_t>(characters) : 0, ' ').c_str());
    }
    std::printf(" | %s\n", target);
}

// The CPU counts at a moment of the profiled run, between the two samples around it.
std::optional<CpuSample> cpuAt(const std::vector<CpuPoint>& points, double at)
{
    if (points.size() < 2 || at < points.front().at || at > points.back().at)
        return std::nullopt;
    const auto after = std::lower_bound(points.begin(), points.end(), at,
                                        [](const CpuPoint& p, double t) { return p.at < t; });
    if (after == points.begin())
        return after->cpu;
    const CpuPoint& a = *(after - 1);
    const CpuPoint& b = *after;
    const double w = b.at > a.at ? (at - a.at) / (b.at - a.at) : 0;
    const auto mix = [w](double x, double y) { return x + (y - x) * w; };
    CpuSample s;
    s.client = mix(a.cpu.client, b.cpu.client);
    s.local = mix(a.cpu.local, b.cpu.local);
    s.central = mix(a.cpu.central, b.cpu.central);
    s.busy = mix(a.cpu.busy, b.cpu.busy);
    s.iowait = mix(a.cpu.iowait, b.cpu.iowait);
    s.idle = mix(a.cpu.idle, b.cpu.idle);
    s.sampler = mix(a.cpu.sampler, b.cpu.sampler);
    return s;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool startsWith(const std::string& text, const char* prefix) { return lowered(text).rfind(lowered(prefix), 0) == 0; }

bool contains(const std::string& text, const std::string& part)
{
    return lowered(text).find(lowered(part)) != std::string::npos;
}

// The statements of a run by what they are for; everything else (drop, describe, filters, shapes)
// is "other" and goes to the stretch it started in.
enum StatementKind { TableRead, SnapshotCreate, SnapshotInsert, SnapshotRead, Removal, GridRead, Other, Kinds };

StatementKind kindOf(const std::string& q, const std::string& snapshot)
{
    if (startsWith(q, "create temporary table `tmp_div_"))
        return SnapshotCreate;
    if (startsWith(q, "insert into `tmp_div_"))
        return SnapshotInsert;
    if (lowered(q) == lowered("select * from `" + snapshot + "`"))
        return GridRead;
    if (startsWith(q, "delete from `tmp_div_") || startsWith(q, "drop temporary table `tmp_div_") ||
        contains(q, "`tmp_dvn_"))
        return Removal;
    if (startsWith(q, "select `") && !endsWith(q, " limit 0"))
        return contains(q, " from `tmp_div_") ? SnapshotRead : TableRead;
    return Other;
}

struct StatementGroup {
    int count = 0;
    double seconds = 0;
    std::uint64_t bytes = 0;
    std::uint64_t rowsSent = 0;
    std::uint64_t rowsExamined = 0;
    std::optional<double> start, end;

    void add(const LoggedStatement& s)
    {
        ++count;
        seconds += s.seconds;
        bytes += s.length;
        rowsSent += s.rowsSent;
        rowsExamined += s.rowsExamined;
        start = start ? std::min(*start, s.start) : s.start;
        end = end ? std::max(*end, s.start + s.seconds) : s.start + s.seconds;
    }
};

using Time = std::optional<double>;

// The earlier (or later) of both sides' times; missing when either side has none.
Time bothMin(const Time& a, const Time& b) { return a && b ? Time(std::min(*a, *b)) : std::nullopt; }
Time bothMax(const Time& a, const Time& b) { return a && b ? Time(std::max(*a, *b)) : std::nullopt; }
Time anyMax(const Time& a, const Time& b) { return a && b ? Time(std::max(*a, *b)) : (a ? a : b); }

// Each server's statements of the profiled run by kind, local first.
struct StatementGroups {
    StatementGroup of[2][Kinds];

    Time first(StatementKind kind) const { return bothMin(of[0][kind].start, of[1][kind].start); }
    Time last(StatementKind kind) const { return bothMax(of[0][kind].end, of[1][kind].end); }
};

// Statement seconds and counts on each side, local first.
struct SideTimes {
    double seconds[2] = {0, 0};
    int count[2] = {0, 0};

    void add(int side, double statementSeconds, int statements)
    {
        seconds[side] += statementSeconds;
        count[side] += statements;
    }
    void add(const SideTimes& other)
    {
        for (int side = 0; side < 2; ++side)
            add(side, other.seconds[side], other.count[side]);
    }
    bool none() const { return count[0] + count[1] == 0; }
};

SideTimes timesOf(const StatementGroups& groups, StatementKind kind)
{
    SideTimes times;
    for (int side = 0; side < 2; ++side)
        times.add(side, groups.of[side][kind].seconds, groups.of[side][kind].count);
    return times;
}

SideTimes allTimes(const StatementGroups& groups)
{
    SideTimes times;
    for (int side = 0; side < 2; ++side)
        for (const StatementGroup& g : groups.of[side])
            times.add(side, g.seconds, g.count);
    return times;
}

// Statements that start before the run (the session's own setup) are left out.
bool inRun(const LoggedStatement& s, const Time& begin) { return !begin || s.start >= *begin; }

StatementGroups groupStatements(const Profile& profile, const Time& begin, const std::string& snapshot)
{
    StatementGroups groups;
    for (int side = 0; side < 2; ++side)
        for (const LoggedStatement& s : profile.statements[side])
            if (inRun(s, begin))
                groups.of[side][kindOf(s.head, snapshot)].add(s);
    return groups;
}

// A moment on the client's clock from the engine run's figures, in epoch seconds.
Time clientTime(const Fields& f, const char* name)
{
    const double micros = number(f, name);
    return micros > 0 ? Time(micros / 1e6) : std::nullopt;
}

// The bounds of the stretches: the client's clock and the statements' starts and ends.
struct PhaseBounds {
    Time begin, built, paired, end;
    Time readStart, readEnd, snapshotStart, snapshotEnd, rereadStart, rereadEnd, removalEnd, gridEnd;
    bool removed = false;
};

PhaseBounds phaseBounds(const Fields& f, const StatementGroups& g)
{
    PhaseBounds b;
    b.begin = clientTime(f, "t_begin");
    b.built = clientTime(f, "t_snapshots");
    b.paired = clientTime(f, "t_digests");
    b.end = clientTime(f, "t_end");
    b.readStart = g.first(TableRead);
    b.readEnd = g.last(TableRead);
    b.snapshotStart = g.first(SnapshotCreate);
    b.snapshotEnd = bothMax(anyMax(g.of[0][SnapshotCreate].end, g.of[0][SnapshotInsert].end),
                            anyMax(g.of[1][SnapshotCreate].end, g.of[1][SnapshotInsert].end));
    b.rereadStart = g.first(SnapshotRead);
    b.rereadEnd = g.last(SnapshotRead);
    b.removed = g.of[0][Removal].count + g.of[1][Removal].count > 0;
    b.removalEnd = anyMax(g.of[0][Removal].end, g.of[1][Removal].end);
    b.gridEnd = g.last(GridRead);
    return b;
}

struct Stretch {
    Stretch(std::string caption_, Time from_, Time to_, std::vector<StatementKind> kinds_)
        : caption(std::move(caption_)), from(from_), to(to_), kinds(std::move(kinds_))
    {
    }

    std::string caption;
    Time from, to;
    std::vector<StatementKind> kinds;  // besides the "other" statements that start in it
    SideTimes statements;
};

// The stretches of each of the two calls.
struct Phases {
    std::vector<Stretch> build;    // buildAllSnapshots
    std::vector<Stretch> compare;  // compareCurrentTable
};

Phases stretchesOf(const PhaseBounds& b)
{
    Phases phases;
    phases.build = {
        {"drop, key and filter reads, shapes", b.begin, b.readStart, {}},
        {"both tables read with the filter: stream, digest", b.readStart, b.readEnd, {TableRead}},
        {"sort, pairing, divergent key lists", b.readEnd, b.snapshotStart, {}},
        {"snapshot statements from the divergent keys", b.snapshotStart, b.snapshotEnd, {SnapshotCreate, SnapshotInsert}},
        {"until buildAllSnapshots returns", b.snapshotEnd, b.built, {}},
    };
    phases.compare = {
        {"describe, shapes, until the snapshots are read", b.built, b.rereadStart, {}},
        {"re-digest of the snapshots: stream, digest", b.rereadStart, b.rereadEnd, {SnapshotRead}},
        {"sort, pairing", b.rereadEnd, b.paired, {}},
        {"removal of equal pairs", b.removed ? b.paired : std::nullopt, b.removalEnd, {Removal}},
        {"grid reads (select * from the snapshot)", b.removed ? b.removalEnd : b.paired, b.gridEnd, {GridRead}},
        {"until the rows are shown", b.gridEnd, b.end, {}},
    };
    return phases;
}

template <class Visit>
void eachStretch(Phases& phases, Visit&& visit)
{
    for (std::vector<Stretch>* list : {&phases.build, &phases.compare})
        for (Stretch& s : *list)
            visit(s);
}

// Each kind's statement time goes to the stretches that list the kind.
void addKindTimes(Phases& phases, const StatementGroups& groups)
{
    for (int side = 0; side < 2; ++side)
        for (int kind = 0; kind < Other; ++kind)
            eachStretch(phases, [&](Stretch& s) {
                if (std::find(s.kinds.begin(), s.kinds.end(), kind) != s.kinds.end())
                    s.statements.add(side, groups.of[side][kind].seconds, groups.of[side][kind].count);
            });
}

// The first stretch with both bounds that holds the moment; none where no stretch does.
Stretch* stretchAt(Phases& phases, double at)
{
    Stretch* found = nullptr;
    eachStretch(phases, [&](Stretch& s) {
        if (!found && s.from && s.to && at >= *s.from && at < *s.to)
            found = &s;
    });
    return found;
}

// The "other" statements go to the stretch they start in; returns, per side, how many fit none.
BothSides<int> placeOtherStatements(Phases& phases, const Profile& profile, const Time& begin,
                                    const std::string& snapshot)
{
    BothSides<int> unplaced{0, 0};
    for (int side = 0; side < 2; ++side)
        for (const LoggedStatement& st : profile.statements[side]) {
            if (!inRun(st, begin) || kindOf(st.head, snapshot) != Other)
                continue;
            if (Stretch* home = stretchAt(phases, st.start))
                home->statements.add(side, st.seconds, 1);
            else
                ++unplaced[side];
        }
    return unplaced;
}

constexpr double CpuFloor = 0.1;  // ten ticks of the servers' and the machine's counts
const char* const NoCpu = "     -      -      - |     -      -      -";

// A stretch's length; a bound slightly out of order is clock rounding, further out the bounds are wrong.
Time wallOf(const Time& from, const Time& to)
{
    return from && to && *to >= *from - 0.001 ? Time(std::max(0.0, *to - *from)) : std::nullopt;
}

std::string wallCell(const Time& from, const Time& to)
{
    const Time wall = wallOf(from, to);
    return wall ? format("%7.3f", *wall) : std::string("      -");
}

std::string statementCells(const SideTimes& times)
{
    return times.none() ? std::string() : format("%9.3f %9.3f", times.seconds[0], times.seconds[1]);
}

CpuSample operator-(const CpuSample& b, const CpuSample& a)
{
    CpuSample d;
    d.client = b.client - a.client;
    d.local = b.local - a.local;
    d.central = b.central - a.central;
    d.busy = b.busy - a.busy;
    d.iowait = b.iowait - a.iowait;
    d.idle = b.idle - a.idle;
    d.sampler = b.sampler - a.sampler;
    return d;
}

CpuSample& operator+=(CpuSample& sum, const CpuSample& d)
{
    sum.client += d.client;
    sum.local += d.local;
    sum.central += d.central;
    sum.busy += d.busy;
    sum.iowait += d.iowait;
    sum.idle += d.idle;
    sum.sampler += d.sampler;
    return sum;
}

// The CPU used between two moments of the profiled run; none where a bound or a sample is missing.
std::optional<CpuSample> cpuBetween(const std::vector<CpuPoint>& points, const Time& from, const Time& to)
{
    const std::optional<CpuSample> a = from ? cpuAt(points, *from) : std::nullopt;
    const std::optional<CpuSample> b = to ? cpuAt(points, *to) : std::nullopt;
    return a && b ? std::optional<CpuSample>(*b - *a) : std::nullopt;
}

// client, local, central | the rest of the machine (the sampler left out), I/O wait, idle.
std::string cpuCells(const CpuSample& used)
{
    const double others = used.busy - used.client - used.local - used.central - used.sampler;
    return format("%6.2f %6.2f %6.2f", used.client, used.local, used.central) + " |" +
           format("%6.2f %6.2f %6.2f", std::max(0.0, others), used.iowait, used.idle);
}

// always: also for a stretch shorter than CpuFloor.
std::string cpuCells(const std::vector<CpuPoint>& points, const Time& from, const Time& to, bool always)
{
    const Time wall = wallOf(from, to);
    const std::optional<CpuSample> used = wall ? cpuBetween(points, from, to) : std::nullopt;
    if (!used || (!always && *wall < CpuFloor))
        return NoCpu;
    return cpuCells(*used);
}

void printLine(int indent, const std::string& caption, const std::string& wall, const std::string& statements,
               const std::string& cpu)
{
    std::printf("  %-54s %7s | %19s | %s\n", (std::string(static_cast<std::size_t>(indent) * 2, ' ') + caption).c_str(),
                wall.c_str(), statements.c_str(), cpu.c_str());
}

// A line with one figure per server under the statement columns.
void printDetail(const char* caption, const std::string& local, const std::string& central)
{
    std::printf("  %-54s %7s | %9s %9s |\n", caption, "", local.c_str(), central.c_str());
}

void printSnapshotDetails(const StatementGroups& g)
{
    std::string statements[2], bytes[2], examined[2];
    for (int side = 0; side < 2; ++side) {
        const StatementGroup& create = g.of[side][SnapshotCreate];
        const StatementGroup& insert = g.of[side][SnapshotInsert];
        statements[side] = std::to_string(create.count) + " + " + std::to_string(insert.count);
        bytes[side] = grouped(create.bytes + insert.bytes);
        examined[side] = grouped(create.rowsExamined + insert.rowsExamined);
    }
    printDetail("      statements: create + inserts", statements[0], statements[1]);
    printDetail("      statement bytes", bytes[0], bytes[1]);
    printDetail("      rows examined", examined[0], examined[1]);
}

// The figures under a stretch of statements of one kind.
void printKindDetails(StatementKind kind, const StatementGroups& g)
{
    if (kind == TableRead || kind == SnapshotRead)
        printDetail("      rows sent", grouped(g.of[0][kind].rowsSent), grouped(g.of[1][kind].rowsSent));
    if (kind == SnapshotCreate)
        printSnapshotDetails(g);
    if (kind == Removal)
        printDetail("      statements", std::to_string(g.of[0][Removal].count), std::to_string(g.of[1][Removal].count));
}

// What the stretches too short (or without samples) for CPU figures of their own took together:
// the whole run's CPU less that of the others.
class ShortStretches {
public:
    void add(const std::vector<CpuPoint>& points, const Time& from, const Time& to)
    {
        const Time wall = wallOf(from, to);
        if (!wall) {
            measured_ = measured_ && !from && !to;  // a stretch that never happened
            return;
        }
        const std::optional<CpuSample> used = cpuBetween(points, from, to);
        if (*wall < CpuFloor || !used) {
            wall_ += *wall;
            return;
        }
        longCpu_ += *used;
    }

    void print(const std::vector<CpuPoint>& points, const Time& begin, const Time& end) const
    {
        const std::optional<CpuSample> whole = cpuBetween(points, begin, end);
        printLine(1, format("the stretches under %.2f s together", CpuFloor),
                  measured_ ? format("%7.3f", wall_) : "      -", "",
                  whole && measured_ ? cpuCells(*whole - longCpu_) : NoCpu);
    }

private:
    double wall_ = 0;
    bool measured_ = true;
    CpuSample longCpu_;  // of the stretches with figures of their own
};

// One call's line, then each of its stretches'.
void printCall(const char* caption, const Time& from, const Time& to, const std::vector<Stretch>& stretches,
               const Profile& profile, const StatementGroups& groups, ShortStretches& shortStretches)
{
    SideTimes total;
    for (const Stretch& s : stretches)
        total.add(s.statements);
    printLine(0, caption, wallCell(from, to), statementCells(total), cpuCells(profile.cpu, from, to, true));
    for (const Stretch& s : stretches) {
        const bool never = !s.from && !s.to && s.statements.none();
        printLine(1, s.caption + (never ? " (none run)" : ""), wallCell(s.from, s.to), statementCells(s.statements),
                  cpuCells(profile.cpu, s.from, s.to, false));
        shortStretches.add(profile.cpu, s.from, s.to);
        if (!s.kinds.empty())
            printKindDetails(s.kinds.front(), groups);
    }
}

void printPhasesHeading(const SizeResult& r)
{
    const Fields& f = r.profile.engine;
    const double samplerSeconds = r.profile.cpu.empty() ? 0 : r.profile.cpu.back().cpu.sampler;
    std::printf("\nPhases of one more engine run, %s rows, total %.2f s, peak RSS %.1f MiB: wall time on the client,\n"
                "statement time in each server's slow log, CPU seconds of the client and both server processes and\n"
                "of the rest of the machine (from %zu samples, every 10 ms; the sampling itself took %.2f CPU-s, left\n"
                "out). CPU is shown for stretches of %.2f s or more only; \"-\" where a stretch has no bounds.\n\n",
                grouped(r.ledger.localRows).c_str(), number(f, "total"), number(f, "hwm_kb") / 1024.0,
                r.profile.cpu.size(), samplerSeconds, CpuFloor);
    std::printf("  %-54s %7s | %19s | %20s | %20s\n", "", "", "statement time", "process CPU seconds",
                "machine CPU seconds");
    std::printf("  %-54s %7s | %9s %9s | %6s %6s %6s | %6s %6s %6s\n", "", "wall", "local", "central", "client",
                "local", "central", "others", "iowait", "idle");
}

void printOtherStatements(const StatementGroups& groups, const BothSides<int>& unplaced)
{
    const SideTimes other = timesOf(groups, Other);
    printLine(1, "of the statements: drop, describe, filters, shapes", "", statementCells(other), "");
    printDetail("    how many", std::to_string(other.count[0]), std::to_string(other.count[1]));
    if (unplaced[0] + unplaced[1] > 0)
        printDetail("    not placed in any stretch (a bound is missing)", std::to_string(unplaced[0]),
                    std::to_string(unplaced[1]));
}

void printAlternative(const std::string& caption, const FloorRun& run)
{
    std::printf("  %-54s %7.3f | %7.3f %7.3f\n", caption.c_str(), run.wall, run.side[0], run.side[1]);
}

// The engine's read of both tables beside the other ways to read them.
void printReadAlternatives(const ReadAlternatives& w, const PhaseBounds& b, const StatementGroups& g)
{
    const StatementGroup& local = g.of[0][TableRead];
    const StatementGroup& central = g.of[1][TableRead];
    const std::string engineRead = local.count && central.count ? format("%7.3f %7.3f", local.seconds, central.seconds)
                                                                : std::string();
    std::printf("\n  Reading both full tables with the run's filter other ways, both servers at once\n\n");
    std::printf("  %-54s %7s | %7s %7s\n", "", "wall", "local", "central");
    std::printf("  %-54s %7s | %15s\n", "the engine's read above (stream, digest)", wallCell(b.readStart, b.readEnd).c_str(),
                engineRead.c_str());
    printAlternative("every compared column streamed, no digest", w.rawStream);
    printAlternative("key + MD5 per row, hashed by the servers", w.rowHashes);
    printAlternative(format("CRC32 per 1,000 key values, by the servers (%.0f)", static_cast<double>(w.chunks)),
                     w.chunkSums);
}

// Where the time of the profiled run went. Each stretch runs from one bound to the next; a bound is
// the client's own clock (the run's start, the two calls' returns, the last progress call after the
// pairing, the rows shown) or a statement's start or end in a server's slow log (same machine, same
// clock). A stretch whose bound is missing shows "-".
void printPhases(const SizeResult& r, const Options& options)
{
    const std::string snapshot = "tmp_div_" + options.table.toStdString();
    const StatementGroups groups = groupStatements(r.profile, clientTime(r.profile.engine, "t_begin"), snapshot);
    const PhaseBounds bounds = phaseBounds(r.profile.engine, groups);
    Phases phases = stretchesOf(bounds);
    addKindTimes(phases, groups);
    const BothSides<int> unplaced = placeOtherStatements(phases, r.profile, bounds.begin, snapshot);

    printPhasesHeading(r);
    ShortStretches shortStretches;
    printCall("buildAllSnapshots", bounds.begin, bounds.built, phases.build, r.profile, groups, shortStretches);
    printCall("compareCurrentTable", bounds.built, bounds.end, phases.compare, r.profile, groups, shortStretches);
    printLine(0, "whole run", wallCell(bounds.begin, bounds.end), statementCells(allTimes(groups)),
              cpuCells(r.profile.cpu, bounds.begin, bounds.end, true));
    shortStretches.print(r.profile.cpu, bounds.begin, bounds.end);
    printOtherStatements(groups, unplaced);
    printReadAlternatives(r.reads, bounds, groups);
}

// One row of the summary table: a cell per size.
template <class Cell>
void printRowOver(const std::vector<SizeResult>& results, const char* caption, Cell&& cell, const char* target = "")
{
    std::vector<std::string> line;
    for (const SizeResult& r : results)
        line.push_back(cell(r));
    printRow(caption, line, target);
}

void printRule(const std::vector<SizeResult>& results)
{
    std::printf("%s\n", std::string(40 + 27 * results.size() + 12, '-').c_str());
}

void printReportHeading(const Options& options, double loadBefore)
{
    std::printf("\nDivergence run over %s: local %s, central %s; times in seconds, wall clock;\n"
                "median (min-max) of %d runs for (a) and (b); load average %.2f before, %.2f after\n\n",
                qPrintable(options.table), qPrintable(options.local), qPrintable(options.central), options.repeats,
                loadBefore, loadAverage());
}

std::string peerSeconds(const SizeResult& r)
{
    if (!r.peer.ran)
        return "not run";
    return format("%.2f", r.peer.seconds) + (r.peer.timedOut ? " TIMED OUT" : "");
}

std::string ratiosRunByRun(const SizeResult& r)
{
    Series pairs;
    for (std::size_t i = 0; i < r.floor.values.size() && i < r.engine.values.size(); ++i)
        pairs.values.push_back(r.engine.values[i] / r.floor.values[i]);
    return pairs.text();
}

void printTimeRows(const std::vector<SizeResult>& results)
{
    printRowOver(results, "(a) both snapshot statements by hand", [](const SizeResult& r) { return r.floor.text(); },
                 "floor");
    printRowOver(results, "    local / central alone", [](const SizeResult& r) {
        return format("%.2f / %.2f", r.floorLocal.median(), r.floorCentral.median());
    });
    printRowOver(results, "(b) engine: snapshots + compare", [](const SizeResult& r) { return r.engine.text(); });
    printRowOver(results, "    buildAllSnapshots", [](const SizeResult& r) { return r.engineSnapshots.text(); });
    printRowOver(results, "    compareCurrentTable", [](const SizeResult& r) { return r.engineCompare.text(); });
    printRowOver(results, "(c) pt-table-sync --print", peerSeconds);
    printRowOver(results, "(b) / (a), medians",
                 [](const SizeResult& r) { return ratio(r.engine.median(), r.floor.median()); }, "<= 1.50");
    printRowOver(results, "(b) / (a), run by run", ratiosRunByRun);
    printRowOver(results, "(b) / (c)", [](const SizeResult& r) {
        return r.peer.ran ? ratio(r.engine.median(), r.peer.seconds) : std::string("-");
    }, "<= 0.33");
}

void printMachineRows(const std::vector<SizeResult>& results)
{
    printRowOver(results, "peak RSS of (b), VmHWM, MiB", [](const SizeResult& r) {
        return format("%.1f (%.1f-%.1f)", r.peakMiB.median(), r.peakMiB.min(), r.peakMiB.max());
    }, "<= 150");
    printRowOver(results, "    of which before the run", [](const SizeResult& r) { return format("%.1f", r.startMiB.median()); });
    printRowOver(results, "machine during (a)+(b): others' CPU", [](const SizeResult& r) {
        return format("%.0f %%", 100 * r.othersShare) + format(", I/O wait %.0f %%", 100 * r.iowaitShare);
    });
}

// The different local/central grid row counts over the engine runs.
std::string gridRows(const SizeResult& r)
{
    std::string text;
    for (const Fields& f : r.engineRuns) {
        const std::string run = f.at("local_rows") + "/" + f.at("central_rows");
        if (text.find(run) == std::string::npos)
            text += (text.empty() ? "" : ", ") + run;
    }
    return text;
}

std::string engineKeysExact(const SizeResult& r)
{
    std::size_t wrong = 0;
    for (const Fields& f : r.engineRuns)
        for (const char* name : {"local_missing", "local_extra", "central_missing", "central_extra"})
            wrong += std::strtoull(f.at(name).c_str(), nullptr, 10);
    return wrong == 0 ? std::string("yes") : "NO: " + std::to_string(wrong) + " keys off";
}

std::string peerStatements(const SizeResult& r)
{
    if (!r.peer.ran)
        return "-";
    const auto n = [&](const char* kind) { return printedCount(r.peer, kind); };
    return std::to_string(n("DELETE")) + " / " + std::to_string(n("UPDATE") + n("REPLACE")) + " / " +
           std::to_string(n("INSERT"));
}

std::string peerRows(const SizeResult& r)
{
    if (!r.peer.ran)
        return "-";
    const auto n = [&](const char* kind) { return printedCount(r.peer, kind); };
    return std::to_string(n("DELETE") + n("UPDATE") + n("REPLACE")) + " / " +
           std::to_string(n("INSERT") + n("UPDATE") + n("REPLACE"));
}

// The keys of the statements of these kinds that pt-table-sync printed.
std::set<long long> printedKeys(const PeerRun& run, std::initializer_list<const char*> kinds)
{
    std::set<long long> all;
    for (const char* kind : kinds)
        if (const auto at = run.keys.find(kind); at != run.keys.end())
            all.insert(at->second.begin(), at->second.end());
    return all;
}

std::string peerKeysExact(const SizeResult& r)
{
    if (!r.peer.ran || r.peer.timedOut)
        return "-";
    const bool exact = printedKeys(r.peer, {"DELETE"}) == r.ledger.of("apagada") &&
                       printedKeys(r.peer, {"UPDATE", "REPLACE"}) == r.ledger.of("alterada") &&
                       printedKeys(r.peer, {"INSERT"}) == r.ledger.of("inserida");
    return exact ? "yes" : "NO";
}

void printExactnessRows(const std::vector<SizeResult>& results)
{
    printRowOver(results, "generated: deleted/updated/inserted", [](const SizeResult& r) {
        return std::to_string(r.ledger.count("apagada")) + " / " + std::to_string(r.ledger.count("alterada")) + " / " +
               std::to_string(r.ledger.count("inserida"));
    });
    printRowOver(results, "generated: lojas_leram only",
                 [](const SizeResult& r) { return std::to_string(r.ledger.count("lojas")); });
    printRowOver(results, "expected divergent local / central", [](const SizeResult& r) {
        return std::to_string(r.ledger.expectedLocal().size()) + " / " + std::to_string(r.ledger.expectedCentral().size());
    });
    printRowOver(results, "(b) grid rows local / central", gridRows);
    printRowOver(results, "(b) same keys as generated (every run)", engineKeysExact, "exact");
    printRowOver(results, "(c) DELETE / UPDATE+REPLACE / INSERT", peerStatements);
    printRowOver(results, "(c) as local / central rows", peerRows);
    printRowOver(results, "(c) same keys as generated", peerKeysExact, "exact");
}

// A whole-number figure of the run with the update command; 0 where it has none.
unsigned long long applyCount(const SizeResult& r, const char* name)
{
    return std::strtoull(r.apply.count(name) ? r.apply.at(name).c_str() : "0", nullptr, 10);
}

// The update command's index-th message box (from 1), "title: text".
const std::string& applyMessage(const SizeResult& r, unsigned long long index)
{
    return r.apply.at("apply_message_" + std::to_string(index));
}

std::string rowsMarked(const SizeResult& r)
{
    return grouped(applyCount(r, "apply_marked_local")) + " + " + grouped(applyCount(r, "apply_marked_central"));
}

std::string everyMarkedRewritten(const SizeResult& r)
{
    const auto count = [&r](const char* name) { return applyCount(r, name); };
    const auto marked = count("apply_marked_local") + count("apply_marked_central");
    const bool all = marked > 0 && count("apply_rewritten") == marked && count("apply_missing") == 0 &&
                     count("apply_carried_local") == count("apply_marked_local") &&
                     count("apply_carried_central") == count("apply_marked_central") &&
                     count("apply_logged") == count("apply_rewritten");
    if (all)
        return "yes";
    return "NO: " + std::to_string(count("apply_missing")) + " missing, " +
           std::to_string(count("apply_carried_local") + count("apply_carried_central")) + " carried";
}

std::string msPerRewrittenRow(const SizeResult& r)
{
    const auto rows = applyCount(r, "apply_rewritten");
    return rows ? format("%.3f", 1000 * number(r.apply, "apply_seconds") / static_cast<double>(rows)) : std::string("-");
}

// The seconds per rewritten row over a unit cost, each side's unit weighted by its rows.
std::string perRowOver(const SizeResult& r, const char* local, const char* central)
{
    const double rows = static_cast<double>(applyCount(r, "apply_rewritten"));
    const double nl = static_cast<double>(applyCount(r, "apply_marked_local"));
    const double nc = static_cast<double>(applyCount(r, "apply_marked_central"));
    const double unit = nl + nc > 0 ? (nl * number(r.apply, local) + nc * number(r.apply, central)) / (nl + nc) : 0;
    return rows > 0 && unit > 0 ? format("%.1f", number(r.apply, "apply_seconds") / rows / unit) : std::string("-");
}

// Milliseconds on each side, "L / C".
std::string msLocalCentral(const SizeResult& r, const char* local, const char* central)
{
    return format("%.3f / %.3f", 1000 * number(r.apply, local), 1000 * number(r.apply, central));
}

std::string messageTitles(const SizeResult& r)
{
    std::string titles = std::to_string(applyCount(r, "apply_messages"));
    for (unsigned long long i = 1; i <= applyCount(r, "apply_messages"); ++i) {
        const std::string& m = applyMessage(r, i);
        titles += (i == 1 ? ": " : ", ") + m.substr(0, m.find(':'));
    }
    return titles;
}

// The update command, once per size after everything else: every divergent row of both grids
// marked, lojas_leram rewritten row by row.
void printUpdateRows(const std::vector<SizeResult>& results)
{
    printRowOver(results, "update: rows marked local + central", rowsMarked);
    printRowOver(results, "    rows rewritten", [](const SizeResult& r) { return grouped(applyCount(r, "apply_rewritten")); });
    printRowOver(results, "    every marked row rewritten", everyMarkedRewritten, "exact");
    printRowOver(results, "    applyMarkedRows, s",
                 [](const SizeResult& r) { return format("%.3f", number(r.apply, "apply_seconds")); });
    printRowOver(results, "    per rewritten row, ms", msPerRewrittenRow);
    printRowOver(results, "    statement log, one line alone, ms",
                 [](const SizeResult& r) { return format("%.3f", 1000 * number(r.apply, "log_line")); });
    printRowOver(results, "    one round trip (do 1), ms, L / C",
                 [](const SizeResult& r) { return msLocalCentral(r, "round_trip_local", "round_trip_central"); });
    printRowOver(results, "    per row / one round trip",
                 [](const SizeResult& r) { return perRowOver(r, "round_trip_local", "round_trip_central"); });
    printRowOver(results, "    one autocommit update, ms, L / C",
                 [](const SizeResult& r) { return msLocalCentral(r, "update_local", "update_central"); });
    printRowOver(results, "    per row / one autocommit update",
                 [](const SizeResult& r) { return perRowOver(r, "update_local", "update_central"); });
    printRowOver(results, "    message boxes (answered No, unseen)", messageTitles);
}

void printUpdateNotes(const std::vector<SizeResult>& results)
{
    for (const SizeResult& r : results) {
        std::printf("\nupdate command, %s rows: the local server runs with %s", grouped(r.ledger.localRows).c_str(),
                    r.apply.count("server_settings") ? r.apply.at("server_settings").c_str() : "-");
        for (unsigned long long i = 1; i <= applyCount(r, "apply_messages"); ++i)
            std::printf("\n  message %llu: %s", i, applyMessage(r, i).c_str());
    }
    std::printf("\n");
}

void printPeerNotes(const std::vector<SizeResult>& results)
{
    for (const SizeResult& r : results) {
        if (!r.peer.ran)
            continue;
        std::printf("\npt-table-sync, %s rows: %.2f s, exit status %d%s; its summary: %s\n  statements in %s\n",
                    grouped(r.ledger.localRows).c_str(), r.peer.seconds, r.peer.exitStatus,
                    r.peer.timedOut ? " (timed out, killed)" : "", r.peer.summary.c_str(), r.peer.outputPath.c_str());
        if (!r.peer.error.empty())
            std::printf("  its error output: %s\n", r.peer.error.c_str());
    }
}

void report(const Options& options, const std::vector<SizeResult>& results, double loadBefore)
{
    printReportHeading(options, loadBefore);
    printRowOver(results, "rows (local / central)", [](const SizeResult& r) {
        return grouped(r.ledger.localRows) + " / " + grouped(r.ledger.centralRows);
    }, "target");
    printRule(results);
    printTimeRows(results);
    printMachineRows(results);
    printRule(results);
    printExactnessRows(results);
    printRule(results);
    printUpdateRows(results);
    for (const SizeResult& r : results)
        printPhases(r, options);
    printUpdateNotes(results);
    printPeerNotes(results);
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
        if (arg == "--profile" || arg == "--apply") {
            (arg == "--profile" ? options.profileChild : options.applyChild) = true;
            continue;
        }
        if (arg == "--no-pt") {
            options.skipPt = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const QString value = QString::fromUtf8(argv[++i]);
        if (bench::setTableOption(options, arg, value))
            continue;
        if (arg == "--local")
            options.local = value;
        else if (arg == "--central")
            options.central = value;
        else if (arg == "--databases")
            options.databases = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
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

const char* const Arguments =
    "--option-file F [--local H] [--central H] [--port P] [--databases D,D]\n"
    "          [--table T] [--key K] [--repeats R] [--pt-timeout SECONDS] [--output-dir DIR] [--no-pt]\n"
    "(password from MYSQL_PWD; the option file is for pt-table-sync)";

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return bench::usage(argv[0], Arguments);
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
