/*
 * Starts other programs and collects what they print through POSIX calls: a child runs from an
 * argument vector with its output sent to chosen descriptors, a pipe is drained until the child
 * closes it, and the child is reaped, ended once a deadline passes.
 */
#include "ChildProcess.h"

#include "BenchSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace bench::divergence {

pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // A negative descriptor leaves the child with this process's own stdout; the same holds for
    // stderr below.
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH when argv[0] has no slash and returns an error number instead of
    // setting errno, hence strerror(failed).
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(failed));
    return pid;
}

std::string thisProgram()
{
    char self[4096];
    // One byte is held back for the terminator, since readlink does not write one.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        throw std::runtime_error("cannot find this program's path");
    self[length] = '\0';
    return self;
}

std::string readToEnd(int fd)
{
    std::string output;
    char buffer[4096];
    // Ends at end of file and on a read error alike.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return output;
}

int openForWriting(const std::string& path)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

int waitOrEnd(pid_t pid, Clock::time_point start, int timeoutSeconds, bool& timedOut)
{
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (secondsSince(start) > timeoutSeconds) {
            timedOut = true;
            // SIGTERM first, SIGKILL two seconds later, then a blocking wait, so the child is
            // reaped either way.
            kill(pid, SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace bench::divergence
