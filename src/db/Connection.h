#pragma once
// A move-only owner of one MariaDB client connection.
//
// A connection is used by one thread at a time (the window's, or its side's worker); only
// cancelRunning() and quoteText() may be called from another thread while a statement runs.

#include "DbError.h"
#include "Field.h"
#include "ServerFeatures.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct st_mysql;
class ResultSet;

struct ConnectionParams {
    QString host;
    unsigned port = 3306;
    QString user;
    QString password;
    QString database;
    int connectTimeoutSeconds = 15;
    // A server that stops answering in the middle of a statement is given up after this long.
    int readTimeoutSeconds = 600;
    // TLS required, the server's certificate and its host name or address checked against the
    // authorities of this PEM file (empty: the system's). Off: the client library's default.
    bool tlsRequired = false;
    QString tlsAuthorities;
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(Connection&&) noexcept;
    Connection& operator=(Connection&&) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The parameters are kept even when connecting fails: callers show what was tried.
    void setParams(const ConnectionParams& params);
    void open();
    void open(const ConnectionParams& params);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    ConnectionParams params() const;
    // The server's id of this session; 0 when closed.
    unsigned long threadId() const { return threadId_; }
    // How this server is named in messages ("servidor local"); its address follows.
    void setServerName(const QString& name);
    QString serverText() const;
    // Counts the sessions opened so far: a new number means the temporary tables of the last one
    // are gone.
    std::uint64_t sessionNumber() const { return sessionNumber_; }
    // The last statement lost the connection; the next one opens a new session first.
    bool lost() const { return lost_; }
    void reopenIfLost();
    // Whether the server ended the session while it sat idle (a KILL, its wait_timeout, a
    // restart), told by the socket alone, without a round trip; such a session counts as lost.
    // Only between statements. mayAsk lets it ask the server where the socket cannot tell (TLS).
    bool closedWhileIdle(bool mayAsk = false);
    // Runs a statement that builds a temporary work table of the session (group: that table) and
    // keeps it: the session that replaces a lost one runs the kept statements again, in order, so
    // what lives only in the session survives. restarts forgets the group's earlier statements.
    void execForSession(const QString& group, const QString& sql, bool restarts = false);
    // While set, the session holds tables of a run that no new session could have again (the
    // snapshots): a session the server ended is then reported as lost to the statement that needs
    // it, never replaced behind its back. A new session clears it.
    void setHoldsRunTables(bool holds) { holdsRunTables_ = holds; }

    // Takes the modes that change literals or values out of the session's sql_mode again (every
    // session starts without them; a statement of the session may have set them since).
    void neutraliseSessionModes();

    // Runs a statement and discards any result; returns the matched row count of a write
    // (rows found, also those already holding the new values).
    std::uint64_t exec(const QString& sql);
    // Runs a query and keeps its rows compactly on the client.
    ResultSet query(const QString& sql);
    // The codes of the warnings the last statement left, asked of the server only when it left
    // some; complete is false when the server kept fewer than there were (its max_error_count).
    struct Warnings {
        std::vector<unsigned> codes;
        bool complete = true;
    };
    Warnings lastWarnings();

    // Several writes in one round trip (see StatementBatches): the statements run in order and
    // each one's matched row count reaches done(index, count) as it arrives. The server runs none
    // after a failing one; that one throws, naming its own statement.
    void execBatch(const QStringList& statements, const std::function<void(int, std::uint64_t)>& done);
    // Whether the session takes several statements in one text; off unless a batch needs it.
    void allowMultiStatements(bool allowed);

    // Stops the statement running on this connection (from any thread) without waiting: a second
    // connection's KILL QUERY, prepared on a thread of its own. When the statement has not ended
    // StopGraceMs later (a server that cannot be reached, or whose side of the connection is gone
    // while the socket stays silent), the connection is abandoned (its socket shut down), so the
    // statement ends at once as a lost connection. The statement fails with a cancelled DbError,
    // and so does every later one until clearCancel(), so a walk of many statements ends at once.
    void cancelRunning();
    static constexpr int StopGraceMs = 1500;
    // Ends the stop: a stopping thread still under way leaves later statements alone.
    void clearCancel();
    bool cancelRequested() const { return cancelRequested_; }

    // A string literal in double quotes, escaped for this connection's mode.
    QString quoteText(const QString& text) const;
    // What the server has where server kinds differ, asked when the session opened.
    ServerFeatures features() const;
    // Acts as on a server with these features instead, in the open session and in those opened
    // later (whose session statements they choose): how tests run another kind's SQL against the
    // sandbox. Without a value, the next session asks its server again.
    void forceFeatures(const std::optional<ServerFeatures>& features);
    // A back-ticked identifier.
    static QString quoteName(const QString& name);

    st_mysql* handle() const { return handle_; }

private:
    friend class ResultStream;
    // errorSql: the statement an error of the first statement names, when not the whole text.
    st_mysql* begin(const QString& sql, const QString& errorSql = {});
    [[noreturn]] void throwLastError(const QString& sql) const;
    // The statement begun last has left the connection free (its results read, or failed).
    void statementEnded() noexcept { socket_->running = false; }
    struct Socket;
    // Gives the connection up under its statement, so that it ends at once as a lost connection,
    // while that stop is current and the statement still runs.
    static void abandonStatement(Socket& socket, std::uint64_t stop);

    mutable std::mutex paramsMutex_;
    ConnectionParams params_;
    QString serverName_;
    // What a stopping thread, which may outlive this object, shares with it: the open session's
    // socket (the handle is closed under the lock, so that thread never shuts a socket number
    // reused since), which stop is current (a thread of an earlier stop does nothing), and whether
    // a statement is in flight. A stop stays current while its thread sends its KILL (stopMutex),
    // so the KILL reaches the statement meant or none, never one sent after the stop ended.
    struct Socket {
        std::mutex mutex;
        int fd = -1;
        std::mutex stopMutex;
        std::atomic<std::uint64_t> stop{0};
        std::atomic<bool> running{false};
    };
    std::shared_ptr<Socket> socket_ = std::make_shared<Socket>();
    std::atomic<std::uint64_t> sessionNumber_{0};
    mutable std::atomic<bool> lost_{false};
    std::vector<std::pair<QString, QString>> sessionStatements_;  // group, statement
    bool holdsRunTables_ = false;
    st_mysql* handle_ = nullptr;
    std::atomic<unsigned long> threadId_{0};
    std::atomic<bool> noBackslashEscapes_{false};
    // Under paramsMutex_: a stop reads them from another thread.
    ServerFeatures features_;
    std::optional<ServerFeatures> forcedFeatures_;
    std::atomic<bool> cancelRequested_{false};
};

// A walk of many small writes across a slow link sends them in batches: while this lives the
// session takes several statements in one text, and only for batches.
class StatementBatches {
public:
    explicit StatementBatches(Connection& db) : db_(db) { db_.allowMultiStatements(true); }
    ~StatementBatches();
    StatementBatches(const StatementBatches&) = delete;
    StatementBatches& operator=(const StatementBatches&) = delete;

    void run(const QStringList& statements, const std::function<void(int, std::uint64_t)>& done)
    {
        db_.execBatch(statements, done);
    }

private:
    Connection& db_;
};
