#pragma once
// One server's side of the program, the same type for the local (branch) and the central
// (head-office) server: its connection and its worker. Every statement belongs to the unit that
// runs it.
// Everything that exists for both servers is written once and given the side.

#include "Connection.h"
#include "Query.h"
#include "Worker.h"

#include <QString>

#include <memory>

enum class Side { Local, Central };

// "local" or "central", for messages.
QString sideLabel(Side side);
// The server on the other end of the replication.
inline Side otherSide(Side side) { return side == Side::Local ? Side::Central : Side::Local; }

class ServerSide {
public:
    explicit ServerSide(Side side);
    ~ServerSide();
    ServerSide(const ServerSide&) = delete;
    ServerSide& operator=(const ServerSide&) = delete;

    Side side() const { return side_; }
    // "local" or "central", for messages.
    QString label() const;

    Connection db;

    // Runs one statement on the connection.
    void exec(const QString& sql);
    // Opens a new result set on the connection; the caller owns it.
    std::unique_ptr<Query> open(const QString& sql);

    // Runs work(Connection&) on the side's worker. The window's thread must not use the
    // connection until the returned future is ready.
    template <class F>
    auto run(F work)
    {
        return worker_.submit([this, work = std::move(work)]() mutable { return work(db); });
    }
    // Stops the statement running on the worker, from the window's thread.
    void cancelRunning() { db.cancelRunning(); }

private:
    Side side_;
    Worker worker_;
};

// Both sides.
class ServerPair {
public:
    ServerSide local{Side::Local};
    ServerSide central{Side::Central};

    ServerSide& operator[](Side side) { return side == Side::Local ? local : central; }
};
