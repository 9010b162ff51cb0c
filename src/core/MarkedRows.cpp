#include "MarkedRows.h"

#include "LojasLeram.h"
#include "Query.h"
#include "ServerSide.h"
#include "Snapshots.h"
#include "Utils.h"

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
const QString DateColumn = QStringLiteral("data_alteracao");

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// "key = value and ... " with its trailing blank; numbers bare, everything else quoted for the
// server the statement goes to.
QString keyCondition(const Connection& db, const Query& rows, int row, const std::vector<int>& keyColumns,
                     const QString& tabela)
{
    QString condition;
    for (int column : keyColumns) {
        const FieldInfo& field = rows.field(column);
        const FieldValue value = rows.value(row, column);
        if (!value)
            fail(QStringLiteral("A coluna %1 da chave da tabela %2 está nula em um registro marcado; ele não pode "
                                "ser identificado no servidor")
                     .arg(field.name, tabela));
        condition += Connection::quoteName(field.name) + QStringLiteral(" = ") + sqlLiteral(db, field, value) +
                     QStringLiteral(" and ");
    }
    condition.chop(4);
    return condition;
}

// A server date-time as an instant to compare; NULL and the zero date come first of all.
QDateTime instantOf(const FieldValue& value)
{
    if (!value)
        return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    const QString text = QString::fromUtf8(*value);
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    QTime time(0, 0);
    if (text.size() > 11) {
        time = QTime::fromString(text.mid(11, 12), QStringLiteral("hh:mm:ss.zzz"));
        if (!time.isValid())
            time = QTime::fromString(text.mid(11, 8), QStringLiteral("hh:mm:ss"));
    }
    return QDateTime(date, time.isValid() ? time : QTime(0, 0), Qt::UTC);
}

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
        keyNames_ = PrimaryKeyColumns(servers.local, settings.tabela);
        if (keyNames_.isEmpty())
            fail(QStringLiteral("A tabela %1 não tem chave primária no servidor local; seus registros não podem ser "
                                "identificados")
                     .arg(settings.tabela));
    }

    void run(const Pass& pass)
    {
        Query& rows = servers_[pass.side].QRows;
        if (!rows.isOpen() || rows.isEmpty())
            return;
        rows.post();  // a pending mark is written before it is read
        const int count = rows.recordCount();
        const int marked = rows.requireField(MarkColumn);
        std::vector<int> keyColumns;
        for (const QString& name : keyNames_)
            keyColumns.push_back(rows.requireField(name));
        const QStringList missingBefore = result.missing;

        progress_.ShowProgress(pass.caption, count);
        rows.disableControls();
        QElapsedTimer sinceRepaint;
        sinceRepaint.start();
        int row = 0;
        try {
            for (; row < count; ++row) {
                if (rows.rows().field(row, marked).bytes() == "S")
                    rewrite(pass, rows, row, keyColumns);
                // Every row counts, marked or not; the gauge repaints a few times a second.
                if (sinceRepaint.elapsed() >= 100 || row + 1 == count) {
                    progress_.SetProgress(row + 1);
                    sinceRepaint.restart();
                }
            }
        } catch (...) {
            rows.moveTo(std::min(row, count - 1));
            rows.enableControls();
            throw;
        }
        progress_.HideProgress();
        rows.moveTo(count - 1);
        rows.enableControls();
        if (result.missing.size() > missingBefore.size())
            ShowError(QStringLiteral("Os registros abaixo não existem mais no servidor %1 e não foram atualizados:\r\n")
                          .arg(servers_[pass.side].label()) +
                      result.missing.mid(missingBefore.size()).join(QStringLiteral("\r\n")));
    }

    ApplyResult result;

private:
    void rewrite(const Pass& pass, const Query& rows, int row, const std::vector<int>& keyColumns)
    {
        ServerSide& own = servers_[pass.side];
        if (settings_.tabela == QLatin1String("RECEBER") && !recentEnough(pass, rows, row, keyColumns))
            return;
        const QString statement = QStringLiteral("update ") + Connection::quoteName(settings_.tabela) +
                                  QStringLiteral(" set lojas_leram = \"") + code(pass.side) +
                                  QStringLiteral("\" where ") + keyCondition(own.DB, rows, row, keyColumns, settings_.tabela);
        log_.append(statement);
        if (own.DB.exec(statement) == 0)
            result.missing << describeKey(rows, row, keyColumns);
        else
            ++result.rewritten;
    }

    QString code(Side side)
    {
        if (side == Side::Central)
            return QStringLiteral("*");
        if (!localCode_)
            localCode_ = LojasLeramCode(BranchNumber(settings_.codFisica));
        return *localCode_;
    }

    // The date rule: a RECEBER row older than the same row on the other server is held back.
    bool recentEnough(const Pass& pass, const Query& rows, int row, const std::vector<int>& keyColumns)
    {
        ServerSide& other = servers_[pass.side == Side::Local ? Side::Central : Side::Local];
        Query& lookUp = other.QRegistros;
        lookUp.setSql(QStringLiteral("select data_alteracao from `receber` where ") +
                      keyCondition(other.DB, rows, row, keyColumns, settings_.tabela));
        lookUp.open();
        const FieldValue ownValue = rows.value(row, rows.requireField(DateColumn));
        const FieldValue otherValue = lookUp.isEmpty() ? FieldValue() : lookUp.value(0, 0);
        const QDateTime own = instantOf(ownValue);
        const QDateTime otherInstant = otherValue && !otherValue->isEmpty()
                                           ? instantOf(otherValue)
                                           : QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC);
        if (own >= otherInstant) {
            lookUp.close();
            return true;
        }
        const QString ownText = rows.text(row, rows.requireField(DateColumn));
        const QString otherText = lookUp.isEmpty() ? QString() : lookUp.text(0, 0);
        const bool local = pass.side == Side::Local;
        result.heldBack << pass.tag + QStringLiteral("Receber_id: ") + rows.text(row, rows.requireField(QStringLiteral("receber_id"))) +
                               QStringLiteral(" | filial_id: ") + rows.text(row, rows.requireField(QStringLiteral("filial_id"))) +
                               QStringLiteral(" | Data Alt. Local: ") + (local ? ownText : otherText) +
                               QStringLiteral(" | Data Alt. Central: ") + (local ? otherText : ownText);
        lookUp.close();
        return false;
    }

    static QString describeKey(const Query& rows, int row, const std::vector<int>& keyColumns)
    {
        QStringList parts;
        for (int column : keyColumns)
            parts << rows.field(column).name + QStringLiteral(" = ") + rows.text(row, column);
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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("Não foi possível gravar o relatório \"%1\": %2")
                 .arg(QDir::toNativeSeparators(path), file.errorString()));
}

}  // namespace

StatementLog::StatementLog(QString path) : path_(std::move(path)) {}

void StatementLog::append(const QString& statement)
{
    QFile file(path_);
    const QIODevice::OpenMode mode = started_ ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate;
    const QByteArray line = statement.toLocal8Bit() + "\r\n";
    if (!file.open(mode) || file.write(line) != line.size() || !file.flush())
        fail(QStringLiteral("Não foi possível gravar o registro de comandos \"%1\": %2; o comando não foi enviado")
                 .arg(QDir::toNativeSeparators(path_), file.errorString()));
    started_ = true;
}

QString DefaultStatementLogPath()
{
#ifdef Q_OS_WIN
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
    applier.run({Side::Local, QStringLiteral("Atualizando dados no servidor local."), QStringLiteral("[Local]")});
    applier.run({Side::Central, QStringLiteral("Atualizando dados no servidor central."), QStringLiteral("[Central]")});

    const ApplyResult& result = applier.result;
    if (!result.heldBack.isEmpty() &&
        Confirm(QStringLiteral("Há registros que não foram atualizados por não serem os mais recentes.\r\n"
                               "Deseja visualizá-los?"))) {
        writeReport(settings.reportPath, result.heldBack);
        if (settings.openReport)
            settings.openReport(settings.reportPath);
    }
    if (result.rewritten > 0)
        ShowInfo(QStringLiteral("Atualização realizada com sucesso!"));
    return result;
}
