#pragma once
// A move-only owner of one MariaDB client connection.
//
// A connection is used by one thread at a time (the window's, or its side's worker); only
// cancelRunning() and quoteText() may be called from another thread while a statement runs.

#include "DbError.h"
#include "Field.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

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

    // Runs a statement and discards any result; returns the matched row count of a write
    // (rows found, also those already holding the new values).
    std::uint64_t exec(const QString& sql);
    // Runs a query and keeps its rows compactly on the client.
    ResultSet query(const QString& sql);

    // Stops the statement running on this connection (from any thread), through a second
    // connection's KILL QUERY. The statement then fails with a cancelled DbError, and so does every
    // later one until clearCancel(), so a walk of many statements ends at once.
    void cancelRunning();
    void clearCancel() { cancelRequested_ = false; }
    bool cancelRequested() const { return cancelRequested_; }

    // A string literal in double quotes, escaped for this connection's mode.
    QString quoteText(const QString& text) const;
    // A back-ticked identifier.
    static QString quoteName(const QString& name);

    st_mysql* handle() const { return handle_; }

private:
    friend class ResultStream;
    st_mysql* begin(const QString& sql);
    [[noreturn]] void throwLastError(const QString& sql) const;

    mutable std::mutex paramsMutex_;
    ConnectionParams params_;
    st_mysql* handle_ = nullptr;
    std::atomic<unsigned long> threadId_{0};
    std::atomic<bool> noBackslashEscapes_{false};
    std::atomic<bool> cancelRequested_{false};
};
