#pragma once
// What both hand-run benchmarks need alike: connection settings, this process's resident size,
// a clock, server values read as numbers and numbers printed with thousands separators.

#include "Connection.h"
#include "Field.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <string>

namespace bench {

// Where a benchmark's table is: the options both benchmarks take alike.
struct TableOptions {
    unsigned port = 3306;
    QString database;
    QString table;
    QString key = QStringLiteral("produto_id");
};

// Prints "usage: PROGRAM ARGUMENTS" to standard error; returns the exit status for a wrong call.
int usage(const char* program, const char* arguments);

// Sets the option arg names (--port, --database, --table or --key) to value; false for any other.
bool setTableOption(TableOptions& options, const std::string& arg, const QString& value);

// The password comes from MYSQL_PWD, so it never shows in the process list.
ConnectionParams connectionParams(const QString& host, unsigned port, const QString& user, const QString& database);

// This process's resident size and its peak (VmRSS, VmHWM), in KiB; -1 where the kernel gives none.
struct ResidentKb {
    long now = -1;
    long peak = -1;
};
ResidentKb residentKb();

double secondsSince(std::chrono::steady_clock::time_point start);

// A server value as text; NULL reads as "".
std::string fieldString(FieldRef field);

// A server value as a whole number; NULL reads as 0.
std::uint64_t fieldUnsigned(FieldRef field);

// 1234567 -> "1,234,567".
std::string grouped(std::uint64_t value);

}  // namespace bench
