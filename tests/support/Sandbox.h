#pragma once
// Access to the sandbox servers started by scripts/sandbox, and scratch databases on them.

#include "Query.h"
#include "QtPrinters.h"

#include <QMap>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>

namespace sandbox {

QString localHost();
QString centralHost();
QString password();
// A host on which nothing listens: connections are refused at once.
QString deadHost();

ConnectionParams params(const QString& host, const QString& database = {});

// A database of its own on both servers, created empty and dropped again at the end.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const QString& prefix = QStringLiteral("t"));
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const QString& name() const { return name_; }
    // Runs statements (separated by ";\n") on one server, inside this database.
    void execLocal(const QString& sql);
    void execCentral(const QString& sql);
    // Table "filial" on both servers, with the given value rows ("(1, '2.0.2.2'), ...").
    void createFilial(const QString& localRows, const QString& centralRows);
    Connection connectLocal() const;
    Connection connectCentral() const;

private:
    QString name_;
};

// The sandbox server that listens on a host, found by its bind address, for tests of what the
// program does when a server fails. Such tests must not run beside others (RUN_SERIAL).
class ServerProcess {
public:
    explicit ServerProcess(const QString& host);
    // SIGSTOP / SIGCONT: the server keeps its connections but answers nothing.
    void freeze();
    void thaw();
    // Stops the server (SIGTERM, or SIGKILL when killed) and starts it again with the same command
    // line; returns when it answers.
    void restart(bool killed = false);
    // The two halves of a restart, for what the program does while the server is down.
    void stop(bool killed = false);
    void start();

private:
    QString host_;
    qint64 pid_ = 0;
    QStringList commandLine_;
};

// Ends a session from the server's side, as an administrator's KILL does.
void killSession(const QString& host, unsigned long threadId);

// Writes a configuration file "sistema_quv.ini" into a temporary folder.
class ConfigFile {
public:
    // sections: section name -> list of "key=value" lines.
    explicit ConfigFile(const QMap<QString, QStringList>& sections);
    explicit ConfigFile(const QByteArray& rawContent);
    QString path() const;
    void rewrite(const QByteArray& rawContent);

private:
    QTemporaryDir dir_;
};

// The usual configuration for a scratch database: both sandbox servers, the enciphered password.
QMap<QString, QStringList> configFor(const ScratchDatabase& db, const QString& codFisica = QStringLiteral("12"),
                                     const QString& codLogica = QStringLiteral("12"));

}  // namespace sandbox
