#pragma once
// The command line: where the servers and databases are, and which of the program's two roles
// (the parent that measures and reports, or one engine run as its child) this process plays.

#include "BenchSupport.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <string>

namespace bench::divergence {

// database is the engine child's one database; the parent runs over databases.
struct Options : bench::TableOptions {
    Options() { table = QStringLiteral("PRODUTO"); }
    QString local = QStringLiteral("127.0.0.8");
    QString central = QStringLiteral("127.0.0.9");
    QStringList databases{QStringLiteral("div_100000"), QStringLiteral("div_1000000")};
    std::string optionFile;
    std::string outputDir = ".";
    // Comparison strategies by name (see Strategies.h); the child runs the first.
    QStringList strategies{QStringLiteral("streaming")};
    int repeats = 3;
    // A strategy is run again only while its runs so far took less in all; 0: always repeats times.
    double repeatBudgetSeconds = 0;
    int ptTimeoutSeconds = 1200;
    bool skipPt = false;
    bool skipFloor = false;
    bool skipProfile = false;
    bool skipReads = false;
    bool skipApply = false;
    // The central copy differs in every row: the report shows that case's targets.
    bool allDiffer = false;
    // The slow-link relay's counters file and process, when the central server is behind it.
    std::string linkStats;
    pid_t linkPid = 0;
    // Child mode: one engine run over one database, results on standard output.
    bool engineChild = false;
    bool profileChild = false;  // with CPU samples through the run
    bool applyChild = false;    // then the update command over every divergent row
};

// False for a wrong call.
bool readOptions(int argc, char** argv, Options& options);

// The usage line's arguments.
extern const char* const UsageArguments;

}  // namespace bench::divergence
