#pragma once
// The update command: every marked row of the current table's grids gets its "lojas_leram"
// rewritten on the server its grid comes from, the local rows with the branch's code and the
// central rows with "*", so that the replication carries them across again.

#include "Progress.h"

#include <QString>
#include <QStringList>

#include <functional>

class ServerPair;

// The log of the statements of one run: replaced at the run's first statement, then each
// statement is appended (CR LF) and flushed before it is sent. A run that sends nothing leaves it.
class StatementLog {
public:
    explicit StatementLog(QString path);
    void append(const QString& statement);
    const QString& path() const { return path_; }

private:
    QString path_;
    bool started_ = false;
};

// "c:\listadivergencia.txt" on Windows; beside the executable elsewhere.
QString DefaultStatementLogPath();
// "reldiv.txt" beside the executable.
QString DefaultHeldBackReportPath();

struct ApplySettings {
    QString tabela;
    QString codFisica;
    QString statementLogPath = DefaultStatementLogPath();
    QString reportPath = DefaultHeldBackReportPath();
    // Opens the held-back report for the technician, without waiting.
    std::function<void(const QString& path)> openReport;
};

struct ApplyResult {
    int rewritten = 0;
    QStringList heldBack;  // report lines of RECEBER rows older than the other server's
    QStringList missing;   // rows that were gone from their server, by key
    QStringList ambiguous; // rows whose statement found more than one row: nothing changed, by key
};

// Runs both passes (local, then central) and the closing messages.
ApplyResult ApplyMarkedRows(ServerPair& servers, const ApplySettings& settings, ProgressSink& progress);
