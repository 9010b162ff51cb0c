#include "DivergenceSession.h"

#include "ServerSide.h"
#include "WorkTables.h"

#include <algorithm>

DivergenceSession::DivergenceSession(ServerPair& servers, std::unique_ptr<ComparisonStrategy> strategy)
    : servers_(servers), strategy_(std::move(strategy))
{
}

DivergenceSession::~DivergenceSession() = default;

void DivergenceSession::openTableList()
{
    tables_ = readTableList(servers_.local.db);
    counts_.clear();
    sent_.clear();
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
    sent_.clear();
    listOpen_ = false;
    forgetRows();
}

bool DivergenceSession::tableListOpen() const { return listOpen_; }

bool DivergenceSession::tableListEmpty() const { return tables_.isEmpty(); }

QString DivergenceSession::currentTable() const { return tableListEmpty() ? QString() : tables_[current_]; }

bool DivergenceSession::moveTable(int step)
{
    for (Side side : {Side::Local, Side::Central})
        servers_[side].gridRows.post();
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
    showOnGrids(servers_, result, tabela);
    differences_ = std::move(result.differences);
    if (const auto sent = sent_.constFind(tabela); sent != sent_.constEnd()) {
        differences_.markSent(Side::Local, (*sent)[0]);
        differences_.markSent(Side::Central, (*sent)[1]);
    }
    shownTable_ = tabela;
}

void DivergenceSession::markSent(const std::array<std::vector<int>, 2>& rows)
{
    if (shownTable_.isEmpty())
        return;
    auto& sent = sent_[shownTable_];
    for (std::size_t side = 0; side < 2; ++side) {
        sent[side].insert(sent[side].end(), rows[side].begin(), rows[side].end());
        differences_.markSent(side == 0 ? Side::Local : Side::Central, rows[side]);
    }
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
    for (Side side : {Side::Local, Side::Central})
        servers_[side].gridRows.post();
    current_ = index;
    return true;
}

bool DivergenceSession::noDivergence() const
{
    return servers_.local.gridRows.isEmpty() && servers_.central.gridRows.isEmpty();
}

void DivergenceSession::forgetRows()
{
    shownTable_.clear();
    differences_ = {};
    for (Side side : {Side::Local, Side::Central}) {
        Query& rows = servers_[side].gridRows;
        try {
            rows.close();
        } catch (const DbError&) {
            // The failed mark is dropped with its row; the rows must go either way.
            rows.close();
        }
    }
}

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
    if (!tableListOpen() && shownTable_.isEmpty())
        return {};
    for (Side side : {Side::Local, Side::Central}) {
        const Connection& db = servers_[side].db;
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
