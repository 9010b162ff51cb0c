/*
 * Drives a verification run over the tables listed in "tmp_tabelas" on the local connection. The
 * list query on the local QAux is the cursor that names the current table. Each table's snapshots
 * are built by the strategy, and their row counts are kept per table. Comparing a table hands the
 * strategy's two result sets to both sides' QRows grids. Both connections' session numbers are
 * recorded when the list is opened or the snapshots are rebuilt, so lostServer can name a server
 * whose session changed since. OpenTableList must run before the cursor methods and before
 * BuildAllSnapshots, which walks the open list.
 */
#include "DivergenceSession.h"

#include "ServerSide.h"

namespace {
const QString TableColumn = QStringLiteral("tabela");
}

DivergenceSession::DivergenceSession(ServerPair& servers, std::unique_ptr<ComparisonStrategy> strategy)
    : servers_(servers), strategy_(std::move(strategy))
{
}

DivergenceSession::~DivergenceSession() = default;

void DivergenceSession::OpenTableList()
{
    Query& list = servers_.local.QAux;
    list.setSql(QStringLiteral("select * from tmp_tabelas"));
    list.open();
    list.first();
    // These session numbers are what lostServer later compares against.
    rememberSessions();
}

void DivergenceSession::AbandonRun()
{
    // After this the list is closed and shownTable_ is cleared, so lostServer reports nothing.
    servers_.local.QAux.close();
    ForgetRows();
}

bool DivergenceSession::tableListOpen() const { return servers_.local.QAux.isOpen(); }

// A closed list counts as empty, so currentTable returns a null string instead of reading a closed
// query.
bool DivergenceSession::tableListEmpty() const { return !tableListOpen() || servers_.local.QAux.isEmpty(); }

QString DivergenceSession::currentTable() const
{
    return tableListEmpty() ? QString() : servers_.local.QAux.text(TableColumn);
}

bool DivergenceSession::MoveTable(int step)
{
    // Pending marks in both grids are written before leaving the table they belong to.
    for (Side side : {Side::Local, Side::Central})
        servers_[side].QRows.post();
    Query& list = servers_.local.QAux;
    const int before = list.currentRow();
    if (step < 0)
        list.prior();
    else
        list.next();
    // Movement is detected by the row index: at row 0 with a negative step, prior leaves the row
    // at 0 and false is returned.
    return list.currentRow() != before;
}

void DivergenceSession::BuildAllSnapshots(const WhileWaiting& whileWaiting, ProgressSink* progress)
{
    Query& list = servers_.local.QAux;
    // The snapshots live in the sessions they are built in: a lost one is replaced first.
    OnBothServers(servers_, [](ServerSide&, Connection& db) { db.reopenIfLost(); }, whileWaiting);
    // Sessions are recorded after the reopen, so a replaced session is not reported as lost.
    rememberSessions();
    for (list.first(); !list.eof(); list.next()) {
        const QString tabela = list.text(TableColumn);
        // Keyed by table name, so a rebuild overwrites the earlier counts.
        snapshotRows_[tabela] = strategy_->buildSnapshots(servers_, tabela, direction, whileWaiting, progress);
    }
    list.first();
}

void DivergenceSession::CompareCurrentTable(ProgressSink& progress)
{
    // The previous table's grids are closed first, so a failing compare leaves no stale rows
    // shown.
    ForgetRows();
    ComparisonRequest request;
    request.tabela = currentTable();
    request.direction = direction;
    request.keyColumns = PrimaryKeyColumns(servers_.local, request.tabela);
    // Counts are passed only for tables whose snapshots were built; otherwise the request keeps
    // its defaults.
    if (const auto counts = snapshotRows_.constFind(request.tabela); counts != snapshotRows_.constEnd()) {
        request.localRows = counts->local;
        request.centralRows = counts->central;
    }
    ComparisonResult result = strategy_->compare(servers_, request, progress);
    // Later comparisons of this table start from what is left.
    snapshotRows_[request.tabela] = {static_cast<std::uint64_t>(result.local.rowCount()),
                                     static_cast<std::uint64_t>(result.central.rowCount())};
    // Both grids adopt their rows under the same select text. shownTable_ is set last, so if
    // anything earlier throws it stays empty.
    const QString sql = SnapshotSelectSql(request.tabela);
    servers_.local.QRows.adopt(std::move(result.local), sql);
    servers_.central.QRows.adopt(std::move(result.central), sql);
    shownTable_ = request.tabela;
}

bool DivergenceSession::noDivergence() const
{
    return servers_.local.QRows.isEmpty() && servers_.central.QRows.isEmpty();
}

void DivergenceSession::ForgetRows()
{
    shownTable_.clear();
    for (Side side : {Side::Local, Side::Central}) {
        Query& rows = servers_[side].QRows;
        try {
            rows.close();
        } catch (const DbError&) {
            // The failed mark is dropped with its row; the rows must go either way.
            rows.close();
        }
    }
}

void DivergenceSession::Cancel()
{
    for (Side side : {Side::Local, Side::Central})
        servers_[side].cancelRunning();
}

void DivergenceSession::ClearCancel()
{
    for (Side side : {Side::Local, Side::Central})
        servers_[side].DB.clearCancel();
}

void DivergenceSession::rememberSessions()
{
    sessions_ = {servers_.local.DB.sessionNumber(), servers_.central.DB.sessionNumber()};
}

QString DivergenceSession::lostServer() const
{
    // With neither the list nor a grid open, nothing depends on the sessions.
    if (!tableListOpen() && shownTable_.isEmpty())
        return {};
    for (Side side : {Side::Local, Side::Central}) {
        const Connection& db = servers_[side].DB;
        // sessions_[0] is local and sessions_[1] is central, as rememberSessions fills them. Local
        // is checked first, so when both sessions changed only the local server's text is
        // returned.
        if (db.lost() || db.sessionNumber() != sessions_[side == Side::Local ? 0 : 1])
            return db.serverText();
    }
    return {};
}
