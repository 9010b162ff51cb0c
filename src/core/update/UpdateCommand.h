#pragma once
// update/: the update command (UpdateCommand: applyMarkedRows and its preview), the snapshot's
// work columns the marks live in (WorkColumns) and the branch's marker code (LojasLeram).
//
// The update command: every marked row on screen gets its "lojas_leram" rewritten on the server
// its grid comes from, the local rows with the branch's code and the central rows with "*", so
// that the replication carries them across again. It takes the rows and their marks from the rows'
// owner (ShownRows) and tells it which rows it rewrote.

#include "Progress.h"
#include "Prompts.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ServerSide.h"

class QLockFile;
class ServerPair;
class ShownRows;

// The log of the statements of one run: replaced at the run's first statement, then each
// statement is appended (CR LF) and flushed before it is sent. A run that sends nothing leaves it.
// Every log it replaces is kept beside it: the last as "<name>.anterior.<ext>", the ones before as
// "<name>.anterior.2.<ext>", "<name>.anterior.3.<ext>", ... (the higher, the older), so that retrying
// an update that stopped half-way never loses the record of what any earlier one sent.
class StatementLog {
public:
    explicit StatementLog(QString path);
    ~StatementLog();
    // Takes the log for one update until release(): another update meanwhile (another copy of the
    // program in the same folder, or on Windows anywhere, as all write "c:\listadivergencia.txt")
    // fails to take it, saying which copy holds it, so each update's log stays whole. A copy that
    // ended without releasing it leaves nothing in the way. Holds "<log>.lock" beside it.
    void hold();
    void release();
    void append(const QString& statement);
    const QString& path() const { return path_; }
    // Whether this run wrote the log, and how many lines (statements) it holds.
    bool started() const { return started_; }
    int lines() const { return lines_; }
    // The n-th earlier log (1: the last one).
    static QString previousPath(const QString& path, int n = 1);

private:
    void keepEarlierLogs() const;

    QString path_;
    bool started_ = false;
    int lines_ = 0;
    std::unique_ptr<QLockFile> lock_;
};

// "c:\listadivergencia.txt" on Windows; beside the executable elsewhere.
QString defaultStatementLogPath();
// "reldiv.txt" beside the executable.
QString defaultHeldBackReportPath();

struct ApplySettings {
    QString tabela;
    QString codFisica;
    QString statementLogPath = defaultStatementLogPath();
    QString reportPath = defaultHeldBackReportPath();
    // The form of the dates in the report and in messages; the window passes the one it shows.
    QString reportDateFormat = QStringLiteral("dd/MM/yyyy");
    // Opens the held-back report for the technician, without waiting.
    std::function<void(const QString& path)> openReport;
    // Set (from the window's thread) to stop after the statement in flight (the batch in flight,
    // across a slow link).
    const std::atomic<bool>* stopRequested = nullptr;
    // Statements sent per round trip to a server that finds rows by its primary key: when unset,
    // one across a fast link, and batches of up to 200 across a slow one (a round trip of a
    // millisecond or more).
    std::optional<int> statementsPerRoundTrip;
};

struct ApplyResult {
    int rewritten = 0;
    std::array<int, 2> rewrittenOn{};  // local, central
    QStringList heldBack;  // report lines of RECEBER rows older than the other server's
    QStringList missing;   // rows that were gone from their server, by key
    QStringList ambiguous; // rows whose statement found more than one row: nothing changed, by key
    // Per side (local, central), the shown rows whose "lojas_leram" was rewritten.
    std::array<std::vector<int>, 2> sentRows;
};

// What the update command would send now, without sending anything.
struct UpdatePreview {
    std::array<QStringList, 2> statements;  // per side (local, central), in the order they would go
    QStringList heldBack;                    // the held-back report's lines (RECEBER's date rule)
    int rowsFor(Side side) const;
};

// Runs both passes (local, then central), each on its server's worker while the window keeps
// painting, and the closing messages. A pass that stops (the technician's stop, a server's error
// or a lost connection) ends the command with a report of what each server got and where the log
// is: as information when stopped on request, as the error otherwise.
ApplyResult applyMarkedRows(ServerPair& servers, ShownRows& shown, const ApplySettings& settings,
                            ProgressSink& progress, Prompts& prompts);
// The statements both passes would send now, written by the same code that sends them, with the
// date rule's held-back rows already left out. Reads both servers; writes only pending marks.
UpdatePreview previewMarkedRows(ServerPair& servers, ShownRows& shown, const ApplySettings& settings,
                                ProgressSink& progress, Prompts& prompts);
// The preview as text (CR LF lines): per server a comment line with its count, then its
// statements one a line as the log would get them; then the rows the date rule holds back.
QString updatePreviewText(const UpdatePreview& preview);
