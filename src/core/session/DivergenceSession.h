#pragma once
// session/: a verification run as the main window lives it: its tables and direction
// (DivergenceSession), the rows on screen with their marks and why each is listed (ShownRows),
// and their export (DivergenceExport).
//
// What a verification run leaves behind and what table navigation moves: the run's table list
// (read from "tmp_tabelas" when a run opens it), the comparison direction, and
// the rows on screen. Those are only ever the rows of the table they were compared for: whatever
// could pair one table's name with another's rows forgets the rows.

#include "Comparison.h"
#include "ShownRows.h"
#include "Snapshots.h"

#include <QHash>

#include <array>
#include <cstdint>
#include <QString>

#include <memory>

class ServerPair;

class DivergenceSession {
public:
    explicit DivergenceSession(ServerPair& servers,
                               std::unique_ptr<ComparisonStrategy> strategy = makeDigestComparison());
    ~DivergenceSession();

    // The strategy of the runs from now on.
    void setStrategy(std::unique_ptr<ComparisonStrategy> strategy) { strategy_ = std::move(strategy); }

    // Kept for the program's life; a run that does not reach the direction window leaves it.
    ComparisonDirection direction = ComparisonDirection::LocalToCentral;

    // Reads the run's table list from "tmp_tabelas"; its first table is the current one.
    void openTableList();
    // A run abandoned after its selection: no list to step through, no rows to apply.
    void abandonRun();
    bool tableListOpen() const;
    bool tableListEmpty() const;
    QString currentTable() const;
    // Moves the table list; false when already at that end. Pending marks are written first.
    bool moveTable(int step);

    // Builds the snapshots of every listed table, in list order, each on both servers at once;
    // the list is back on its first row afterwards.
    void buildAllSnapshots(const WhileWaiting& whileWaiting, ProgressSink* progress = nullptr);
    // Makes that table of the list the current one; false when it already is or is not listed.
    // Pending marks are written first.
    bool moveToTable(qsizetype index);
    // Compares the current table and shows what is left of each snapshot, in key order on both
    // sides.
    void compareCurrentTable(ProgressSink& progress);
    // Compares every listed table not compared yet, for the counts of the whole run; the grids
    // keep what they show.
    void countAllTables(ProgressSink& progress);
    // The rows on screen.
    ShownRows& shownRows() { return shown_; }
    const ShownRows& shownRows() const { return shown_; }
    // The counts of every table compared in this run so far, by table.
    const QHash<QString, DifferenceCounts>& countsByTable() const { return counts_; }
    // The run's tables, in list order, and where the current one stands (from 0).
    const QStringList& tables() const { return tables_; }
    qsizetype currentIndex() const { return current_; }
    bool noDivergence() const;
    // Lets go of the rows on screen (after writing their pending marks, when possible).
    void forgetRows();
    // Stops whatever both servers are running for the session; from the window's thread.
    void cancel();
    // Lets the servers run statements again after a stop.
    void clearRunCancel();
    // The server ("servidor central (host)") whose session, and with it the run's temporary tables,
    // was lost since the run began; empty while the run's tables are all there, or no run is open.
    QString lostServer() const;
    // Asks both connections, without a round trip, whether their server ended the session while
    // it sat idle (only while no work runs on them).
    void noticeEndedSessions();

private:
    ComparisonResult compareTable(const QString& tabela, ProgressSink& progress);

    ServerPair& servers_;
    std::unique_ptr<ComparisonStrategy> strategy_;
    void rememberSessions();

    // The run's table list, read from "tmp_tabelas" when the run opens it, and the current table.
    QStringList tables_;
    qsizetype current_ = 0;
    bool listOpen_ = false;
    ShownRows shown_;
    QHash<QString, DifferenceCounts> counts_;
    // Each server's session number when the run began; its work tables live in that session.
    std::array<std::uint64_t, 2> sessions_{};
    // Row counts from the latest build of each table's snapshots; the progress bar's maximum.
    QHash<QString, SnapshotRows> snapshotRows_;
};
