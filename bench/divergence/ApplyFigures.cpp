#include "ApplyFigures.h"

#include "Clocks.h"
#include "Connection.h"
#include "DivergenceSession.h"
#include "LojasLeram.h"
#include "UpdateCommand.h"
#include "ResultSet.h"
#include "ServerSide.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace bench::divergence {

namespace {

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
    printLinkUse("apply_link", f.link);
    std::printf("apply_messages %zu\n", f.run.messages.size());
    for (std::size_t i = 0; i < f.run.messages.size(); ++i)
        std::printf("apply_message_%zu %s: %s\n", i + 1, oneLine(f.run.messages[i].title).c_str(),
                    oneLine(f.run.messages[i].text.left(200)).c_str());
}

}  // namespace

void measureApply(ServerPair& servers, DivergenceSession& session, const Options& options)
{
    ApplyFigures f;
    f.marked = markEveryRow(session.shownRows(), options.key);
    f.roundTrip = {roundTripSeconds(servers.local.db), roundTripSeconds(servers.central.db)};
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder for the update command's files");
    const ApplySettings settings = applySettings(session, folder);
    LinkMeter link(options);
    f.run = applyAnsweringNo(servers, session.shownRows(), settings);
    f.link = link.used();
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

}  // namespace bench::divergence
