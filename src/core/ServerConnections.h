#pragma once
// Opening both server connections at start-up, the servers' versions and the branch data text.

#include <QString>

#include <chrono>
#include <functional>

class ProgramConfig;
class ServerPair;
class ServerSide;

// One attempt; fails with the deciphering or client library error.
void ConnectLocal(ServerPair& servers, const ProgramConfig& config);

struct CentralRetryPolicy {
    static constexpr int Attempts = 4;
    std::chrono::milliseconds pause{5000};
    // Told before each attempt (1-based), so a window can say what is going on.
    std::function<void(int attempt, int attempts)> onAttempt;
    // Waits between attempts; blocking by default.
    std::function<void(std::chrono::milliseconds)> wait;
};

// Up to four attempts, each failure followed by the pause; the configuration is read again at
// every attempt.
void ConnectCentral(ServerSide& dm, const ProgramConfig& config, const CentralRetryPolicy& policy = {});

// The six header texts that come from the configuration file (empty defaults).
struct ServerHeader {
    QString ipLocal, ipCentral, database;
};
ServerHeader ReadServerHeader(const ProgramConfig& config);

struct ServerVersions {
    QString local, central;
};
// Reads both "versao" values; fails with the server's error (or a non-numeric CodLogica).
ServerVersions ReadServerVersions(ServerSide& local, ServerSide& central, const ProgramConfig& config);

// The "Dados Filial" text.
QString BranchDataText(const ServerSide& local, const ServerSide& central, const ProgramConfig& config);
