/*
 * Reads the command line into Options. Flags that take no value set a field directly: the child
 * roles, --all-differ and the --no-* skips. Every other argument takes the next word as its value.
 * That value is first offered to setTableOption and otherwise matched here. A final check decides
 * whether the combination of options makes a usable call.
 */
#include "Options.h"

#include "Strategies.h"

#include <algorithm>
#include <map>

namespace bench::divergence {

namespace {

// The flag for a part of the measurement to leave out; null for any other argument.
bool* skipFlag(Options& options, const std::string& arg)
{
    // The map is built on each call because its pointers refer to this particular options object.
    const std::map<std::string, bool*> flags{{"--no-pt", &options.skipPt},
                                             {"--no-floor", &options.skipFloor},
                                             {"--no-profile", &options.skipProfile},
                                             {"--no-reads", &options.skipReads},
                                             {"--no-apply", &options.skipApply}};
    const auto at = flags.find(arg);
    return at == flags.end() ? nullptr : at->second;
}

}  // namespace

bool readOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--engine-child") {
            options.engineChild = true;
            continue;
        }
        // The two child modes set separate flags, so both can be given in one call.
        if (arg == "--profile" || arg == "--apply") {
            (arg == "--profile" ? options.profileChild : options.applyChild) = true;
            continue;
        }
        if (arg == "--all-differ") {
            options.allDiffer = true;
            continue;
        }
        if (const auto skip = skipFlag(options, arg)) {
            *skip = true;
            continue;
        }
        // Every remaining argument needs a following value; when it is the last word there is
        // none, so the call is wrong.
        if (i + 1 >= argc)
            return false;
        // Incrementing i here consumes the value, so the loop resumes after it.
        const QString value = QString::fromUtf8(argv[++i]);
        // Arguments accepted by setTableOption never reach the chain below.
        if (bench::setTableOption(options, arg, value))
            continue;
        // Counts are clamped: repeats or a pt-timeout below 1 become 1, including a value that is
        // not a number (toInt gives 0), and a negative repeat budget becomes 0. An argument that
        // matches nothing makes the call wrong.
        if (arg == "--local")
            options.local = value;
        else if (arg == "--central")
            options.central = value;
        else if (arg == "--databases")
            options.databases = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg == "--option-file")
            options.optionFile = value.toStdString();
        else if (arg == "--output-dir")
            options.outputDir = value.toStdString();
        else if (arg == "--repeats")
            options.repeats = std::max(1, value.toInt());
        else if (arg == "--pt-timeout")
            options.ptTimeoutSeconds = std::max(1, value.toInt());
        else if (arg == "--strategy")
            options.strategies = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg == "--repeat-budget")
            options.repeatBudgetSeconds = std::max(0.0, value.toDouble());
        else if (arg == "--link-stats")
            options.linkStats = value.toStdString();
        else if (arg == "--link-pid")
            options.linkPid = static_cast<pid_t>(value.toLong());
        else
            return false;
    }
    // The call is right only when every strategy name is known and the relay's file and pid come
    // together, both or neither. In addition, a child needs a database, and the parent needs an
    // option file unless pt-table-sync is skipped. For example, --link-stats without --link-pid
    // fails.
    return knownStrategies(options.strategies) && options.linkStats.empty() == (options.linkPid <= 0) &&
           (options.engineChild ? !options.database.isEmpty() : (options.skipPt || !options.optionFile.empty()));
}

// Lists the parent's arguments; the child-mode flags --engine-child, --profile and --apply are not
// shown.
const char* const UsageArguments =
    "--option-file F [--local H] [--central H] [--port P] [--databases D,D]\n"
    "          [--table T] [--key K] [--repeats R] [--pt-timeout SECONDS] [--output-dir DIR]\n"
    "          [--strategy streaming|server|server:F/N/R|automatic[,...]] [--repeat-budget SECONDS]\n"
    "          [--link-stats FILE --link-pid PID] [--no-pt] [--no-floor] [--no-profile] [--no-reads] [--no-apply]\n"
    "          [--all-differ]\n"
    "(password from MYSQL_PWD; the option file is for pt-table-sync; --link-stats and --link-pid name the\n"
    "slow-link relay in front of the central server, whose counters are read around each measured part;\n"
    "--all-differ reports against the targets of a table where every row differs)";

}  // namespace bench::divergence
