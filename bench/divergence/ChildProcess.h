#pragma once
// Other programs run from this one: the engine children and pt-table-sync.

#include "Clocks.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench::divergence {

// Starts a program with an argument list (no shell); its output goes to the given files or pipe.
pid_t spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd);

// The path of this program, for its child runs.
std::string thisProgram();

// Reads fd to its end and closes it.
std::string readToEnd(int fd);

// A file descriptor for a new or emptied file, not passed on to children; -1 on failure.
int openForWriting(const std::string& path);

// Waits for pid, ending it once timeoutSeconds have passed since start; returns its wait status.
int waitOrEnd(pid_t pid, Clock::time_point start, int timeoutSeconds, bool& timedOut);

}  // namespace bench::divergence
