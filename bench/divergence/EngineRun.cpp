/*
 * Runs the engine in a child copy of this program, passing the parent's options as arguments,
 * reads its "name value" lines from a pipe on its stdout into fields, and throws when the child
 * reports an error or no "ok" line.
 */
#include "EngineRun.h"

#include "ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace bench::divergence {

namespace {

// The arguments of an engine run in a child process of this program.
std::vector<std::string> engineArguments(const Options& options, const QString& database, const QString& strategy,
                                         const std::string& mode)
{
    std::vector<std::string> args{thisProgram(),  "--engine-child",
                                  "--local",      options.local.toStdString(),
                                  "--central",    options.central.toStdString(),
                                  "--port",       std::to_string(options.port),
                                  "--table",      options.table.toStdString(),
                                  "--key",        options.key.toStdString(),
                                  "--database",   database.toStdString(),
                                  "--strategy",   strategy.toStdString()};
    // The link arguments go along only when a link statistics source is set.
    if (!options.linkStats.empty())
        args.insert(args.end(), {"--link-stats", options.linkStats, "--link-pid", std::to_string(options.linkPid)});
    if (!mode.empty())
        args.push_back(mode);
    return args;
}

}  // namespace

Fields runEngine(const Options& options, const QString& database, const QString& strategy, const std::string& mode)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child, except the copy dup'd onto its stdout.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = spawn(engineArguments(options, database, strategy, mode), fds[1], -1);
    // The parent's write end must close, or the read below never sees end of file.
    close(fds[1]);
    // Draining before waiting keeps a child with more output than the pipe holds from blocking.
    const std::string output = readToEnd(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Fields fields = parseFields(output);
    if (fields.count("error"))
        throw std::runtime_error("engine run: " + fields["error"]);
    // The exit status only appears when no result line came at all.
    if (!fields.count("ok"))
        throw std::runtime_error("engine run ended without a result (status " + std::to_string(status) + ")");
    return fields;
}

}  // namespace bench::divergence
