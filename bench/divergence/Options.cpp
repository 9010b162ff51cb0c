#include "Options.h"

#include <algorithm>

namespace bench::divergence {

bool readOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--engine-child") {
            options.engineChild = true;
            continue;
        }
        if (arg == "--profile" || arg == "--apply") {
            (arg == "--profile" ? options.profileChild : options.applyChild) = true;
            continue;
        }
        if (arg == "--no-pt") {
            options.skipPt = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const QString value = QString::fromUtf8(argv[++i]);
        if (bench::setTableOption(options, arg, value))
            continue;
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
        else
            return false;
    }
    return options.engineChild ? !options.database.isEmpty() : (options.skipPt || !options.optionFile.empty());
}

const char* const UsageArguments =
    "--option-file F [--local H] [--central H] [--port P] [--databases D,D]\n"
    "          [--table T] [--key K] [--repeats R] [--pt-timeout SECONDS] [--output-dir DIR] [--no-pt]\n"
    "(password from MYSQL_PWD; the option file is for pt-table-sync)";

}  // namespace bench::divergence
