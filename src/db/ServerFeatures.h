#pragma once
// What one server has where the kinds the program meets differ (MariaDB, MySQL 5.7, MySQL 8), and
// the SQL each difference calls for. Every such difference lives here. A connection asks its
// server once per session, by what the server has (its collations, the columns of a system table,
// its variables), never by its version text, which a proxy may hide or change. Tests force the
// features of another kind on a connection, so that kind's SQL runs against the sandbox.

#include <QByteArray>
#include <QString>
#include <QStringList>

class Connection;
class DbError;

struct ServerFeatures {
    // The binary collations that count trailing blanks (NO PAD): MariaDB has one for every
    // character set ("latin1_nopad_bin"), MySQL 8.0.17 on one for utf8mb4 ("utf8mb4_0900_bin"),
    // MySQL 5.7 and 8.0.0 to 8.0.16 none.
    QStringList noPadBinaryCollations;
    // information_schema.processlist names each statement (query_id), which KILL QUERY ID stops
    // alone (MariaDB). Elsewhere a statement is stopped by its session's id.
    bool stopsByQueryId = false;
    // information_schema.tables serves row counts cached for up to a day unless the session asks
    // for fresh ones (MySQL 8: information_schema_stats_expiry).
    bool cachesTableStatistics = false;

    // What those kinds have, for tests that force them.
    static ServerFeatures mySql57();
    static ServerFeatures mySql8();
    // Asks the server of the connection's open session (two round trips).
    static ServerFeatures of(Connection& db);

    // What every session of such a server runs once it opens.
    QStringList sessionStatements() const;

    // The character set's collation under which two texts are equal only when their bytes are;
    // empty when the server has none.
    QString exactCollation(const QString& charset) const;
    // The collation a snapshot keys a text column of the character set with: the exact one, or
    // where there is none the binary one, which ignores trailing blanks only.
    QString keyCollation(const QString& charset) const;
    // A condition that holds only when the text expression has exactly the bytes of the literal
    // (both read as utf8mb4): the exact collation where the server has one, else a comparison of
    // the bytes themselves. Not for an index: callers put a plain comparison before it.
    QString exactEquals(const QString& expression, const QString& literal) const;
    // The same for a list of literals: the expression holds exactly one of them.
    QString exactIn(const QString& expression, const QStringList& literals) const;

    // Stopping the statement that session sessionId runs, from a second session: a query whose
    // first value names what to stop (empty: nothing to find, stop the session's statement; no
    // row: nothing runs), and the KILL for that name.
    QByteArray findStatementSql(unsigned long sessionId) const;
    QByteArray stopStatementSql(unsigned long sessionId, const QByteArray& found) const;
};

// The client library could not log in to an account of MySQL 8's default authentication
// (caching_sha2_password, or sha256_password) over an unencrypted connection: the password would
// have to travel encrypted with the server's RSA key, which this build of the library cannot use
// or did not get.
bool isUnencryptedShaLoginRefused(const DbError& error);
