#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace bench {

int usage(const char* program, const char* arguments)
{
    std::fprintf(stderr, "usage: %s %s\n", program, arguments);
    return 2;
}

bool setTableOption(TableOptions& options, const std::string& arg, const QString& value)
{
    if (arg == "--port")
        options.port = value.toUInt();
    else if (arg == "--database")
        options.database = value;
    else if (arg == "--table")
        options.table = value;
    else if (arg == "--key")
        options.key = value;
    else
        return false;
    return true;
}

ConnectionParams connectionParams(const QString& host, unsigned port, const QString& user, const QString& database)
{
    ConnectionParams p;
    p.host = host;
    p.port = port;
    p.user = user;
    if (const char* password = std::getenv("MYSQL_PWD"))
        p.password = QString::fromUtf8(password);
    p.database = database;
    p.connectTimeoutSeconds = 10;
    return p;
}

namespace {

// "VmRSS:    1234 kB" -> kb = 1234, when the line is that field's.
void readStatusField(const std::string& line, const char* field, long& kb)
{
    const std::size_t length = std::strlen(field);
    if (line.compare(0, length, field) == 0)
        kb = std::atol(line.c_str() + length);
}

}  // namespace

ResidentKb residentKb()
{
    ResidentKb r;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        readStatusField(line, "VmRSS:", r.now);
        readStatusField(line, "VmHWM:", r.peak);
    }
    return r;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string fieldString(FieldRef field) { return field.null ? std::string() : std::string(field.bytes()); }

std::uint64_t fieldUnsigned(FieldRef field) { return std::strtoull(fieldString(field).c_str(), nullptr, 10); }

std::string grouped(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

}  // namespace bench
