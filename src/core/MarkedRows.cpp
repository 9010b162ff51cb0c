/*
 * Writes the user's marks back to both servers. For each side, the rows marked "S" in that side's
 * snapshot are read exactly. Each one gets an update that sets "lojas_leram" on that server's
 * table, found by that server's primary key or, when it has none, by every column. The local pass
 * runs before the central one. The passes collect rows no longer found, rows matching several, and
 * (for RECEBER only) rows held back because the other server's copy is newer. Every statement is
 * appended to a log file before it is sent, and a held-back report can be written at the end on
 * confirmation.
 */
#include "MarkedRows.h"

#include "LojasLeram.h"
#include "Query.h"
#include "ServerSide.h"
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
#include <QTime>

#include <optional>
#include <stdexcept>

namespace {

const QString MarkColumn = QStringLiteral("tmp_marcado");
const QString VerifiedColumn = QStringLiteral("tmp_verificado");
const QString DateColumn = QStringLiteral("data_alteracao");
// The other server's change date when it has none.
const QString NoDateInstant = QStringLiteral("1990-01-01 00:00:00.000000");

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// Names match without regard to case; a missing column throws a DbError naming it.
int columnOf(const std::vector<FieldInfo>& fields, const QString& name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    throw DbError(QStringLiteral("Campo %1 não encontrado").arg(name));
}

// "key = value and ... " with its trailing blank; numbers bare, everything else quoted for the
// server the statement goes to, NULL as "is null".
QString keyCondition(const Connection& db, const ResultSet& rows, int row, const std::vector<int>& columns)
{
    QString condition;
    for (int column : columns) {
        const FieldInfo& field = rows.fields()[static_cast<std::size_t>(column)];
        const FieldValue value = rows.field(row, column).copy();
        condition += Connection::quoteName(field.name) +
                     (value ? QStringLiteral(" = ") + sqlLiteral(db, field, value) : QStringLiteral(" is null")) +
                     QStringLiteral(" and ");
    }
    // Chopping four characters removes the final "and ", leaving for example "`a` = 1 and `b` is
    // null ".
    condition.chop(4);
    return condition;
}

// A date-time at its full precision as text that sorts in time order; NULL comes before all.
QString instantKey(const FieldValue& value)
{
    // A text like "YYYY-MM-DD hh:mm:ss.5" becomes "YYYY-MM-DD hh:mm:ss.500000", and a bare date
    // gets "00:00:00.000000". The empty result for NULL sorts below every date.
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
    // With autocommit off, each update stays pending until commit or rollback. The destructor
    // rolls back whatever remains and turns autocommit back on.
    explicit StatementByStatement(Connection& db) : db_(db) { db_.exec(QStringLiteral("set autocommit = 0")); }
    ~StatementByStatement()
    {
        try {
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

// One side's pass: the caption titles the progress gauge, and the tag prefixes its held-back
// lines.
struct Pass {
    Side side;
    QString caption;
    QString tag;  // "[Local]" or "[Central]"
};

class Applier {
public:
    Applier(ServerPair& servers, const ApplySettings& settings, ProgressSink& progress)
        : servers_(servers), settings_(settings), progress_(progress), log_(settings.statementLogPath)
    {
        // The local primary key pairs rows across servers and names them in messages, so a table
        // without one is refused before either pass.
        keyNames_ = PrimaryKeyColumns(servers.local, settings.tabela);
        if (keyNames_.isEmpty())
            fail(QStringLiteral("A tabela %1 não tem chave primária no servidor local; seus registros não podem ser "
                                "identificados")
                     .arg(settings.tabela));
    }

    void run(const Pass& pass)
    {
        Query& grid = servers_[pass.side].QRows;
        // Nothing is done for a side whose grid is closed or empty.
        if (!grid.isOpen() || grid.isEmpty())
            return;
        grid.post();  // a pending mark is written before the marks are read
        const int count = grid.recordCount();
        // Results accumulate over both passes. These copies let the messages after this pass list
        // only its own entries.
        const QStringList missingBefore = result.missing;
        const QStringList ambiguousBefore = result.ambiguous;

        progress_.ShowProgress(pass.caption, count);
        grid.disableControls();
        try {
            rewriteMarkedRows(pass, count);
        } catch (...) {
            // The grid ends on its last row and is re-enabled whether the pass succeeds or throws.
            grid.moveTo(count - 1);
            grid.enableControls();
            throw;
        }
        progress_.HideProgress();
        grid.moveTo(count - 1);
        grid.enableControls();
        const QString server = servers_[pass.side].label();
        if (result.missing.size() > missingBefore.size())
            ShowError(QStringLiteral("Os registros abaixo não existem mais no servidor %1 e não foram atualizados:\r\n")
                          .arg(server) +
                      result.missing.mid(missingBefore.size()).join(QStringLiteral("\r\n")));
        if (result.ambiguous.size() > ambiguousBefore.size())
            ShowError(QStringLiteral("Os registros abaixo correspondem a mais de um registro no servidor %1; nada "
                                     "foi alterado neles:\r\n")
                          .arg(server) +
                      result.ambiguous.mid(ambiguousBefore.size()).join(QStringLiteral("\r\n")));
    }

    ApplyResult result;

private:
    bool isReceber() const { return settings_.tabela == QLatin1String("RECEBER"); }

    // The marked rows as the server holds them, read in UTC and exactly (a FLOAT by its double),
    // so that each statement finds its row by the values it really has.
    void rewriteMarkedRows(const Pass& pass, int gridRows)
    {
        ServerSide& own = servers_[pass.side];
        ServerSide& other = servers_[pass.side == Side::Local ? Side::Central : Side::Local];
        // The own connection always reads in UTC. The other server is switched only for RECEBER,
        // the one case in which its dates are read.
        const UtcSession ownUtc(own.DB, true);
        const UtcSession otherUtc(other.DB, isReceber());
        QStringList order;
        for (const QString& name : keyNames_)
            order << Connection::quoteName(name);
        // Only rows marked "S" are read, ordered by the local key.
        const ResultSet marked = readExactly(own.DB, Connection::quoteName(SnapshotName(settings_.tabela)),
                                             QStringLiteral(" where tmp_marcado = \"S\" order by ") + order.join(QLatin1Char(',')));
        std::vector<int> pairing;
        // pairing holds the positions of the local key columns, used to find the row on the other
        // server and to name rows in messages.
        for (const QString& name : keyNames_)
            pairing.push_back(columnOf(marked.fields(), name));
        const Locator locator = ownLocator(own, marked.fields());
        // A primary key finds one row at most; a statement that finds a row by every column is
        // checked in a transaction of its own.
        std::optional<StatementByStatement> statements;
        // Transactions are opened only when rows are located by every column.
        if (!locator.unique)
            statements.emplace(own.DB);
        QElapsedTimer sinceRepaint;
        sinceRepaint.start();
        const int total = marked.rowCount();
        for (int row = 0; row < total; ++row) {
            rewrite(pass, marked, row, pairing, locator, statements);
            // The gauge counts the grid's rows, marked or not, and repaints a few times a second.
            if (sinceRepaint.elapsed() >= 100 || row + 1 == total) {
                // The product is taken in 64 bits. With 50 grid rows and 10 marked, after the
                // fifth row the gauge shows 5 * 50 / 10 = 25.
                progress_.SetProgress(static_cast<int>(static_cast<qint64>(row + 1) * gridRows / total));
                sinceRepaint.restart();
            }
        }
        // With no marked rows the loop never divides, and the gauge still reaches the full count.
        progress_.SetProgress(gridRows);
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
        for (const QString& name : PrimaryKeyColumns(own, settings_.tabela))
            locator.columns.push_back(columnOf(fields, name));
        if (!locator.columns.empty())
            return locator;
        locator.unique = false;
        // The mark and verification columns exist only in the snapshot, so they are left out.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name != MarkColumn && fields[i].name != VerifiedColumn)
                locator.columns.push_back(static_cast<int>(i));
        return locator;
    }

    void rewrite(const Pass& pass, const ResultSet& rows, int row, const std::vector<int>& pairing,
                 const Locator& locator, std::optional<StatementByStatement>& statements)
    {
        ServerSide& own = servers_[pass.side];
        // A RECEBER row failing the date rule is skipped before any statement is logged or sent.
        if (isReceber() && !recentEnough(pass, rows, row, pairing))
            return;
        // Central rows get "*" and local rows get the branch code.
        const QString statement = QStringLiteral("update ") + Connection::quoteName(settings_.tabela) +
                                  QStringLiteral(" set lojas_leram = \"") + code(pass.side) +
                                  QStringLiteral("\" where ") + keyCondition(own.DB, rows, row, locator.columns);
        // A failed log write throws before the statement is sent.
        log_.append(statement);
        const std::uint64_t found = own.DB.exec(statement);
        // Only a pass with its own transactions can roll back here; under a primary key at most
        // one row matches.
        if (found > 1) {
            if (statements)
                statements->rollback();
            result.ambiguous << describeKey(rows, row, pairing);
            return;
        }
        // Each accepted statement is committed at once, so a later rollback cannot undo it.
        if (statements)
            statements->commit();
        if (found == 0)
            result.missing << describeKey(rows, row, pairing);
        else
            ++result.rewritten;
    }

    QString code(Side side)
    {
        if (side == Side::Central)
            return QStringLiteral("*");
        // The branch code is computed once per Applier, on the first local row.
        if (!localCode_)
            localCode_ = LojasLeramCode(BranchNumber(settings_.codFisica));
        return *localCode_;
    }

    // The date rule: a RECEBER row older than the same row (by the local key) on the other
    // server is held back. Both servers' dates are read in UTC: a TIMESTAMP compares by instant,
    // a DATETIME by its wall-clock text, each at its full precision.
    bool recentEnough(const Pass& pass, const ResultSet& rows, int row, const std::vector<int>& pairing)
    {
        ServerSide& other = servers_[pass.side == Side::Local ? Side::Central : Side::Local];
        Query& lookUp = other.QRegistros;
        // The other server's copy is found by the local key values, quoted for that server.
        lookUp.setSql(QStringLiteral("select data_alteracao from `receber` where ") +
                      keyCondition(other.DB, rows, row, pairing));
        lookUp.open();
        const int dateColumn = columnOf(rows.fields(), DateColumn);
        const FieldValue ownValue = rows.field(row, dateColumn).copy();
        // When the other server has no such row, its date is null and the comparison falls back to
        // NoDateInstant.
        const FieldValue otherValue = lookUp.isEmpty() ? FieldValue() : lookUp.value(0, 0);
        const QString otherInstant = instantKey(otherValue);
        // Padded texts compare in time order, and equal dates count as recent. A row with no date
        // of its own gives the empty string, which is below NoDateInstant, so it is held back.
        if (instantKey(ownValue) >= (otherInstant.isEmpty() ? NoDateInstant : otherInstant)) {
            lookUp.close();
            return true;
        }
        const QString ownText = fieldText(rows.fields()[static_cast<std::size_t>(dateColumn)], ownValue);
        const QString otherText = lookUp.isEmpty() ? QString() : lookUp.text(0, 0);
        const auto text = [&](const QString& name) {
            const int column = columnOf(rows.fields(), name);
            return fieldText(rows.fields()[static_cast<std::size_t>(column)], rows.field(row, column));
        };
        const bool local = pass.side == Side::Local;
        // Each held-back line gives receber_id, filial_id and both dates, always in
        // local-then-central order whatever the pass.
        result.heldBack << pass.tag + QStringLiteral("Receber_id: ") + text(QStringLiteral("receber_id")) +
                               QStringLiteral(" | filial_id: ") + text(QStringLiteral("filial_id")) +
                               QStringLiteral(" | Data Alt. Local: ") + (local ? ownText : otherText) +
                               QStringLiteral(" | Data Alt. Central: ") + (local ? otherText : ownText);
        lookUp.close();
        return false;
    }

    static QString describeKey(const ResultSet& rows, int row, const std::vector<int>& columns)
    {
        QStringList parts;
        for (int column : columns) {
            const FieldInfo& field = rows.fields()[static_cast<std::size_t>(column)];
            parts << field.name + QStringLiteral(" = ") + fieldText(field, rows.field(row, column));
        }
        return parts.join(QStringLiteral(", "));
    }

    ServerPair& servers_;
    const ApplySettings& settings_;
    ProgressSink& progress_;
    StatementLog log_;
    QStringList keyNames_;
    std::optional<QString> localCode_;
};

void writeReport(const QString& path, const QStringList& lines)
{
    QFile file(path);
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toLocal8Bit() + "\r\n";
    // The report replaces any earlier file; an open, write or flush failure throws, naming the
    // path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("Não foi possível gravar o relatório \"%1\": %2")
                 .arg(QDir::toNativeSeparators(path), file.errorString()));
}

}  // namespace

StatementLog::StatementLog(QString path) : path_(std::move(path)) {}

void StatementLog::append(const QString& statement)
{
    QFile file(path_);
    // The first statement of a log truncates the file, and later ones append, so each Applier
    // starts a fresh log.
    const QIODevice::OpenMode mode = started_ ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    const QByteArray line = statement.toLocal8Bit() + "\r\n";
    // The file is opened, written and flushed per statement, so each line reaches the file before
    // its statement is sent.
    if (!file.open(mode) || file.write(line) != line.size() || !file.flush())
        fail(QStringLiteral("Não foi possível gravar o registro de comandos \"%1\": %2; o comando não foi enviado")
                 .arg(QDir::toNativeSeparators(path_), file.errorString()));
    started_ = true;
}

QString DefaultStatementLogPath()
{
#ifdef Q_OS_WIN
    // Windows uses a fixed path; elsewhere the log sits beside the executable.
    return QStringLiteral("c:\\listadivergencia.txt");
#else
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("listadivergencia.txt"));
#endif
}

QString DefaultHeldBackReportPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("reldiv.txt"));
}

ApplyResult ApplyMarkedRows(ServerPair& servers, const ApplySettings& settings, ProgressSink& progress)
{
    Applier applier(servers, settings, progress);
    // The local pass runs first, then the central pass, through the same Applier and its shared
    // result.
    applier.run({Side::Local, QStringLiteral("Atualizando dados no servidor local."), QStringLiteral("[Local]")});
    applier.run({Side::Central, QStringLiteral("Atualizando dados no servidor central."), QStringLiteral("[Central]")});

    const ApplyResult& result = applier.result;
    // The report is written only when rows were held back and the user agrees; opening it is
    // optional.
    if (!result.heldBack.isEmpty() &&
        Confirm(QStringLiteral("Há registros que não foram atualizados por não serem os mais recentes.\r\n"
                               "Deseja visualizá-los?"))) {
        writeReport(settings.reportPath, result.heldBack);
        if (settings.openReport)
            settings.openReport(settings.reportPath);
    }
    // The success notice appears only when at least one row was rewritten.
    if (result.rewritten > 0)
        ShowInfo(QStringLiteral("Atualização realizada com sucesso!"));
    return result;
}
