#pragma once
// A stretch of work in which a connection reads and writes TIMESTAMP values in UTC: the same
// instant has the same text on both servers whatever their zones, and a TIMESTAMP key read in the
// stretch finds its row again as a literal (UTC has no hour that happens twice).

#include <QString>

class Connection;

class UtcSession {
public:
    // Switches the session to UTC when needed; the session's own zone comes back at the end.
    UtcSession(Connection& db, bool needed);
    ~UtcSession();
    UtcSession(const UtcSession&) = delete;
    UtcSession& operator=(const UtcSession&) = delete;

    // A TIMESTAMP column as the session's own zone shows it, for conditions the technician wrote
    // in that zone (usable only inside a stretch).
    static QString shownInOwnZone(const QString& column);

private:
    Connection& db_;
    bool needed_;
};
