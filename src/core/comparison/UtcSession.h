#pragma once
// A stretch of work in which a connection reads and writes TIMESTAMP values in UTC: the same
// instant has the same text on both servers whatever their zones, and a TIMESTAMP key read in the
// stretch finds its row again as a literal (UTC has no hour that happens twice).

#include <QByteArray>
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
    // A date-time literal of the session's own zone as the UTC time of the instant the session's
    // own comparison would take it for (usable only inside a stretch).
    static QString instantOfOwnZoneText(const QString& literal);

private:
    Connection& db_;
    bool needed_;
};

// An instant in seconds since the epoch, with its fractions ("1699162200.5"), as a UTC session shows
// it ("2023-11-05 05:30:00.5"); empty when it is no such instant.
QByteArray utcTextOfInstant(const QByteArray& instant);
