/*
 * Gives tests the sandbox servers' hosts and connection parameters and scratch databases created
 * on both servers under a unique name. It also controls a running server process found through
 * /proc, and writes configuration files into a directory of their own. ServerProcess records the
 * server's pid and full command line when it is constructed, and construction throws if no
 * matching process is found. stop signals the recorded pid, and start reruns the recorded command
 * line and records the new pid, so a restart keeps later calls aimed at the live server.
 * ScratchDatabase drops its database on both hosts when it goes.
 */
#include "Sandbox.h"

#include "Cipher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <stdexcept>

namespace sandbox {

// The hosts and password are fixed at build time by macros.
QString localHost() { return QStringLiteral(TESSIVAR_TEST_LOCAL_HOST); }
QString centralHost() { return QStringLiteral(TESSIVAR_TEST_CENTRAL_HOST); }
QString password() { return QStringLiteral(TESSIVAR_TEST_DB_PASSWORD); }
QString deadHost() { return QStringLiteral("127.0.0.99"); }

ConnectionParams params(const QString& host, const QString& database)
{
    ConnectionParams p;
    p.host = host;
    p.user = QStringLiteral("root");
    p.password = password();
    p.database = database;
    p.connectTimeoutSeconds = 5;
    return p;
}

namespace {
void execAll(const QString& host, const QString& database, const QString& sql)
{
    Connection connection;
    connection.open(params(host, database));
    // The script is split at ";\n", so each statement must end its line with ";". A ";" inside a
    // line stays within its statement. For example, "a;\nb;\n" runs "a" and then "b", and the
    // empty last piece is skipped.
    for (const QString& statement : sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts))
        if (!statement.trimmed().isEmpty())
            connection.exec(statement);
}
}  // namespace

ServerProcess::ServerProcess(const QString& host) : host_(host)
{
    const QString bind = QStringLiteral("--bind-address=") + host;
    // Entries that are not numbers, and processes whose cmdline cannot be opened, are skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!isPid || !file.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments;
        // cmdline holds the arguments separated by NUL bytes. Empty pieces, such as the one after
        // the trailing NUL, are dropped.
        for (const QByteArray& argument : file.readAll().split('\0'))
            if (!argument.isEmpty())
                arguments << QString::fromLocal8Bit(argument);
        // The first process whose program path ends in "mariadbd" and that has the exact
        // "--bind-address=<host>" argument is taken.
        if (!arguments.isEmpty() && arguments.first().endsWith(QStringLiteral("mariadbd")) && arguments.contains(bind)) {
            pid_ = pid;
            commandLine_ = arguments;
            return;
        }
    }
    throw std::runtime_error("no sandbox server listens on " + host.toStdString());
}

#ifdef Q_OS_WIN
// The servers are processes of the Linux host; the Windows build of the tests, under Wine, cannot
// signal them (scripts/windows-test leaves out the tests that need it).
void ServerProcess::freeze() { throw std::runtime_error("a Windows test cannot freeze the sandbox servers"); }

void ServerProcess::thaw() { throw std::runtime_error("a Windows test cannot thaw the sandbox servers"); }

void ServerProcess::restart(bool) { throw std::runtime_error("a Windows test cannot restart the sandbox servers"); }

void ServerProcess::stop(bool) { throw std::runtime_error("a Windows test cannot stop the sandbox servers"); }

void ServerProcess::start() { throw std::runtime_error("a Windows test cannot start the sandbox servers"); }
#else
// SIGSTOP suspends the server without closing its connections; thaw resumes it with SIGCONT.
void ServerProcess::freeze() { ::kill(static_cast<pid_t>(pid_), SIGSTOP); }

void ServerProcess::thaw() { ::kill(static_cast<pid_t>(pid_), SIGCONT); }

void ServerProcess::restart(bool killed)
{
    stop(killed);
    start();
}

void ServerProcess::stop(bool killed)
{
    ::kill(static_cast<pid_t>(pid_), SIGCONT);
    ::kill(static_cast<pid_t>(pid_), killed ? SIGKILL : SIGTERM);
    // Waits up to 60 seconds, polling every 20 ms, for the pid's /proc entry to vanish. After the
    // deadline it returns without an error.
    QDeadlineTimer gone(60000);
    while (QFile::exists(QStringLiteral("/proc/%1").arg(pid_)) && !gone.hasExpired())
        QThread::msleep(20);
}

void ServerProcess::start()
{
    // Nothing of the test's own output may stay open in the server, or the test runner would wait
    // for it.
    QProcess server;
    // The server is rerun with exactly the command line the constructor found.
    server.setProgram(commandLine_.first());
    server.setArguments(commandLine_.mid(1));
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    // startDetached lets the server outlive this QProcess. Its new pid replaces the old one, so
    // freeze, thaw and stop reach the new process.
    if (!server.startDetached(&pid))
        throw std::runtime_error("the sandbox server on " + host_.toStdString() + " did not start again");
    pid_ = pid;
    QDeadlineTimer ready(60000);
    for (;;) {
        // The server is ready once a connection opens. Each DbError is retried after 50 ms for up
        // to 60 seconds, after which the last one is rethrown. Other exceptions propagate at once.
        try {
            Connection probe;
            probe.open(params(host_));
            return;
        } catch (const DbError&) {
            if (ready.hasExpired())
                throw;
            QThread::msleep(50);
        }
    }
}
#endif

void killSession(const QString& host, unsigned long threadId)
{
    Connection admin;
    admin.open(params(host));
    // threadId is the server's id of the connection to end; the kill runs over a separate
    // connection of its own.
    admin.exec(QStringLiteral("kill connection %1").arg(threadId));
}

// The name is the prefix, "_" and the first 12 of the 32 hex digits of a fresh UUID. The database
// is created on the local host and then the central one, and any failure throws from the
// constructor.
ScratchDatabase::ScratchDatabase(const QString& prefix)
    : name_(prefix + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(12))
{
    for (const QString& host : {localHost(), centralHost()})
        execAll(host, {}, QStringLiteral("create database `%1`").arg(name_));
}

ScratchDatabase::~ScratchDatabase()
{
    // Each host is handled on its own, so one that is down neither stops the other's drop nor lets
    // the destructor throw.
    for (const QString& host : {localHost(), centralHost()}) {
        try {
            execAll(host, {}, QStringLiteral("drop database if exists `%1`").arg(name_));
        } catch (const std::exception&) {
            // A server that went away takes its databases with it at the next sandbox reset.
        }
    }
}

void ScratchDatabase::execLocal(const QString& sql) { execAll(localHost(), name_, sql); }
void ScratchDatabase::execCentral(const QString& sql) { execAll(centralHost(), name_, sql); }

void ScratchDatabase::createFilial(const QString& localRows, const QString& centralRows)
{
    // The rows are appended after "values", so each argument is the SQL text of row tuples, such
    // as "(1,'a'),(2,'b')".
    const QString table = QStringLiteral("create table filial (filial_id int primary key, versao varchar(20));\n"
                                         "insert into filial values ");
    execLocal(table + localRows);
    execCentral(table + centralRows);
}

Connection ScratchDatabase::connectLocal() const
{
    Connection connection;
    connection.open(params(localHost(), name_));
    return connection;
}

Connection ScratchDatabase::connectCentral() const
{
    Connection connection;
    connection.open(params(centralHost(), name_));
    return connection;
}

ConfigFile::ConfigFile(const QMap<QString, QStringList>& sections)
{
    QByteArray content;
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        // Sections come out in the map's key order. Each line is converted to Latin-1 and ends in
        // "\r\n".
        content += "[" + it.key().toLatin1() + "]\r\n";
        for (const QString& line : it.value())
            content += line.toLatin1() + "\r\n";
    }
    rewrite(content);
}

ConfigFile::ConfigFile(const QByteArray& rawContent) { rewrite(rawContent); }

QString ConfigFile::path() const { return dir_.filePath(QStringLiteral("sistema_quv.ini")); }

void ConfigFile::rewrite(const QByteArray& rawContent)
{
    QFile file(path());
    // Truncate makes every rewrite replace the whole file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the test configuration file");
    file.write(rawContent);
}

QMap<QString, QStringList> configFor(const ScratchDatabase& db, const QString& codFisica, const QString& codLogica)
{
    return {
        {QStringLiteral("ip"),
         {QStringLiteral("local=") + localHost(), QStringLiteral("central=") + centralHost(),
          QStringLiteral("database=") + db.name(),
          QStringLiteral("senha=") + cipherText(QStringLiteral("E"), password(), cipherKey())}},
        {QStringLiteral("FilialMatriz"),
         {QStringLiteral("CodFisica=") + codFisica, QStringLiteral("CodLogica=") + codLogica}},
    };
}

}  // namespace sandbox
