#pragma once
// Opening both server connections at start-up, the servers' versions and the branch data text.

#include "Connection.h"

#include <QString>

#include <chrono>
#include <functional>

class ProgramConfig;
class ServerPair;
class ServerSide;

// Section [tls]: per server (keys "local" and "central") "desligado", the default, leaves the
// connection as the client library makes it; "exigir" requires TLS with the server's certificate
// and host name or address checked against the authorities of the PEM file named by key "ca"
// (absolute, or relative to the folder of the configuration file, which is the program's), or
// the system's when "ca" is empty. Any other value, or a "ca" that names no readable PEM file of
// certificates, fails naming the key and the file.
struct TlsSetting {
    bool required = false;
    QString authorities;  // absolute path; empty: the system's
};
TlsSetting tlsSetting(const ProgramConfig& config, const QString& serverKey);

// Whether a session's traffic is encrypted, as its server says, e.g. "TLSv1.3" and
// "TLS_AES_256_GCM_SHA384"; an empty version when it is in the clear.
struct SessionEncryption {
    QString version;
    QString cipher;
    bool encrypted() const { return !cipher.isEmpty(); }
};
SessionEncryption sessionEncryption(Connection& db);

// A login the client library could not make over an unencrypted connection to an account of
// MySQL 8's SHA-2 authentication, said with what to configure (the library's own text follows in
// parentheses); other errors pass unchanged. serverKey: "local" or "central".
DbError explainedLoginFailure(const DbError& error, const ConnectionParams& params, const QString& serverKey,
                              const ProgramConfig& config);

// One attempt; fails with the deciphering or [tls] setting's ProgramError, or the client library's
// DbError. When the configuration file lacks a key the connection reads, the DbError says so,
// naming the file and its folder.
// Returns the branch's physical code (CodFisica), read with the local connection's settings.
QString connectLocal(ServerPair& servers, const ProgramConfig& config);

// How the central attempts report, wait and learn that the technician gave up. Each attempt runs
// on a thread of its own; the window's thread only waits for it.
struct CentralRetryPolicy {
    static constexpr int Attempts = 4;
    std::chrono::milliseconds pause{5000};
    // Told before each attempt (1-based), so a window can say what is going on.
    std::function<void(int attempt, int attempts)> onAttempt;
    // Told after each failed attempt, with its error: "servidor central (<host>): " and the client
    // library's text (or the configuration's problem).
    std::function<void(int attempt, int attempts, const QString& error)> onFailure;
    // Waits between attempts; blocking by default. May return early once cancelled() holds.
    std::function<void(std::chrono::milliseconds)> wait;
    // Waits while an attempt runs, until done() or cancelled() holds; by default the window keeps
    // painting and takes no input.
    std::function<void(const std::function<bool()>& done)> waitForAttempt;
    // The technician asked to stop: no further attempt or pause; an attempt under way is abandoned.
    std::function<bool()> cancelled;
};

// Up to four attempts, each failure followed by the pause; the configuration is read again at
// every attempt. Fails with the final message followed by "Detalhes: " and the last attempt's
// error: a DbError with the server's error number when that attempt failed on the server, a
// ProgramError when it failed on the configuration. When cancelled, fails with a cancelled DbError.
// A TLS refusal that another attempt would meet again (no TLS on the server, a certificate that is
// not trusted) fails at once with its own DbError, without the final message.
void connectCentral(ServerSide& side, const ProgramConfig& config, const CentralRetryPolicy& policy = {});

// The header texts that come from the configuration file (empty defaults).
struct ServerHeader {
    QString ipLocal, ipCentral, database;
};
ServerHeader readServerHeader(const ProgramConfig& config);

struct ServerVersions {
    QString local, central;
};
// Reads both "versao" values; fails with the server's DbError, or with a ProgramError for a
// CodLogica that is no whole number.
ServerVersions readServerVersions(ServerSide& local, ServerSide& central, const ProgramConfig& config);

// The "Dados Filial" text.
QString branchDataText(const ServerSide& local, const ServerSide& central, const ProgramConfig& config);
