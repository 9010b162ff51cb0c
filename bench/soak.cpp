// Many verification runs and updates in a row in one process, as a technician would do them in
// one session of the main window, without a window: each run chooses the table, builds the
// snapshots, compares, marks every row of both grids and rewrites them. Reports the time of each
// step and the resident size after each run. Run by hand through bench/run-soak.
//
//   tessivar-bench-soak --local 127.0.0.8 --central 127.0.0.9 --database soak [--runs 200] [--rows 100000]
//
// The database holds PRODUTO from bench/produto.sql on both servers (keys 2 apart), the central copy
// changed by bench/produto_divergence_central.sql, and "gerado" on central, the record of what it
// changed. Before each run the divergent rows are made fresh again: their lojas_leram is set back
// on both servers, so the update rewrites every one of them, and the central copies of the updated
// rows get a new remark, so each run reads rows it has not seen. Every run must find exactly the
// recorded rows and rewrite every one of them; the benchmark stops at the first that does not.
// The password comes from MYSQL_PWD.

#include "BenchSupport.h"
#include "DivergenceSession.h"
#include "LojasLeram.h"
#include "ServerSide.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench::BothSides;
using bench::format;
using bench::grouped;
using bench::secondsSince;
using Clock = std::chrono::steady_clock;

struct Options : bench::TableOptions {
    Options() : TableOptions{.database = QStringLiteral("soak"), .table = QStringLiteral("PRODUTO")} {}
    QString local = QStringLiteral("127.0.0.8");
    QString central = QStringLiteral("127.0.0.9");
    int runs = 200;
    std::uint64_t rows = 100000;  // the local table's row count, checked before the first run
};

// The run from which growth is measured: by then the allocator and the connections have settled.
constexpr int SettledRun = 10;
constexpr double GrowthTarget = 5.0;  // per cent, from the settled run to the last

// lojas_leram of the divergent rows before each update: neither side's code ("C" for branch 12
// locally, "*" centrally), so every statement of the update changes its row.
const QString StaleMarker = QStringLiteral("*1*53*");
const QString SuccessText = QStringLiteral("Atualização realizada com sucesso!");

struct RunFigures {
    int run = 0;
    double verification = 0;  // openTableList + buildAllSnapshots + compareCurrentTable
    double marking = 0;       // "mark all" on both grids
    double update = 0;        // applyMarkedRows
    long rssKb = 0;           // VmRSS right after the update
    double heapMiB = 0;       // what malloc holds in use then (mallinfo2)
};

[[noreturn]] void fail(int run, const std::string& what)
{
    throw std::runtime_error((run == 0 ? std::string("before the first run") : "run " + std::to_string(run)) + ": " + what);
}

void expect(int run, bool holds, const std::string& what)
{
    if (!holds)
        fail(run, what);
}

std::string sizes(std::size_t found, std::size_t expected)
{
    return std::to_string(found) + " (expected " + std::to_string(expected) + ")";
}

double heapInUseMiB()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The generator's divergent rows, and what every run must therefore find and rewrite.
struct Expected {
    std::set<long long> local;     // deleted or changed on central
    std::set<long long> central;   // inserted or changed on central
    std::set<long long> changed;   // changed on central (in both lists)
};

Expected expectedRows(const bench::Ledger& ledger)
{
    return {ledger.expectedLocal(), ledger.expectedCentral(), ledger.of("alterada")};
}

// Runs an update that must find exactly `rows` rows.
void execFinding(ServerSide& side, const QString& sql, std::size_t rows, int run)
{
    const std::uint64_t found = side.db.exec(sql);
    expect(run, found == rows, "making the rows differ again on the " + side.label().toStdString() + " server found " +
                                   sizes(found, rows) + " rows");
}

// Sets the divergent rows back to a stale lojas_leram on both servers and gives the central copies
// of the changed rows a remark of this run, so they still differ and are read anew.
void makeRowsDifferAgain(ServerPair& servers, const Options& options, const Expected& expected, int run)
{
    const QString table = Connection::quoteName(options.table);
    const QString key = Connection::quoteName(options.key);
    const QString stale = servers.local.db.quoteText(StaleMarker);
    execFinding(servers.local,
                QStringLiteral("update %1 set lojas_leram = %2 where %3 in (%4)")
                    .arg(table, stale, key, bench::keyList(expected.local)),
                expected.local.size(), run);
    execFinding(servers.central,
                QStringLiteral("update %1 set lojas_leram = %2, observacao = if(%3 in (%4), %5, observacao) "
                               "where %3 in (%6)")
                    .arg(table, stale, key, bench::keyList(expected.changed),
                         servers.central.db.quoteText(QStringLiteral("rodada %1").arg(run)),
                         bench::keyList(expected.central)),
                expected.central.size(), run);
}

// A verification run as the main window makes it: the work tables the selection and filter windows
// leave, then the run; the seconds from opening the table list to the rows in both grids.
double verify(ServerPair& servers, DivergenceSession& session, const Options& options)
{
    session.forgetRows();
    bench::chooseWholeTable(servers.local, options);
    const auto start = Clock::now();
    session.openTableList();
    session.buildAllSnapshots({});
    QuietProgress progress;
    session.compareCurrentTable(progress);
    return secondsSince(start);
}

void checkGrid(const ShownRows& shown, Side side, const Options& options, const std::set<long long>& expected, int run)
{
    const char* name = side == Side::Local ? "local" : "central";
    const bench::KeyCheck check = bench::checkKeys(bench::gridKeys(shown, side, options.key), expected);
    expect(run, check.exact(),
           std::string("the ") + name + " grid shows " + sizes(check.found, expected.size()) + " rows, " +
               std::to_string(check.missing) + " expected keys missing, " + std::to_string(check.extra) + " others");
}

void checkUpdate(ServerPair& servers, const Options& options, const Expected& expected, const bench::ApplyRun& apply,
                 const ApplySettings& settings, int run)
{
    const ApplyResult& r = apply.result;
    const std::size_t all = expected.local.size() + expected.central.size();
    expect(run, static_cast<std::size_t>(r.rewrittenOn[0]) == expected.local.size(),
           "rewritten locally " + sizes(static_cast<std::size_t>(r.rewrittenOn[0]), expected.local.size()));
    expect(run, static_cast<std::size_t>(r.rewrittenOn[1]) == expected.central.size(),
           "rewritten centrally " + sizes(static_cast<std::size_t>(r.rewrittenOn[1]), expected.central.size()));
    expect(run, static_cast<std::size_t>(r.rewritten) == all, "rewritten " + sizes(static_cast<std::size_t>(r.rewritten), all));
    expect(run, r.missing.isEmpty() && r.ambiguous.isEmpty() && r.heldBack.isEmpty(),
           std::to_string(r.missing.size()) + " missing, " + std::to_string(r.ambiguous.size()) + " ambiguous, " +
               std::to_string(r.heldBack.size()) + " held-back rows");
    expect(run, apply.messages.size() == 1 && apply.messages[0].text == SuccessText,
           std::to_string(apply.messages.size()) + " messages, the first: " +
               (apply.messages.empty() ? std::string("-") : bench::oneLine(apply.messages[0].text)));
    const std::size_t logged = bench::loggedUpdates(settings.statementLogPath);
    expect(run, logged == all, "statement log lines " + sizes(logged, all));
    const std::uint64_t local = bench::rowsCarrying(servers.local.db, options,
                                                      lojasLeramCode(branchNumber(settings.codFisica)), expected.local);
    const std::uint64_t central = bench::rowsCarrying(servers.central.db, options, QStringLiteral("*"), expected.central);
    expect(run, local == expected.local.size(), "local rows carrying the branch's code " + sizes(local, expected.local.size()));
    expect(run, central == expected.central.size(), "central rows carrying \"*\" " + sizes(central, expected.central.size()));
}

RunFigures soakRun(ServerPair& servers, DivergenceSession& session, const Options& options, const Expected& expected,
                   const QTemporaryDir& folder, int run)
{
    RunFigures f;
    f.run = run;
    makeRowsDifferAgain(servers, options, expected, run);
    f.verification = verify(servers, session, options);
    checkGrid(session.shownRows(), Side::Local, options, expected.local, run);
    checkGrid(session.shownRows(), Side::Central, options, expected.central, run);

    const auto markStart = Clock::now();
    const BothSides<std::set<long long>> marked = bench::markEveryRow(session.shownRows(), options.key);
    f.marking = secondsSince(markStart);
    expect(run, marked[0] == expected.local && marked[1] == expected.central,
           "marked " + std::to_string(marked[0].size()) + " + " + std::to_string(marked[1].size()) + " rows");

    const ApplySettings settings = bench::applySettings(session, folder);
    const bench::ApplyRun apply = bench::applyAnsweringNo(servers, session.shownRows(), settings);
    f.update = apply.seconds;
    f.rssKb = bench::residentKb().now;
    f.heapMiB = heapInUseMiB();
    checkUpdate(servers, options, expected, apply, settings, run);
    return f;
}

// ---------------------------------------------------------------------------------------------
// The report.

double mib(long kb) { return static_cast<double>(kb) / 1024.0; }

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

template <class Get>
Spread spreadOver(const std::vector<RunFigures>& runs, Get get)
{
    std::vector<double> values;
    for (const RunFigures& f : runs)
        values.push_back(get(f));
    return spreadOf(values);
}

void printRunRow(const RunFigures& f)
{
    std::printf("  %5d | %14.3f | %7.3f | %8.3f | %9.1f | %15.2f\n", f.run, f.verification, f.marking, f.update,
                mib(f.rssKb), f.heapMiB);
}

void printSpreadRow(const char* caption, const Spread& s)
{
    std::printf("  %-18s %8.3f / %.3f / %.3f\n", caption, s.min, s.median, s.max);
}

void report(const Options& options, const bench::Ledger& ledger, const Expected& expected,
            const std::vector<RunFigures>& runs, long rssBeforeKb, double seconds)
{
    std::printf("\nSoak: %d verification runs and updates of %s in one process; local %s (%s rows), central %s (%s "
                "rows)\n",
                static_cast<int>(runs.size()), qPrintable(options.table), qPrintable(options.local),
                grouped(ledger.localRows).c_str(), qPrintable(options.central), grouped(ledger.centralRows).c_str());
    std::printf("every run: %zu local + %zu central divergent rows found (the generator's keys), marked and "
                "rewritten, one message (\"%s\"); %.0f s in all\n\n",
                expected.local.size(), expected.central.size(), qPrintable(SuccessText), seconds);
    std::printf("    run | verification s |  mark s | update s | VmRSS MiB | heap in use MiB\n");
    std::printf("  ------+----------------+---------+----------+-----------+----------------\n");
    for (const RunFigures& f : runs)
        if (f.run == 1 || f.run == SettledRun || f.run % 50 == 0 || f.run == static_cast<int>(runs.size()))
            printRunRow(f);

    std::printf("\n  seconds, all runs   min / median / max\n");
    printSpreadRow("verification", spreadOver(runs, [](const RunFigures& f) { return f.verification; }));
    printSpreadRow("mark", spreadOver(runs, [](const RunFigures& f) { return f.marking; }));
    printSpreadRow("update", spreadOver(runs, [](const RunFigures& f) { return f.update; }));

    const RunFigures& settled = runs[static_cast<std::size_t>(std::min<int>(SettledRun, static_cast<int>(runs.size())) - 1)];
    const RunFigures& last = runs.back();
    const std::vector<RunFigures> later(runs.begin() + settled.run - 1, runs.end());
    const Spread rss = spreadOver(later, [](const RunFigures& f) { return mib(f.rssKb); });
    const double growth = 100.0 * static_cast<double>(last.rssKb - settled.rssKb) / static_cast<double>(settled.rssKb);
    const auto line = [](const std::string& caption, const std::string& value) {
        std::printf("  %-38s %s\n", caption.c_str(), value.c_str());
    };
    const auto runs2 = std::to_string(settled.run) + " / " + std::to_string(last.run);
    std::printf("\n");
    line("VmRSS before the first run", format("%.1f MiB", mib(rssBeforeKb)));
    line("VmRSS after run " + runs2, format("%.1f / %.1f MiB", mib(settled.rssKb), mib(last.rssKb)));
    line("VmRSS after runs " + std::to_string(settled.run) + "-" + std::to_string(last.run) + ", min / max",
         format("%.1f / %.1f MiB", rss.min, rss.max));
    line("VmHWM (peak) at the end", format("%.1f MiB", mib(bench::residentKb().peak)));
    // mallinfo2 says 0 under a tool that replaces malloc.
    if (settled.heapMiB > 0)
        line("heap in use after run " + runs2,
             format("%.2f / %.2f MiB (%+.2f %%)", settled.heapMiB, last.heapMiB,
                    100.0 * (last.heapMiB - settled.heapMiB) / settled.heapMiB));
    line("growth of VmRSS, run " + std::to_string(settled.run) + " to " + std::to_string(last.run),
         format("%+.2f %% (target <= %.0f %%): ", growth, GrowthTarget) + (growth <= GrowthTarget ? "met" : "NOT met"));
    std::printf("\n");
}

bool parse(int argc, char** argv, Options& options)
{
    const bool known = bench::parseOptions(argc, argv, options, [&options](const std::string& name, const QString& value) {
        if (name == "--local")
            options.local = value;
        else if (name == "--central")
            options.central = value;
        else if (name == "--runs")
            options.runs = value.toInt();
        else if (name == "--rows")
            options.rows = value.toULongLong();
        else
            return false;
        return true;
    });
    return known && options.runs >= 1 && options.rows >= 1;
}

const char* const Arguments =
    "[--local H] [--central H] [--port P] [--database D] [--table T] [--key K] [--runs N] [--rows N]\n"
    "(password from MYSQL_PWD)";

int soak(const Options& options)
{
    ServerPair servers;
    servers.local.db.open(bench::connectionParams(options.local, options.port, QStringLiteral("root"), options.database));
    servers.central.db.open(
        bench::connectionParams(options.central, options.port, QStringLiteral("root"), options.database));
    const bench::Ledger ledger = bench::readLedger(servers.local.db, servers.central.db, options.table);
    const Expected expected = expectedRows(ledger);
    expect(0, ledger.localRows == options.rows, "the local table has " + sizes(ledger.localRows, options.rows) + " rows");
    expect(0, !expected.local.empty() && !expected.central.empty(), "the generator's record lists no divergent rows");

    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder for the statement log");
    DivergenceSession session(servers);
    std::vector<RunFigures> runs;
    runs.reserve(static_cast<std::size_t>(options.runs));  // so that our own record does not grow the heap
    const long rssBeforeKb = bench::residentKb().now;
    const auto start = Clock::now();
    for (int run = 1; run <= options.runs; ++run) {
        runs.push_back(soakRun(servers, session, options, expected, folder, run));
        const RunFigures& f = runs.back();
        std::fprintf(stderr, "soak: run %d: verification %.3f s, mark %.3f s, update %.3f s, VmRSS %.1f MiB, heap %.3f MiB\n",
                     run, f.verification, f.marking, f.update, mib(f.rssKb), f.heapMiB);
    }
    report(options, ledger, expected, runs, rssBeforeKb, secondsSince(start));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return bench::usage(argv[0], Arguments);
    // The engine waits for both servers with Qt's event processing.
    int appArgc = 1;
    char name[] = "tessivar-bench-soak";
    char* appArgv[] = {name, nullptr};
    QCoreApplication app(appArgc, appArgv);
    try {
        return soak(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak: FAILED: %s\n", e.what());
        return 1;
    }
}
