#pragma once
// What the hand-run benchmarks need alike: connection settings, this process's resident size,
// a clock, server values read as numbers and numbers printed with thousands separators; and for
// those that drive the engine, the generator's record of the divergent rows and the steps the
// main window takes for a run and an update.

#include "Connection.h"
#include "Field.h"
#include "UpdateCommand.h"
#include "Progress.h"
#include "Utils.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class DivergenceSession;
class ShownRows;
class Query;
class QTemporaryDir;
class ServerPair;
class ServerSide;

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

// Reads "--name value" pairs: the table options, then other(name, value) for the rest. False for a
// name without a value or one that neither takes.
bool parseOptions(int argc, char** argv, TableOptions& options,
                  const std::function<bool(const std::string& name, const QString& value)>& other);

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

// Up to three numbers through a printf pattern.
std::string format(const char* pattern, double a, double b = 0, double c = 0);

// 1234567 -> "1,234,567".
std::string grouped(std::uint64_t value);

// A message on one line, for a report.
std::string oneLine(const QString& message);

// Each side's value, local first.
template <class T>
using BothSides = std::array<T, 2>;

// What bench/produto_divergence_central.sql wrote to "gerado" on the central server:
// key -> kind ("apagada", "alterada", "inserida", "lojas"), and both tables' row counts.
struct Ledger {
    std::map<std::string, std::set<long long>> keys;
    std::uint64_t localRows = 0;
    std::uint64_t centralRows = 0;

    const std::set<long long>& of(const std::string& kind) const;
    std::size_t count(const std::string& kind) const { return of(kind).size(); }
    // The rows each grid must show: deleted or updated on central, inserted or updated there.
    std::set<long long> expectedLocal() const;
    std::set<long long> expectedCentral() const;
};

Ledger readLedger(Connection& local, Connection& central, const QString& table);

// How a found key set differs from the expected one.
struct KeyCheck {
    std::size_t found = 0;
    std::size_t missing = 0;
    std::size_t extra = 0;
    bool exact() const { return missing == 0 && extra == 0; }
};

KeyCheck checkKeys(const std::set<long long>& found, const std::set<long long>& expected);

// The whole-number keys of a grid's rows (only the marked ones when asked).
std::set<long long> gridKeys(const ShownRows& shown, Side side, const QString& key, bool markedOnly = false);

// What the table-selection and filter windows leave on the local connection: one table, every
// row whose key is not null. Both work tables are made afresh, as those windows do on each run.
void chooseWholeTable(ServerSide& local, const TableOptions& options);

// "Mark all" on both grids; returns the keys marked on each.
BothSides<std::set<long long>> markEveryRow(ShownRows& shown, const QString& key);

// The update command's settings for the shown table, branch 12, its files in folder.
ApplySettings applySettings(const DivergenceSession& session, const QTemporaryDir& folder);

// What the update told or asked, as a window would have shown it.
struct Message {
    QString title;
    QString text;
};

// One applyMarkedRows call: what it returned, how long it took and the message boxes it asked for.
struct ApplyRun {
    ApplyResult result;
    double seconds = 0;
    std::vector<Message> messages;
};

// Every question is answered No and no box is shown.
ApplyRun applyAnsweringNo(ServerPair& servers, ShownRows& shown, const ApplySettings& settings);

// "2,4,6": the keys for an "in (...)" list.
QString keyList(const std::set<long long>& keys);

// How many of the keyed rows hold code in lojas_leram.
std::uint64_t rowsCarrying(Connection& db, const TableOptions& options, const QString& code,
                           const std::set<long long>& keys);

// How many update statements the statement log holds.
std::size_t loggedUpdates(const QString& path);

}  // namespace bench
