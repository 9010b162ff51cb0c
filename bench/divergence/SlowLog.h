#pragma once
// Every statement of one server in its slow log, for the profiled engine run: the log is switched
// on for sessions opened afterwards and put back as it was once the statements are read.

#include "Connection.h"
#include "Options.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace bench::divergence {

struct LoggedStatement {
    double start = 0;     // epoch seconds
    double seconds = 0;
    std::string head;     // the first characters of the statement
    std::uint64_t length = 0;
    std::uint64_t rowsSent = 0;
    std::uint64_t rowsExamined = 0;
};

class SlowLog {
public:
    SlowLog(const Options& options, const QString& host);
    ~SlowLog();
    // Puts the server's settings back, once.
    void stop();
    // The statements of one session, after stop(); empties the log. MariaDB logs start_time as the
    // statement's start.
    std::vector<LoggedStatement> statements(unsigned long threadId);

private:
    Connection connection_;
    QString enabled_, longQueryTime_, output_;
    bool stopped_ = false;
};

}  // namespace bench::divergence
