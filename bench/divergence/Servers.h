#pragma once
// Connections to the pair from the command line's settings, and what is read from the servers
// before a measurement: the generator's ledger and the servers' process ids.

#include "BenchSupport.h"
#include "Connection.h"
#include "CpuSample.h"
#include "Options.h"

#include <QString>

namespace bench::divergence {

// The long read time-out lets a million-row statement finish.
ConnectionParams params(const Options& options, const QString& host, const QString& database);

void openBoth(Connection (&connections)[2], const Options& options, const QString& database);

Ledger readLedger(const Options& options, const QString& database);

// The server's process id from its pid file, when the server runs on this machine.
long serverPid(Connection& db);

ServerPids serverPids(const Options& options, const QString& database);

}  // namespace bench::divergence
