/*
 * Holds one verification run over the pair of servers. It keeps the table list read on the local
 * connection, the current table, per-table difference counts, snapshot row counts, and the
 * ShownRows that display the current comparison. A run opens with openTableList, builds snapshots
 * through the strategy with buildAllSnapshots, then compares tables through compareTable, which
 * feeds compareSnapshots the latest row counts and records what is left. Session numbers are
 * remembered when the list opens and when snapshots are built, which lets lostServer report a
 * server whose session changed since.
 */
#include "DivergenceSession.h"

#include "ServerSide.h"
#include "WorkTables.h"

#include <algorithm>

DivergenceSession::DivergenceSession(ServerPair& servers, std::unique_ptr<ComparisonStrategy> strategy)
    : servers_(servers), strategy_(std::move(strategy)), shown_(servers)
{
}

DivergenceSession::~DivergenceSession() = default;

void DivergenceSession::openTableList()
{
    tables_ = readTableList(servers_.local.db);
    counts_.clear();
    // A new list starts a new run, so rows the update sent in an earlier run no longer show as
    // sent.
    shown_.forgetSent();
    current_ = 0;
    listOpen_ = true;
    rememberSessions();
}

void DivergenceSession::abandonRun()
{
    for (Side side : {Side::Local, Side::Central})
        servers_[side].db.setHoldsRunTables(false);
    tables_.clear();
    counts_.clear();
    shown_.forgetSent();
    listOpen_ = false;
    forgetRows();
}

bool DivergenceSession::tableListOpen() const { return listOpen_; }

bool DivergenceSession::tableListEmpty() const { return tables_.isEmpty(); }

QString DivergenceSession::currentTable() const { return tableListEmpty() ? QString() : tables_[current_]; }

bool DivergenceSession::moveTable(int step)
{
    shown_.writePendingMarks();
    // Any negative step moves back one and any other step moves forward one. The clamp keeps the
    // index inside the list, and an empty list stays at 0. Example: with 3 tables at index 2, step
    // 1 clamps 3 back to 2 and returns false.
    const qsizetype next = std::clamp<qsizetype>(current_ + (step < 0 ? -1 : 1), 0, std::max<qsizetype>(tables_.size() - 1, 0));
    const bool moved = next != current_;
    current_ = next;
    return moved;
}

void DivergenceSession::buildAllSnapshots(const WhileWaiting& whileWaiting, ProgressSink* progress)
{
    // The snapshots live in the sessions they are built in: a lost one, or one the server ended
    // since, is replaced first; the last run's tables go with it.
    onBothServers(
        servers_,
        [](ServerSide&, Connection& db) {
            db.setHoldsRunTables(false);
            db.closedWhileIdle(true);
            db.reopenIfLost();
        },
        whileWaiting);
    // Remembered after the reopen, so a reconnect made here is not later reported as a lost
    // session.
    rememberSessions();
    for (Side side : {Side::Local, Side::Central})
        servers_[side].db.setHoldsRunTables(true);
    for (const QString& tabela : tables_)
        snapshotRows_[tabela] = strategy_->buildSnapshots(servers_, tabela, whileWaiting, progress);
    current_ = 0;
}

ComparisonResult DivergenceSession::compareTable(const QString& tabela, ProgressSink& progress)
{
    ComparisonRequest request;
    request.tabela = tabela;
    request.direction = direction;
    request.keyColumns = primaryKeyColumns(servers_.local, tabela);
    // A table with no recorded snapshot counts leaves the request's row counts at their defaults.
    if (const auto counts = snapshotRows_.constFind(tabela); counts != snapshotRows_.constEnd()) {
        request.localRows = counts->local;
        request.centralRows = counts->central;
    }
    ComparisonResult result = compareSnapshots(servers_, request, progress);
    // Later comparisons of this table start from what is left.
    snapshotRows_[tabela] = {static_cast<std::uint64_t>(result.local.rowCount()),
                             static_cast<std::uint64_t>(result.central.rowCount())};
    counts_[tabela] = result.differences.counts();
    return result;
}

void DivergenceSession::compareCurrentTable(ProgressSink& progress)
{
    forgetRows();
    const QString tabela = currentTable();
    ComparisonResult result = compareTable(tabela, progress);
    shown_.show(tabela, result);
}

void DivergenceSession::countAllTables(ProgressSink& progress)
{
    for (const QString& tabela : tables_)
        if (!counts_.contains(tabela))
            compareTable(tabela, progress);
}

bool DivergenceSession::moveToTable(qsizetype index)
{
    if (index < 0 || index >= tables_.size() || index == current_)
        return false;
    shown_.writePendingMarks();
    current_ = index;
    return true;
}

bool DivergenceSession::noDivergence() const { return shown_.isEmpty(); }

void DivergenceSession::forgetRows() { shown_.forget(); }

void DivergenceSession::cancel()
{
    for (Side side : {Side::Local, Side::Central})
        servers_[side].cancelRunning();
}

void DivergenceSession::clearRunCancel()
{
    for (Side side : {Side::Local, Side::Central})
        servers_[side].db.clearCancel();
}

void DivergenceSession::rememberSessions()
{
    sessions_ = {servers_.local.db.sessionNumber(), servers_.central.db.sessionNumber()};
}

QString DivergenceSession::lostServer() const
{
    // Nothing can be lost while no list is open and no table's rows are shown.
    if (!tableListOpen() && shown_.table().isEmpty())
        return {};
    for (Side side : {Side::Local, Side::Central}) {
        const Connection& db = servers_[side].db;
        // A session number different from the remembered one means the connection reopened, and
        // the temporary tables of the old session went with it.
        if (db.lost() || db.sessionNumber() != sessions_[side == Side::Local ? 0 : 1])
            return db.serverText();
    }
    return {};
}

void DivergenceSession::noticeEndedSessions()
{
    for (Side side : {Side::Local, Side::Central})
        servers_[side].db.closedWhileIdle();
}
