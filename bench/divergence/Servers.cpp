/*
 * Builds the settings for either server as root with a one-hour read time-out. The helpers open
 * their own connections to read the ledger and the pids.
 */
#include "Servers.h"

#include "ResultSet.h"

#include <fstream>
#include <string>

namespace bench::divergence {

ConnectionParams params(const Options& options, const QString& host, const QString& database)
{
    ConnectionParams p = bench::connectionParams(host, options.port, QStringLiteral("root"), database);
    p.readTimeoutSeconds = 3600;
    return p;
}

Ledger readLedger(const Options& options, const QString& database)
{
    Connection local, central;
    local.open(params(options, options.local, database));
    central.open(params(options, options.central, database));
    return bench::readLedger(local, central, options.table);
}

void openBoth(Connection (&connections)[2], const Options& options, const QString& database)
{
    connections[0].open(params(options, options.local, database));
    connections[1].open(params(options, options.central, database));
}

long serverPid(Connection& db)
{
    // The path comes from the server, so it names a file on this machine only when the server runs
    // here.
    const std::string path = fieldString(db.query(QStringLiteral("select @@pid_file")).field(0, 0));
    std::ifstream file(path);
    long pid = 0;
    // When the file cannot be opened or holds no number, the pid stays 0.
    file >> pid;
    return pid;
}

ServerPids serverPids(const Options& options, const QString& database)
{
    Connection local, central;
    local.open(params(options, options.local, database));
    central.open(params(options, options.central, database));
    return {serverPid(local), serverPid(central)};
}

}  // namespace bench::divergence
