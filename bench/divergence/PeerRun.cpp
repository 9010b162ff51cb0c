#include "PeerRun.h"

#include "BenchSupport.h"
#include "ChildProcess.h"
#include "Clocks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace bench::divergence {

namespace {

// The key of a printed statement: "WHERE `key`='N'" for UPDATE and DELETE, the first value for
// INSERT and REPLACE (the key is the table's first column).
long long statementKey(const std::string& line, const std::string& key)
{
    const std::string where = "WHERE `" + key + "`='";
    std::size_t at = line.find(where);
    if (at != std::string::npos)
        return std::atoll(line.c_str() + at + where.size());
    at = line.find("VALUES ('");
    if (at != std::string::npos)
        return std::atoll(line.c_str() + at + 9);
    return -1;
}

std::vector<std::string> peerArguments(const Options& options, const QString& database)
{
    // The server keeps table names in lower case (lower_case_table_names=1) and pt-table-sync
    // looks them up as written.
    const std::string table = options.table.toLower().toStdString();
    const std::string common = ",P=" + std::to_string(options.port) + ",F=" + options.optionFile +
                               ",D=" + database.toStdString() + ",t=" + table;
    // The central copy is the source; the statements would make the local one match it.
    return {"pt-table-sync",    "--print",
            "--verbose",        "--no-version-check",
            "--ignore-columns", "lojas_leram",
            "h=" + options.central.toStdString() + common,
            "h=" + options.local.toStdString()};
}

// The printed statements by kind, with their keys, and the --verbose summary line.
void readPrinted(PeerRun& run, const std::string& key)
{
    std::ifstream printed(run.outputPath);
    for (std::string line; std::getline(printed, line);) {
        for (const char* kind : {"DELETE", "REPLACE", "INSERT", "UPDATE"})
            if (line.rfind(kind, 0) == 0) {
                ++run.statements[kind];
                run.keys[kind].insert(statementKey(line, key));
            }
        // "#     30       0     30     40 Chunk     ..." under the DELETE REPLACE INSERT UPDATE header.
        if (line.rfind("# ", 0) == 0 && line.find("Syncing") == std::string::npos &&
            line.find("DELETE REPLACE") == std::string::npos)
            run.summary = line.substr(2);
    }
}

// The file's lines that are not empty, joined by " | ".
std::string joinedLines(const std::string& path)
{
    std::ifstream file(path);
    std::string joined;
    std::string line;
    while (std::getline(file, line))
        if (!line.empty())
            joined += (joined.empty() ? "" : " | ") + line;
    return joined;
}

}  // namespace

PeerRun runPeer(const Options& options, const QString& database)
{
    PeerRun run;
    run.outputPath = options.outputDir + "/pt-table-sync-" + database.toStdString() + ".out";
    const std::string errorPath = options.outputDir + "/pt-table-sync-" + database.toStdString() + ".err";
    const int out = openForWriting(run.outputPath);
    const int err = openForWriting(errorPath);
    if (out < 0 || err < 0)
        throw std::runtime_error("cannot write " + run.outputPath);
    const auto start = Clock::now();
    const pid_t pid = spawn(peerArguments(options, database), out, err);
    close(out);
    close(err);
    const int status = waitOrEnd(pid, start, options.ptTimeoutSeconds, run.timedOut);
    run.seconds = secondsSince(start);
    run.ran = true;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    readPrinted(run, options.key.toStdString());
    run.error = joinedLines(errorPath);
    // Exit 2 means "differences found", the expected outcome here.
    if (!run.timedOut && run.exitStatus != 0 && run.exitStatus != 2 && run.error.empty())
        run.error = "exit status " + std::to_string(run.exitStatus);
    return run;
}

std::size_t printedCount(const PeerRun& run, const char* kind)
{
    const auto at = run.statements.find(kind);
    return at == run.statements.end() ? std::size_t{0} : at->second;
}

std::set<long long> printedKeys(const PeerRun& run, std::initializer_list<const char*> kinds)
{
    std::set<long long> all;
    for (const char* kind : kinds)
        if (const auto at = run.keys.find(kind); at != run.keys.end())
            all.insert(at->second.begin(), at->second.end());
    return all;
}

}  // namespace bench::divergence
