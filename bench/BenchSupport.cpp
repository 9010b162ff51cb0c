/*
 * Shared helpers for the hand-run benchmarks: option parsing, connection settings, this process's
 * memory from /proc, field conversion and number formatting. It also reads the generator's ledger
 * from the central "gerado" table and checks the grids' key sets against it. For a run it leaves
 * the work tables as the selection windows would, on the same local connection the session then
 * uses, since temporary tables belong to one connection. For the update it marks every row, then
 * runs applyMarkedRows with prompts that record each message and decline every question.
 */
#include "BenchSupport.h"

#include "DivergenceSession.h"
#include "FilterWhere.h"
#include "ShownRows.h"
#include "Query.h"
#include "ResultSet.h"
#include "ServerSide.h"
#include "WorkTables.h"

#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace bench {

int usage(const char* program, const char* arguments)
{
    std::fprintf(stderr, "usage: %s %s\n", program, arguments);
    // 2 rather than 1, so a wrong call is told apart from a run that failed.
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

bool parseOptions(int argc, char** argv, TableOptions& options,
                  const std::function<bool(const std::string& name, const QString& value)>& other)
{
    // Names and values come in pairs; with argc 4 ("prog --port 1 --table") i reaches 3, 3 + 1 >=
    // 4, and the call fails.
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return false;
        const std::string name = argv[i];
        const QString value = QString::fromUtf8(argv[i + 1]);
        // The table options are tried first, so other never sees --port, --database, --table or
        // --key.
        if (!setTableOption(options, name, value) && !other(name, value))
            return false;
    }
    return true;
}

ConnectionParams connectionParams(const QString& host, unsigned port, const QString& user, const QString& database)
{
    ConnectionParams p;
    p.host = host;
    p.port = port;
    p.user = user;
    // When MYSQL_PWD is unset, password keeps its default.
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
    // atol skips the spaces after the field name and stops at " kB". If /proc/self/status cannot
    // be opened the loop never runs and both values stay -1.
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

// Text that is not a number, and NULL (read as ""), both give 0.
std::uint64_t fieldUnsigned(FieldRef field) { return std::strtoull(fieldString(field).c_str(), nullptr, 10); }

std::string format(const char* pattern, double a, double b, double c)
{
    char buffer[128];
    // Output past 127 characters is cut off; the pattern must take doubles only.
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

std::string grouped(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it: "1234567",
        // size 7, gets commas before i = 1 (6 left) and i = 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

std::string oneLine(const QString& message)
{
    std::string line = message.toStdString();
    // "a\r\nb" becomes "a  b", two spaces.
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    return line;
}

const std::set<long long>& Ledger::of(const std::string& kind) const
{
    // A kind absent from the ledger returns this static empty set, so the reference outlives the
    // call.
    static const std::set<long long> none;
    const auto at = keys.find(kind);
    return at == keys.end() ? none : at->second;
}

std::set<long long> Ledger::expectedLocal() const
{
    // A key in both kinds is held once, since sets drop duplicates.
    std::set<long long> all = of("apagada");
    all.insert(of("alterada").begin(), of("alterada").end());
    return all;
}

std::set<long long> Ledger::expectedCentral() const
{
    std::set<long long> all = of("inserida");
    all.insert(of("alterada").begin(), of("alterada").end());
    return all;
}

Ledger readLedger(Connection& local, Connection& central, const QString& table)
{
    Ledger ledger;
    const ResultSet rows = central.query(QStringLiteral("select produto_id, tipo from gerado"));
    for (int row = 0; row < rows.rowCount(); ++row)
        ledger.keys[fieldString(rows.field(row, 1))].insert(std::atoll(fieldString(rows.field(row, 0)).c_str()));
    const QString count = QStringLiteral("select count(*) from ") + Connection::quoteName(table);
    // The same count statement runs on each server.
    ledger.centralRows = fieldUnsigned(central.query(count).field(0, 0));
    ledger.localRows = fieldUnsigned(local.query(count).field(0, 0));
    return ledger;
}

KeyCheck checkKeys(const std::set<long long>& found, const std::set<long long>& expected)
{
    KeyCheck check;
    check.found = found.size();
    // With found {1,2,4} and expected {1,2,3}: found 3, missing 1 (3), extra 1 (4).
    for (long long key : expected)
        check.missing += found.count(key) ? 0 : 1;
    for (long long key : found)
        check.extra += expected.count(key) ? 0 : 1;
    return check;
}

std::set<long long> gridKeys(const ShownRows& shown, Side side, const QString& key, bool markedOnly)
{
    const Query& rows = shown.rows(side);
    std::set<long long> keys;
    const int column = rows.fieldIndex(key);
    // fieldIndex is negative when the grid has no such column.
    if (column < 0)
        throw std::runtime_error("the grid rows have no column " + key.toStdString());
    for (int row = 0; row < rows.rowCount(); ++row)
        if (!markedOnly || shown.isMarked(side, row))
            keys.insert(std::atoll(fieldString(rows.rows().field(row, column)).c_str()));
    return keys;
}

void chooseWholeTable(ServerSide& local, const TableOptions& options)
{
    // Dropped first, so rows from an earlier run on this connection do not stay in the filter.
    local.exec(QStringLiteral("drop temporary table if exists tmp_filtros"));
    local.exec(createFiltersTableSql());
    // The table, key and caption go through quoteText; the connective, "x" and "S" are literals.
    local.exec(QStringLiteral("insert into tmp_filtros(tabela,campo,conectivo,comparativo,valor1,marcado) "
                              "values(%1,%2,\"AND\",%3,\"x\",\"S\")")
                   .arg(local.db.quoteText(options.table), local.db.quoteText(options.key),
                        local.db.quoteText(IsNotNullCaption)));
    local.exec(QStringLiteral("drop temporary table if exists tmp_tabelas"));
    local.exec(createTablesTableSql());
    local.exec(QStringLiteral("insert into tmp_tabelas(tabela) values(%1)").arg(local.db.quoteText(options.table)));
}

BothSides<std::set<long long>> markEveryRow(ShownRows& shown, const QString& key)
{
    // Both grids are marked before either is read, so gridKeys with markedOnly returns every shown
    // row.
    shown.markAll(Side::Local, true);
    shown.markAll(Side::Central, true);
    return {gridKeys(shown, Side::Local, key, true), gridKeys(shown, Side::Central, key, true)};
}

ApplySettings applySettings(const DivergenceSession& session, const QTemporaryDir& folder)
{
    ApplySettings settings;
    settings.tabela = session.shownRows().table();
    settings.codFisica = QStringLiteral("12");
    // Both files live in folder, so they go when the QTemporaryDir is destroyed; callers read them
    // while it still exists.
    settings.statementLogPath = folder.filePath(QStringLiteral("listadivergencia.txt"));
    settings.reportPath = folder.filePath(QStringLiteral("reldiv.txt"));
    settings.openReport = {};
    return settings;
}

namespace {

// Records what the update tells and asks; every question is answered No.
class AnsweringNo : public Prompts {
public:
    explicit AnsweringNo(std::vector<Message>& messages) : messages_(messages) {}
    void inform(const QString& text) override { messages_.push_back({QStringLiteral("Informação"), text}); }
    void reportError(const QString& text) override { messages_.push_back({QStringLiteral("Erro"), text}); }
    bool confirm(const QString& question) override
    {
        messages_.push_back({QStringLiteral("Confirmação"), question});
        // Each question is recorded, then declined.
        return false;
    }

private:
    // Refers to run.messages, so an AnsweringNo must not outlive the ApplyRun it writes to.
    std::vector<Message>& messages_;
};

}  // namespace

ApplyRun applyAnsweringNo(ServerPair& servers, ShownRows& shown, const ApplySettings& settings)
{
    ApplyRun run;
    AnsweringNo prompts(run.messages);
    QuietProgress progress;
    // Only applyMarkedRows is timed, not the prompt and progress setup.
    const auto start = std::chrono::steady_clock::now();
    run.result = applyMarkedRows(servers, shown, settings, progress, prompts);
    run.seconds = secondsSince(start);
    return run;
}

QString keyList(const std::set<long long>& keys)
{
    QStringList list;
    for (long long key : keys)
        list << QString::number(key);
    return list.join(QLatin1Char(','));
}

std::uint64_t rowsCarrying(Connection& db, const TableOptions& options, const QString& code,
                           const std::set<long long>& keys)
{
    // No query for an empty set; "in ()" is not valid SQL.
    if (keys.empty())
        return 0;
    // Keys are plain integers joined by keyList, so the in-list needs no quoting.
    const ResultSet count = db.query(QStringLiteral("select count(*) from %1 where lojas_leram = %2 and %3 in (%4)")
                                         .arg(Connection::quoteName(options.table), db.quoteText(code),
                                              Connection::quoteName(options.key), keyList(keys)));
    return fieldUnsigned(count.field(0, 0));
}

std::size_t loggedUpdates(const QString& path)
{
    std::size_t logged = 0;
    std::ifstream log(path.toStdString());
    for (std::string line; std::getline(log, line);)
        logged += line.rfind("update ", 0) == 0 ? 1 : 0;
    return logged;
}

}  // namespace bench
