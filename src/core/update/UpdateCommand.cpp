#include "UpdateCommand.h"
#include "ProgramError.h"

#include "LinkEstimate.h"
#include "LojasLeram.h"
#include "WorkColumns.h"
#include "Platform.h"
#include "Query.h"
#include "ServerSide.h"
#include "ShownRows.h"
#include "Snapshots.h"
#include "Utils.h"
#include "UtcSession.h"
#include "ValueForms.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTime>

#include <optional>
#include <stdexcept>

namespace {

const QString DateColumn = QStringLiteral("data_alteracao");
// The other server's change date when it has none.
const QString NoDateInstant = QStringLiteral("1990-01-01 00:00:00.000000");

[[noreturn]] void fail(const QString& message) { throw ProgramError(message); }

int columnOf(const std::vector<FieldInfo>& fields, const QString& name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    throw ProgramError(missingFieldText(name));
}

// A marked row of a side as the update writes it: its values as a UTC session reads them (a
// TIMESTAMP by its instant, the rest as shown), and its place among the side's rows.
struct MarkedRow {
    int shownRow;
    RowValues values;
};

struct MarkedRows {
    std::vector<FieldInfo> fields;
    std::vector<MarkedRow> rows;
};

MarkedRows markedRowsOf(const ShownRows& shown, Side side)
{
    const Query& query = shown.rows(side);
    MarkedRows marked;
    marked.fields = query.fields();
    for (int row = 0; row < query.rowCount(); ++row) {
        if (!shown.isMarked(side, row))
            continue;
        RowValues values;
        values.reserve(marked.fields.size());
        for (int column = 0; column < query.fieldCount(); ++column)
            values.push_back(query.value(row, column));
        for (const auto& [name, instant] : query.instantsOf(row)) {
            // A zero date has no instant; it reads the same in every zone.
            const QByteArray utc = utcTextOfInstant(instant);
            if (!utc.isEmpty())
                values[static_cast<std::size_t>(query.requireField(name))] = utc;
            else if (instant.isEmpty())
                values[static_cast<std::size_t>(query.requireField(name))] = std::nullopt;
        }
        marked.rows.push_back({row, std::move(values)});
    }
    return marked;
}

// "key = value and ... " with its trailing blank; numbers bare, everything else quoted for the
// server the statement goes to and matched by its exact bytes, NULL as "is null".
QString keyCondition(const Connection& db, const MarkedRows& rows, int row, const std::vector<int>& columns)
{
    QStringList condition;
    for (int column : columns) {
        const auto at = static_cast<std::size_t>(column);
        condition << exactMatch(db, rows.fields[at], rows.rows[static_cast<std::size_t>(row)].values[at]);
    }
    return condition.join(QStringLiteral(" and ")) + QLatin1Char(' ');
}

// The other server's change date of each marked RECEBER row, found as a look-up of that one row
// finds it (by the server's own comparison of the local key), for a batch of rows per round trip.
struct OtherDates {
    static constexpr int RowsPerLookUp = 200;

    FieldInfo field;
    std::vector<std::optional<FieldValue>> byRow;  // unset when the other server has no such row
};

OtherDates readOtherDates(Connection& other, const MarkedRows& rows, const std::vector<int>& pairing)
{
    OtherDates dates;
    const int count = static_cast<int>(rows.rows.size());
    dates.byRow.resize(rows.rows.size());
    for (int first = 0; first < count; first += OtherDates::RowsPerLookUp) {
        QString cases;
        QStringList any;
        for (int row = first; row < std::min(count, first + OtherDates::RowsPerLookUp); ++row) {
            const QString condition = keyCondition(other, rows, row, pairing);
            cases += QStringLiteral(" when ") + condition + QStringLiteral(" then ") + QString::number(row);
            any << QLatin1Char('(') + condition + QLatin1Char(')');
        }
        const ResultSet found = other.query(QStringLiteral("select case") + cases +
                                            QStringLiteral(" end, data_alteracao from `receber` where ") +
                                            any.join(QStringLiteral(" or ")));
        dates.field = found.fields()[1];
        for (int at = 0; at < found.rowCount(); ++at) {
            std::optional<FieldValue>& date = dates.byRow[static_cast<std::size_t>(found.field(at, 0).copy()->toInt())];
            if (!date)
                date = found.field(at, 1).copy();
        }
    }
    return dates;
}

// A date-time at its full precision as text that sorts in time order; NULL comes before all.
QString instantKey(const FieldValue& value)
{
    if (!value || value->isEmpty())
        return {};
    const QString text = QString::fromLatin1(*value);
    QString clock = text.size() > 11 ? text.mid(11) : QStringLiteral("00:00:00");
    const qsizetype dot = clock.indexOf(QLatin1Char('.'));
    QString fraction = dot < 0 ? QString() : clock.mid(dot + 1);
    clock = clock.left(dot < 0 ? clock.size() : dot);
    return text.left(10) + QLatin1Char(' ') + clock + QLatin1Char('.') + fraction.leftJustified(6, QLatin1Char('0'));
}

// Own transactions for one pass over a table found by every column: each statement is kept only
// when it found at most one row.
class StatementByStatement {
public:
    explicit StatementByStatement(Connection& db) : db_(db) { db_.exec(QStringLiteral("set autocommit = 0")); }
    ~StatementByStatement()
    {
        try {
            // A stop that killed the statement in flight must not keep the transaction open.
            db_.clearCancel();
            db_.exec(QStringLiteral("rollback"));
            db_.exec(QStringLiteral("set autocommit = 1"));
        } catch (const DbError&) {
            // The connection is gone or refusing statements; nothing is left pending on it.
        }
    }
    void commit() { db_.exec(QStringLiteral("commit")); }
    void rollback() { db_.exec(QStringLiteral("rollback")); }

private:
    Connection& db_;
};

// Statements written for rows found by a primary key, not yet sent: they go to the server
// together, at most this many or this much text at a time.
struct PendingBatch {
    static constexpr int MaxStatements = 200;
    static constexpr qsizetype MaxChars = 256 * 1024;
    // A link slower than this gains from batches; a faster one keeps a statement per round trip.
    static constexpr double SlowRoundTripSeconds = 0.001;

    int capacity = 1;
    QStringList statements;
    std::vector<int> rows;
    qsizetype chars = 0;

    bool full() const { return statements.size() >= capacity || chars >= MaxChars; }
    void add(const QString& statement, int row)
    {
        statements << statement;
        rows.push_back(row);
        chars += statement.size();
    }
    void clear()
    {
        statements.clear();
        rows.clear();
        chars = 0;
    }
};

struct Pass {
    Side side;
    QString caption;
    QString tag;  // "[Local]" or "[Central]"
};

class Applier {
public:
    Applier(ServerPair& servers, ShownRows& shown, const ApplySettings& settings, ProgressSink& progress,
            Prompts& prompts, UpdatePreview* preview = nullptr)
        : servers_(servers), shown_(shown), settings_(settings), progress_(progress), prompts_(prompts),
          log_(settings.statementLogPath), preview_(preview)
    {
        // Before anything is read or sent: another update's log is left whole.
        if (!preview_)
            log_.hold();
    }

    // The passes are over: another update may take the log while this one's messages are read.
    void releaseLog() { log_.release(); }

    void run(const Pass& pass)
    {
        Query& grid = shown_.rows(pass.side);
        if (!grid.isOpen() || grid.isEmpty())
            return;
        // The marks the server holds stay the ones shown, for the next visit of the table.
        grid.submit();
        sent_.clear();
        const int count = grid.rowCount();
        // The update leaves the cursor on the last row; a preview leaves it where it was.
        const int rowAfter = preview_ ? grid.currentRow() : count - 1;
        const QStringList missingBefore = result.missing;
        const QStringList ambiguousBefore = result.ambiguous;

        progress_.showProgress(pass.caption, count);
        grid.holdViewUpdates();
        passes_[index(pass.side)] = PassState::Started;
        try {
            std::atomic<int> position{0};
            auto done = servers_[pass.side].run([&](Connection&) { rewriteMarkedRows(pass, count, position); });
            // Input stays on: the window refuses its commands while it waits, and its stop must reach us.
            awaitKeepingWindowAlive([&] { return isReady(done); },
                                    [&] { progress_.setProgress(position.load(std::memory_order_relaxed)); }, true);
            done.get();
            progress_.setProgress(count);
        } catch (...) {
            grid.seek(rowAfter);
            grid.releaseViewUpdates();
            keepSent(pass.side);
            throw;
        }
        passes_[index(pass.side)] = PassState::Done;
        progress_.hideProgress();
        grid.seek(rowAfter);
        grid.releaseViewUpdates();
        keepSent(pass.side);
        const QString server = servers_[pass.side].label();
        if (result.missing.size() > missingBefore.size())
            prompts_.reportError(QStringLiteral("Os registros abaixo não existem mais no servidor %1 e não foram atualizados:\r\n")
                          .arg(server) +
                      result.missing.mid(missingBefore.size()).join(QStringLiteral("\r\n")));
        if (result.ambiguous.size() > ambiguousBefore.size())
            prompts_.reportError(QStringLiteral("Os registros abaixo correspondem a mais de um registro no servidor %1; nada "
                                     "foi alterado neles:\r\n")
                          .arg(server) +
                      result.ambiguous.mid(ambiguousBefore.size()).join(QStringLiteral("\r\n")));
    }

    // What each server got, for an update that stopped half-way.
    QString interruptionReport() const
    {
        QStringList lines{QStringLiteral("A atualização foi interrompida.")};
        for (Side side : {Side::Local, Side::Central}) {
            const int rewritten = result.rewrittenOn[index(side)];
            const QString server = servers_[side].label();
            switch (passes_[index(side)]) {
            case PassState::NotRun:
                lines << QStringLiteral("Servidor %1: a passagem não foi executada; nada foi enviado a ele.").arg(server);
                break;
            case PassState::Started:
                lines << QStringLiteral("Servidor %1: %2 registro(s) reescrito(s) antes da interrupção.").arg(server).arg(rewritten);
                if (const LogLines& unknown = unknown_[index(side)]; unknown.first > 0)
                    lines << (unknown.first == unknown.last
                                  ? QStringLiteral("A conexão com o servidor %1 caiu antes da resposta ao comando da linha %2 do "
                                                   "registro de comandos: não é possível saber se ele foi executado.")
                                        .arg(server)
                                        .arg(unknown.first)
                                  : QStringLiteral("A conexão com o servidor %1 caiu antes da resposta aos comandos das linhas "
                                                   "%2 a %3 do registro de comandos: não é possível saber quais deles foram "
                                                   "executados.")
                                        .arg(server)
                                        .arg(unknown.first)
                                        .arg(unknown.last)) +
                                 QStringLiteral(" A próxima verificação mostra o que ainda diverge.");
                if (unrun_[index(side)] > 0)
                    lines << QStringLiteral("Os últimos %1 comando(s) do registro foram enviados ao servidor %2 no mesmo lote "
                                            "do que falhou e não foram executados.")
                                 .arg(unrun_[index(side)])
                                 .arg(server);
                break;
            case PassState::Done:
                lines << QStringLiteral("Servidor %1: %2 registro(s) reescrito(s); a passagem terminou.").arg(server).arg(rewritten);
                break;
            }
        }
        // Only this update's log is named: an update that sent nothing left the last one alone.
        lines << (log_.started()
                      ? QStringLiteral("Os comandos enviados estão em \"%1\".").arg(QDir::toNativeSeparators(log_.path()))
                      : QStringLiteral("Nenhum comando foi enviado; o registro de comandos não foi gravado."));
        return lines.join(QStringLiteral("\r\n"));
    }

    ApplyResult result;

private:
    enum class PassState { NotRun, Started, Done };
    static std::size_t index(Side side) { return side == Side::Local ? 0 : 1; }

    // The local key pairs a row with its counterpart on the other server.
    void loadKeyNames()
    {
        if (!keyNames_.isEmpty())
            return;
        keyNames_ = primaryKeyColumns(servers_.local, settings_.tabela);
        if (keyNames_.isEmpty())
            fail(QStringLiteral("A tabela %1 não tem chave primária no servidor local; seus registros não podem ser "
                                "identificados")
                     .arg(settings_.tabela));
    }

    bool isReceber() const { return settings_.tabela == QLatin1String("RECEBER"); }

    // The side's marked rows, in the order shown, each found on its server by the values it
    // really has: shown exactly (a FLOAT by its double), a TIMESTAMP by its instant in UTC.
    // Runs on the own side's worker; the window leaves the rows alone meanwhile and the other
    // side's connection is idle.
    void rewriteMarkedRows(const Pass& pass, int gridRows, std::atomic<int>& position)
    {
        loadKeyNames();
        ServerSide& own = servers_[pass.side];
        ServerSide& other = servers_[otherSide(pass.side)];
        const UtcSession ownUtc(own.db, true);
        const UtcSession otherUtc(other.db, isReceber());
        const MarkedRows marked = markedRowsOf(shown_, pass.side);
        std::vector<int> pairing;
        for (const QString& name : keyNames_)
            pairing.push_back(columnOf(marked.fields, name));
        const Locator locator = ownLocator(own, marked.fields);
        if (isReceber())
            otherDates_ = readOtherDates(other.db, marked, pairing);
        // A primary key finds one row at most, so its statements travel in batches, a round trip
        // for many; a statement that finds a row by every column is checked in a transaction of
        // its own.
        std::optional<StatementByStatement> statements;
        std::optional<StatementBatches> batches;
        PendingBatch pending;
        // A preview sends nothing, so it opens neither.
        if (!preview_ && !locator.unique)
            statements.emplace(own.db);
        else if (!preview_ && (pending.capacity = statementsPerRoundTrip(own.db)) > 1)
            batches.emplace(own.db);
        const int total = static_cast<int>(marked.rows.size());
        // The gauge counts the grid's rows, marked or not.
        const auto showDone = [&](int rows) {
            position.store(static_cast<int>(static_cast<qint64>(rows) * gridRows / total), std::memory_order_relaxed);
        };
        for (int row = 0; row < total; ++row) {
            if (settings_.stopRequested && settings_.stopRequested->load())
                throw DbError::cancellation();
            const std::optional<QString> statement = statementFor(pass, marked, row, locator);
            if (statement && preview_) {
                preview_->statements[index(pass.side)] << *statement;
                continue;
            }
            if (statement && batches) {
                pending.add(*statement, row);
                if (pending.full()) {
                    send(pass, *batches, pending, marked, pairing);
                    showDone(row + 1);
                }
                continue;
            }
            if (statement)
                rewrite(pass, *statement, marked, row, pairing, statements);
            if (pending.statements.isEmpty())
                showDone(row + 1);
        }
        if (batches)
            send(pass, *batches, pending, marked, pairing);
    }

    int statementsPerRoundTrip(Connection& db) const
    {
        if (settings_.statementsPerRoundTrip)
            return std::clamp(*settings_.statementsPerRoundTrip, 1, PendingBatch::MaxStatements);
        return measureRoundTrip(db) >= PendingBatch::SlowRoundTripSeconds ? PendingBatch::MaxStatements : 1;
    }

    // Logs every statement of the batch, then sends it; each statement's found rows are counted
    // as single statements are. A failing statement ends the pass: the server ran none
    // after it, and the report says how many of the log's last statements those are.
    void send(const Pass& pass, StatementBatches& batches, PendingBatch& pending, const MarkedRows& rows,
              const std::vector<int>& pairing)
    {
        if (pending.statements.isEmpty())
            return;
        const int firstLine = log_.lines() + 1;
        for (const QString& statement : pending.statements)
            log_.append(statement);
        int answered = 0;
        try {
            batches.run(pending.statements, [&](int index, std::uint64_t found) {
                count(pass, rows, pending.rows[static_cast<std::size_t>(index)], pairing, found);
                answered = index + 1;
            });
        } catch (const DbError& error) {
            // A refused statement ends the batch there; a lost connection leaves every statement
            // not yet answered unknown: it may have run before the answer was lost.
            if (error.connectionLost())
                unknown_[index(pass.side)] = {firstLine + answered, log_.lines()};
            else
                unrun_[index(pass.side)] = static_cast<int>(pending.statements.size()) - answered - 1;
            throw;
        }
        pending.clear();
    }

    struct Locator {
        std::vector<int> columns;
        bool unique = true;  // the server's primary key
    };

    // The columns that find a row on its own server: that server's primary key, which may differ
    // from the local one, or every column of the table when it has none.
    Locator ownLocator(ServerSide& own, const std::vector<FieldInfo>& fields)
    {
        Locator locator;
        for (const QString& name : primaryKeyColumns(own, settings_.tabela))
            locator.columns.push_back(columnOf(fields, name));
        if (!locator.columns.empty())
            return locator;
        locator.unique = false;
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (!isWorkColumn(fields[i].name))
                locator.columns.push_back(static_cast<int>(i));
        return locator;
    }

    // The row's statement; none for a RECEBER row that the date rule holds back.
    std::optional<QString> statementFor(const Pass& pass, const MarkedRows& rows, int row, const Locator& locator)
    {
        if (isReceber() && !recentEnough(pass, rows, row))
            return std::nullopt;
        return QStringLiteral("update ") + Connection::quoteName(settings_.tabela) + QStringLiteral(" set lojas_leram = \"") +
               code(pass.side) + QStringLiteral("\" where ") +
               keyCondition(servers_[pass.side].db, rows, row, locator.columns);
    }

    // A statement on its own, for a row found by every column: kept only when it found one row.
    void rewrite(const Pass& pass, const QString& statement, const MarkedRows& rows, int row,
                 const std::vector<int>& pairing, std::optional<StatementByStatement>& statements)
    {
        log_.append(statement);
        std::uint64_t found = 0;
        try {
            found = servers_[pass.side].db.exec(statement);
        } catch (const DbError& error) {
            if (error.connectionLost())
                unknown_[index(pass.side)] = {log_.lines(), log_.lines()};
            throw;
        }
        if (found > 1 && statements)
            statements->rollback();
        else if (statements)
            statements->commit();
        count(pass, rows, row, pairing, found);
    }

    void count(const Pass& pass, const MarkedRows& rows, int row, const std::vector<int>& pairing, std::uint64_t found)
    {
        if (found > 1) {
            result.ambiguous << describeKey(rows, row, pairing);
            return;
        }
        if (found == 0) {
            result.missing << describeKey(rows, row, pairing);
        } else {
            ++result.rewritten;
            ++result.rewrittenOn[index(pass.side)];
            sent_.push_back(rows.rows[static_cast<std::size_t>(row)].shownRow);
        }
    }

    QString code(Side side)
    {
        if (side == Side::Central)
            return QStringLiteral("*");
        if (!localCode_)
            localCode_ = lojasLeramCode(branchNumber(settings_.codFisica));
        return *localCode_;
    }

    // The date rule: a RECEBER row older than the same row (by the local key) on the other
    // server is held back. Both servers' dates are read in UTC: a TIMESTAMP compares by instant,
    // a DATETIME by its wall-clock text, each at its full precision.
    bool recentEnough(const Pass& pass, const MarkedRows& rows, int row)
    {
        const std::optional<FieldValue>& lookedUp = otherDates_.byRow[static_cast<std::size_t>(row)];
        const std::vector<FieldInfo>& fields = rows.fields;
        const RowValues& values = rows.rows[static_cast<std::size_t>(row)].values;
        const int dateColumn = columnOf(fields, DateColumn);
        const FieldValue& ownValue = values[static_cast<std::size_t>(dateColumn)];
        const FieldValue otherValue = lookedUp.value_or(FieldValue());
        const QString otherInstant = instantKey(otherValue);
        if (instantKey(ownValue) >= (otherInstant.isEmpty() ? NoDateInstant : otherInstant))
            return true;
        const QString& format = settings_.reportDateFormat;
        const QString ownText = displayText(fields[static_cast<std::size_t>(dateColumn)], ownValue, format);
        const QString otherText = lookedUp ? displayText(otherDates_.field, otherValue, format) : QString();
        const auto text = [&](const QString& name) {
            const auto column = static_cast<std::size_t>(columnOf(fields, name));
            return displayText(fields[column], values[column], format);
        };
        const bool local = pass.side == Side::Local;
        result.heldBack << pass.tag + QStringLiteral("Receber_id: ") + text(QStringLiteral("receber_id")) +
                               QStringLiteral(" | filial_id: ") + text(QStringLiteral("filial_id")) +
                               QStringLiteral(" | Data Alt. Local: ") + (local ? ownText : otherText) +
                               QStringLiteral(" | Data Alt. Central: ") + (local ? otherText : ownText);
        return false;
    }

    // The rows the pass rewrote show as sent; the result names them too.
    void keepSent(Side side)
    {
        result.sentRows[index(side)] = sent_;
        if (!preview_)
            shown_.markSent(side, sent_);
    }

    QString describeKey(const MarkedRows& rows, int row, const std::vector<int>& columns) const
    {
        QStringList parts;
        for (int column : columns) {
            const auto at = static_cast<std::size_t>(column);
            parts << rows.fields[at].name + QStringLiteral(" = ") +
                     displayText(rows.fields[at], rows.rows[static_cast<std::size_t>(row)].values[at],
                                 settings_.reportDateFormat);
        }
        return parts.join(QStringLiteral(", "));
    }

    ServerPair& servers_;
    ShownRows& shown_;
    const ApplySettings& settings_;
    ProgressSink& progress_;
    Prompts& prompts_;
    StatementLog log_;
    QStringList keyNames_;
    std::optional<QString> localCode_;
    std::array<PassState, 2> passes_{PassState::NotRun, PassState::NotRun};
    std::array<int, 2> unrun_{};  // per side: statements of a failed batch after the failing one
    // Per side: the log's lines whose statements were sent but never answered (first 0: none).
    struct LogLines {
        int first = 0;
        int last = 0;
    };
    std::array<LogLines, 2> unknown_{};
    OtherDates otherDates_;  // of the pass in progress, RECEBER only
    UpdatePreview* preview_;  // set: statements are collected, none is sent
    std::vector<int> sent_;  // of the pass in progress: the shown rows rewritten
};

void writeReport(const QString& path, const QStringList& lines)
{
    QFile file(path);
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLocal8Bit() + "\r\n";
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("Não foi possível gravar o relatório \"%1\": %2")
                 .arg(QDir::toNativeSeparators(path), file.errorString()));
}

}  // namespace

StatementLog::StatementLog(QString path) : path_(std::move(path)) {}

StatementLog::~StatementLog() = default;

void StatementLog::hold()
{
    if (lock_)
        return;
    auto lock = std::make_unique<QLockFile>(path_ + QStringLiteral(".lock"));
    // Only a copy that is no longer running leaves its lock behind: an update may take long.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return;
    }
    const QString log = QDir::toNativeSeparators(path_);
    if (lock->error() != QLockFile::LockFailedError)
        fail(QStringLiteral("Não foi possível gravar o registro de comandos \"%1\": a pasta não existe ou não aceita "
                            "arquivos novos; nenhum comando foi enviado")
                 .arg(log));
    qint64 pid = 0;
    QString host;
    QString program;
    const QString holder = lock->getLockInfo(&pid, &host, &program)
                               ? QStringLiteral(" (%1, processo %2 no computador %3)").arg(program).arg(pid).arg(host)
                               : QString();
    fail(QStringLiteral("Outra cópia do programa está fazendo uma atualização e gravando o registro de comandos \"%1\"%2; "
                        "nenhum comando foi enviado. Espere ela terminar e pressione F3 de novo. Se nenhuma outra cópia "
                        "do programa estiver aberta, apague o arquivo \"%3\"")
             .arg(log, holder, QDir::toNativeSeparators(lock->fileName())));
}

void StatementLog::release() { lock_.reset(); }

QString StatementLog::previousPath(const QString& path, int n)
{
    const QFileInfo log(path);
    const QString suffix = log.suffix();
    return log.dir().filePath(log.completeBaseName() + QStringLiteral(".anterior") +
                              (n > 1 ? QStringLiteral(".%1").arg(n) : QString()) +
                              (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
}

void StatementLog::keepEarlierLogs() const
{
    int oldest = 0;
    while (QFile::exists(previousPath(path_, oldest + 1)))
        ++oldest;
    // From the oldest on, each moves one place back; then the log becomes the last one.
    for (int n = oldest; n >= 0; --n) {
        const QString from = n == 0 ? path_ : previousPath(path_, n);
        const QString to = previousPath(path_, n + 1);
        if (!QFile::rename(from, to))
            fail(QStringLiteral("Não foi possível guardar o registro de comandos anterior como \"%1\"; o comando não "
                                "foi enviado")
                     .arg(QDir::toNativeSeparators(to)));
    }
}

void StatementLog::append(const QString& statement)
{
    if (!started_ && QFile::exists(path_))
        keepEarlierLogs();
    QFile file(path_);
    const QIODevice::OpenMode mode = started_ ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    const QByteArray line = statement.toLocal8Bit() + "\r\n";
    if (!file.open(mode) || file.write(line) != line.size() || !file.flush())
        fail(QStringLiteral("Não foi possível gravar o registro de comandos \"%1\": %2; o comando não foi enviado")
                 .arg(QDir::toNativeSeparators(path_), file.errorString()));
    started_ = true;
    ++lines_;
}

QString defaultStatementLogPath() { return statementLogFile().path; }

QString defaultHeldBackReportPath() { return heldBackReportFile().path; }

ApplyResult applyMarkedRows(ServerPair& servers, ShownRows& shown, const ApplySettings& settings,
                            ProgressSink& progress, Prompts& prompts)
{
    Applier applier(servers, shown, settings, progress, prompts);
    try {
        applier.run({Side::Local, QStringLiteral("Atualizando dados no servidor local."), QStringLiteral("[Local]")});
        applier.run({Side::Central, QStringLiteral("Atualizando dados no servidor central."), QStringLiteral("[Central]")});
        applier.releaseLog();
    } catch (const DbError& error) {
        progress.hideProgress();
        // Stopped on request: told as information, with what each server got.
        if (error.cancelled() && !error.connectionLost()) {
            prompts.inform(applier.interruptionReport());
            return applier.result;
        }
        throw ProgramError(applier.interruptionReport() + QStringLiteral("\r\n") + errorText(error));
    } catch (...) {
        progress.hideProgress();
        throw ProgramError(applier.interruptionReport() + QStringLiteral("\r\n") + errorText(std::current_exception()));
    }

    const ApplyResult& result = applier.result;
    if (!result.heldBack.isEmpty() &&
        prompts.confirm(QStringLiteral("Há registros que não foram atualizados por não serem os mais recentes.\r\n"
                               "Deseja visualizá-los?"))) {
        writeReport(settings.reportPath, result.heldBack);
        if (settings.openReport)
            settings.openReport(settings.reportPath);
    }
    if (result.rewritten > 0)
        prompts.inform(QStringLiteral("Atualização realizada com sucesso!"));
    return result;
}

int UpdatePreview::rowsFor(Side side) const { return static_cast<int>(statements[side == Side::Local ? 0 : 1].size()); }

UpdatePreview previewMarkedRows(ServerPair& servers, ShownRows& shown, const ApplySettings& settings,
                                ProgressSink& progress, Prompts& prompts)
{
    UpdatePreview preview;
    Applier applier(servers, shown, settings, progress, prompts, &preview);
    try {
        applier.run({Side::Local, QStringLiteral("Preparando os comandos do servidor local."), QStringLiteral("[Local]")});
        applier.run({Side::Central, QStringLiteral("Preparando os comandos do servidor central."), QStringLiteral("[Central]")});
    } catch (...) {
        progress.hideProgress();
        throw;
    }
    preview.heldBack = applier.result.heldBack;
    return preview;
}

QString updatePreviewText(const UpdatePreview& preview)
{
    QStringList lines;
    for (Side side : {Side::Local, Side::Central}) {
        lines << QStringLiteral("-- Servidor %1: %2 comando(s)").arg(sideLabel(side)).arg(preview.rowsFor(side));
        lines << preview.statements[side == Side::Local ? 0 : 1];
    }
    if (!preview.heldBack.isEmpty()) {
        lines << QStringLiteral("-- Retidos por não serem os mais recentes: %1").arg(preview.heldBack.size());
        for (const QString& line : preview.heldBack)
            lines << QStringLiteral("-- ") + line;
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}
