#include "EngineRig.h"
#include "LojasLeram.h"
#include "UpdateCommand.h"
#include "MessageRecorder.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>

#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace {

class ApplyTest : public testing::Test {
protected:
    void SetUp() override
    {
        settings.codFisica = QStringLiteral("12");
        settings.statementLogPath = files.filePath(QStringLiteral("listadivergencia.txt"));
        settings.reportPath = files.filePath(QStringLiteral("reldiv.txt"));
        settings.openReport = [this](const QString& path) { opened << path; };
    }

    // RECEBER on both servers, made anew: (receber_id, filial_id) key, the change date and the
    // marker. The central change date has the local type unless given one of its own.
    void createReceber(const QString& localRows, const QString& centralRows,
                       const QString& dateType = QStringLiteral("datetime"), const QString& centralDateType = {})
    {
        rig.servers.local.exec(QStringLiteral("delete from tmp_filtros where tabela = 'RECEBER'"));
        const QString table = QStringLiteral(
            "drop table if exists receber;\n"
            "create table receber (receber_id int, filial_id int, valor decimal(10,2), data_alteracao %1,"
            " lojas_leram varchar(60), primary key (receber_id, filial_id));\n"
            "set time_zone = '+00:00';\n"
            "insert into receber values ");
        rig.db.execLocal(table.arg(dateType) + localRows);
        rig.db.execCentral(table.arg(centralDateType.isEmpty() ? dateType : centralDateType) + centralRows);
        rig.filterAll(QStringLiteral("RECEBER"), QStringLiteral("receber_id"));
        rig.showTable(QStringLiteral("RECEBER"));
        settings.tabela = QStringLiteral("RECEBER");
    }

    // Marks the grid rows whose first column holds one of the keys.
    void mark(Side side, const QStringList& firstColumns)
    {
        Query& rows = rig.shown.rows(side);
        for (int row = 0; row < rows.rowCount(); ++row) {
            rows.seek(row);
            if (firstColumns.contains(rows.text(0)))
                rig.shown.toggleMark(side);
        }
        rows.first();
    }

    QString marker(Side side, const QString& table, const QString& condition)
    {
        const ResultSet rows = rig.servers[side].db.query(
            QStringLiteral("select lojas_leram from %1 where %2").arg(table, condition));
        return rows.rowCount() == 0 ? QStringLiteral("<gone>") : QString::fromUtf8(rows.field(0, 0).copy().value_or("NULL"));
    }

    QByteArray fileBytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // TSK: two instants an hour apart that New York shows as the same 01:30, the value differing
    // centrally; both sessions in New York, every row in the run's filter.
    void createRepeatedHourTable()
    {
        const QString table = QStringLiteral(
            "create table tsk (ts timestamp not null primary key, v int, lojas_leram varchar(5));\n"
            "set time_zone = '+00:00';\n"
            "insert into tsk values ('2023-11-05 05:30:00', %1, ''), ('2023-11-05 06:30:00', %1, '')");
        rig.db.execLocal(table.arg(1));
        rig.db.execCentral(table.arg(2));
        for (Side side : {Side::Local, Side::Central})
            rig.servers[side].db.exec(QStringLiteral("set time_zone = 'America/New_York'"));
        rig.filterAll(QStringLiteral("TSK"), QStringLiteral("v"));
    }

    // Marks the second of TSK's two rows shown alike (the later instant, in key order); false
    // when the grid does not show the two rows alike.
    bool markTheLaterRow(Side side)
    {
        Query& rows = rig.shown.rows(side);
        if (rows.rowCount() != 2 || rows.text(0, 0) != rows.text(1, 0))
            return false;
        rows.seek(1);
        rig.shown.toggleMark(side);
        rows.first();
        return true;
    }

    // LOTE's three rows differ on every server; the local row 3 is marked.
    void showLoteWithTheLastLocalRowMarked()
    {
        const QString table = QStringLiteral("create table lote (id int primary key, v int, lojas_leram varchar(5));\n"
                                             "insert into lote values (1, %1, ''), (2, %1, ''), (3, %1, '')");
        rig.db.execLocal(table.arg(1));
        rig.db.execCentral(table.arg(2));
        rig.filterAll(QStringLiteral("LOTE"), QStringLiteral("id"));
        rig.showTable(QStringLiteral("LOTE"));
        settings.tabela = QStringLiteral("LOTE");
        mark(Side::Local, {QStringLiteral("3")});
    }

    // An update whose statement waits for a row another session holds, stopped as the window's Esc
    // stops it: the wait ends at once and the row stays as it was.
    void stopALockWait()
    {
        createReceber(QStringLiteral("(1, 12, 1, '2026-12-31 00:00:00', ''), (2, 12, 1, '2026-12-31 00:00:00', '')"),
                      QStringLiteral("(9, 12, 1, '2026-12-31 00:00:00', '')"));
        mark(Side::Local, {"1", "2"});
        // Another session holds the first row: the update's statement waits for its lock.
        Connection holder = rig.db.connectLocal();
        holder.exec(QStringLiteral("begin"));
        holder.exec(QStringLiteral("select * from receber where receber_id = 1 for update"));
        Connection monitor = rig.db.connectLocal();
        std::atomic<bool> stop{false};
        settings.stopRequested = &stop;
        QTimer poll;
        QElapsedTimer waiting;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const ResultSet waits = monitor.query(
                QStringLiteral("select count(*) from information_schema.innodb_trx where trx_state = 'LOCK WAIT'"));
            if (stop || waits.field(0, 0).bytes() == "0")
                return;
            // What the window's Esc does during an update.
            waiting.start();
            stop = true;
            rig.servers.local.cancelRunning();
            rig.servers.central.cancelRunning();
        });
        poll.start(20);
        const ApplyResult result = apply();
        poll.stop();
        ASSERT_TRUE(stop);
        // Far from the server's lock wait time-out (50 s).
        EXPECT_LT(waiting.elapsed(), 5000);
        holder.exec(QStringLiteral("rollback"));
        for (Side side : {Side::Local, Side::Central})
            rig.servers[side].db.clearCancel();
        EXPECT_EQ(result.rewritten, 0);
        EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 1")), QString());
        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("A atualização foi interrompida.\r\n"
                                                                  "Servidor local: 0 registro(s) reescrito(s) antes da interrupção.")))
            << messages.texts()[0].toStdString();
        // The session is usable again and writes for good.
        EXPECT_EQ(rig.servers.local.db.query(QStringLiteral("select @@autocommit")).field(0, 0).bytes(), "1");
    }

    ApplyResult apply() { return applyMarkedRows(rig.servers, rig.shown, settings, progress, messages); }

    // The text of the error an update that must fail ends with.
    QString applyError()
    {
        try {
            apply();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("<the update passed>");
    }

    EngineRig rig{QStringLiteral("apl")};
    QTemporaryDir filesDir;
    QDir files{filesDir.path()};
    ApplySettings settings;
    RecordingProgress progress;
    MessageRecorder messages;
    QStringList opened;
};

}  // namespace

TEST(LojasLeram, EveryBoundaryOfTheMapping)
{
    const std::pair<int, const char*> codes[] = {{0, "0"},  {1, "*"},  {2, "2"},  {9, "9"},  {10, "A"},
                                                 {35, "Z"}, {36, "@"}, {45, "="}, {52, ";"}, {53, ":"}};
    for (const auto& [store, code] : codes)
        EXPECT_EQ(lojasLeramCode(store), QString::fromUtf8(code)) << store;
    for (int store : {54, -1, 1000}) {
        try {
            lojasLeramCode(store);
            ADD_FAILURE() << store << " has a code";
        } catch (const std::exception& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()),
                      QStringLiteral("O filial_id %1 não pode ser convertido para um \"lojas_leram\" válido").arg(store));
        }
    }
    EXPECT_EQ(branchNumber(QStringLiteral("12")), 12);
    for (const char* bad : {"", "1a", " 12", "0x1"})
        EXPECT_THROW(branchNumber(QString::fromLatin1(bad)), std::runtime_error) << bad;
}

TEST_F(ApplyTest, AMarkedRowOfEachServerAndTheLogOfWhatWasSent)
{
    createReceber(QStringLiteral("(15, 12, 10, '2026-12-02 10:00:00', '*')"),
                  QStringLiteral("(15, 12, 20, '2026-12-01 10:00:00', 'C')"));
    mark(Side::Local, {QStringLiteral("15")});
    mark(Side::Central, {QStringLiteral("15")});
    // The central row is older: only the local one is rewritten, after its look-up on the central server.
    const ApplyResult result = apply();
    EXPECT_EQ(result.rewritten, 1);
    EXPECT_EQ(fileBytes(settings.statementLogPath),
              QByteArray("update `RECEBER` set lojas_leram = \"C\" where `receber_id` = 15 and `filial_id` = 12 \r\n"));
    EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 15")), QStringLiteral("C"));
    EXPECT_EQ(marker(Side::Central, QStringLiteral("receber"), QStringLiteral("receber_id = 15")), QStringLiteral("C"));
    EXPECT_EQ(result.heldBack, QStringList{QStringLiteral(
                                   "[Central]Receber_id: 15 | filial_id: 12 | Data Alt. Local: 02/12/2026 10:00:00 | "
                                   "Data Alt. Central: 01/12/2026 10:00:00")});
    // One row held back: the offer (answered No), then the success message.
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Há registros que não foram atualizados por não serem os mais recentes.\r\n"
                                          "Deseja visualizá-los?"),
                           QStringLiteral("Atualização realizada com sucesso!")}));
    EXPECT_FALSE(QFile::exists(settings.reportPath));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(progress.captions, (QStringList{QStringLiteral("Atualizando dados no servidor local."),
                                              QStringLiteral("Atualizando dados no servidor central.")}));
}

TEST_F(ApplyTest, TheDateRuleAndTheHeldBackReport)
{
    // id 1 newer locally, 2 newer centrally, 3 equal, 4 missing centrally, 5 NULL locally;
    // all differ in valor, so both grids hold them.
    createReceber(QStringLiteral("(1, 12, 1, '2026-12-05 00:00:00', ''), (2, 12, 1, '2026-12-01 08:00:00', ''),"
                                 " (3, 12, 1, '2026-12-03 09:30:00', ''), (4, 12, 1, '1989-12-31 23:00:00', ''),"
                                 " (5, 12, 1, null, '')"),
                  QStringLiteral("(1, 12, 2, '2026-12-01 00:00:00', ''), (2, 12, 2, '2026-12-02 08:00:00', ''),"
                                 " (3, 12, 2, '2026-12-03 09:30:00', ''), (5, 12, 2, '2026-01-01 00:00:00', '')"));
    mark(Side::Local, {"1", "2", "3", "4", "5"});
    messages.answerNext(true);
    const ApplyResult result = apply();
    EXPECT_EQ(result.rewritten, 2);
    const QStringList expectedHeld{
        QStringLiteral("[Local]Receber_id: 2 | filial_id: 12 | Data Alt. Local: 01/12/2026 08:00:00 | "
                       "Data Alt. Central: 02/12/2026 08:00:00"),
        QStringLiteral("[Local]Receber_id: 4 | filial_id: 12 | Data Alt. Local: 31/12/1989 23:00:00 | "
                       "Data Alt. Central: "),
        QStringLiteral("[Local]Receber_id: 5 | filial_id: 12 | Data Alt. Local:  | Data Alt. Central: 01/01/2026"),
    };
    EXPECT_EQ(result.heldBack, expectedHeld);
    const QString local = QStringLiteral("receber_id = %1");
    const QString expectedMarkers[] = {QStringLiteral("C"), QString(), QStringLiteral("C"), QString(), QString()};
    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), local.arg(id)), expectedMarkers[id - 1]) << id;
    EXPECT_EQ(fileBytes(settings.reportPath), (expectedHeld.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit());
    EXPECT_EQ(opened, QStringList{settings.reportPath});
}

TEST_F(ApplyTest, MessagesFollowWhatWasRewrittenAndHeldBack)
{
    struct Case {
        QStringList marked;   // local rows marked
        QStringList expected; // messages, with the offer answered No
    };
    const QString offer = QStringLiteral(
        "Há registros que não foram atualizados por não serem os mais recentes.\r\nDeseja visualizá-los?");
    const QString success = QStringLiteral("Atualização realizada com sucesso!");
    // Rows 1 and 2 are older than the central ones, 3 is newer.
    const Case cases[] = {
        {{}, {}},
        {{"1"}, {offer}},
        {{"1", "2"}, {offer}},
        {{"3"}, {success}},
        {{"1", "3"}, {offer, success}},
        {{"1", "2", "3"}, {offer, success}},
    };
    createReceber(QStringLiteral("(1, 12, 1, '2026-01-01 00:00:00', ''), (2, 12, 1, '2026-01-01 00:00:00', ''),"
                                 " (3, 12, 1, '2026-12-31 00:00:00', '')"),
                  QStringLiteral("(1, 12, 2, '2026-06-01 00:00:00', ''), (2, 12, 2, '2026-06-01 00:00:00', ''),"
                                 " (3, 12, 2, '2026-06-01 00:00:00', '')"));
    for (const Case& c : cases) {
        rig.shown.markAll(Side::Local, false);
        mark(Side::Local, c.marked);
        messages.clear();
        apply();
        EXPECT_EQ(messages.texts(), c.expected) << c.marked.join(QLatin1Char(',')).toStdString();
    }
    EXPECT_FALSE(QFile::exists(settings.reportPath));
}

TEST_F(ApplyTest, HostileTextKeysChangeOnlyTheirOwnRow)
{
    const QStringList keys{QStringLiteral("a\"b"), QStringLiteral("c'd"), QStringLiteral("e\\f"), QStringLiteral("100%"),
                           QStringLiteral("ação ✓"), QStringLiteral("x\" or \"1\"=\"1")};
    const QString table = QStringLiteral("create table codigo (codigo varchar(40) primary key, v int, lojas_leram varchar(10)) character set utf8mb4");
    rig.db.execLocal(table);
    rig.db.execCentral(table);
    Connection& local = rig.servers.local.db;
    for (const QString& key : keys)
        local.exec(QStringLiteral("insert into codigo values (%1, 1, '')").arg(local.quoteText(key)));
    local.exec(QStringLiteral("insert into codigo values ('100', 1, ''), ('x', 1, ''), ('1', 1, '')"));
    rig.filterAll(QStringLiteral("CODIGO"), QStringLiteral("codigo"));
    rig.showTable(QStringLiteral("CODIGO"));
    settings.tabela = QStringLiteral("CODIGO");
    mark(Side::Local, keys);
    EXPECT_EQ(apply().rewritten, keys.size());
    const ResultSet rows = local.query(QStringLiteral("select codigo, lojas_leram from codigo"));
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString key = QString::fromUtf8(*rows.field(row, 0).copy());
        EXPECT_EQ(QString::fromUtf8(*rows.field(row, 1).copy()), keys.contains(key) ? QStringLiteral("C") : QString())
            << key.toStdString();
    }
}

TEST_F(ApplyTest, FailuresStopTheRunWhereTheyHappen)
{
    createReceber(QStringLiteral("(1, 12, 1, '2026-12-31 00:00:00', ''), (2, 12, 1, '2026-12-31 00:00:00', ''),"
                                 " (3, 12, 1, '2026-12-31 00:00:00', '')"),
                  QStringLiteral("(1, 12, 2, '2026-01-01 00:00:00', '')"));
    mark(Side::Local, {"1", "2", "3"});
    mark(Side::Central, {"1"});

    // A log that cannot be written: nothing is sent.
    ApplySettings unwritable = settings;
    unwritable.statementLogPath = files.filePath(QStringLiteral("no/such/folder/listadivergencia.txt"));
    try {
        applyMarkedRows(rig.servers, rig.shown, unwritable, progress, messages);
        ADD_FAILURE() << "the run went on without its log";
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("listadivergencia.txt")));
    }
    EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 1")), QString());

    // The server refuses row 2: row 1 stays rewritten, the log ends with the refused statement,
    // the central pass never runs.
    rig.db.execLocal(QStringLiteral(
        "create trigger recusa before update on receber for each row"
        " begin if new.receber_id = 2 then signal sqlstate '45000' set message_text = 'recusado'; end if; end"));
    // What each server got, where the log is, and the server's own text.
    EXPECT_EQ(applyError(),
              QStringLiteral("A atualização foi interrompida.\r\n"
                             "Servidor local: 1 registro(s) reescrito(s) antes da interrupção.\r\n"
                             "Servidor central: a passagem não foi executada; nada foi enviado a ele.\r\n"
                             "Os comandos enviados estão em \"%1\".\r\n"
                             "Erro no servidor local (%2).\r\nDetalhes: recusado")
                  .arg(QDir::toNativeSeparators(settings.statementLogPath), sandbox::localHost()));
    EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 1")), QStringLiteral("C"));
    EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 3")), QString());
    EXPECT_EQ(marker(Side::Central, QStringLiteral("receber"), QStringLiteral("receber_id = 1")), QString());
    EXPECT_TRUE(fileBytes(settings.statementLogPath).endsWith("`receber_id` = 2 and `filial_id` = 12 \r\n"));
    EXPECT_TRUE(messages.texts().isEmpty());

    // A branch number that is no number stops at the first local row to rewrite.
    rig.db.execLocal(QStringLiteral("drop trigger recusa"));
    settings.codFisica = QStringLiteral("doze");
    EXPECT_THROW(apply(), std::runtime_error);
}

TEST_F(ApplyTest, ARowGoneFromTheServerIsReportedNotCounted)
{
    createReceber(QStringLiteral("(1, 12, 1, '2026-12-31 00:00:00', ''), (2, 12, 1, '2026-12-31 00:00:00', '')"),
                  QStringLiteral("(9, 12, 1, '2026-12-31 00:00:00', '')"));
    mark(Side::Local, {"1", "2"});
    rig.db.execLocal(QStringLiteral("delete from receber where receber_id = 1"));
    const ApplyResult result = apply();
    EXPECT_EQ(result.rewritten, 1);
    EXPECT_EQ(result.missing, QStringList{QStringLiteral("receber_id = 1, filial_id = 12")});
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Os registros abaixo não existem mais no servidor local e não foram atualizados:\r\n"
                                          "receber_id = 1, filial_id = 12"),
                           QStringLiteral("Atualização realizada com sucesso!")}));
}

TEST_F(ApplyTest, TheDateRuleComparesInstantsAtFullPrecision)
{
    struct Case {
        const char* type;
        const char* localDate;  // in UTC
        const char* centralDate;
        QString localMarker;    // after F3 with both rows marked
        QString centralMarker;
    };
    const Case cases[] = {
        // Local is an hour newer, though its wall clock at -05:00 reads earlier than central's at +03:00.
        {"timestamp null", "2026-01-01 12:00:00", "2026-01-01 11:00:00", QStringLiteral("C"), QString()},
        {"datetime(6)", "2026-01-01 10:00:00.000400", "2026-01-01 10:00:00.000300", QStringLiteral("C"), QString()},
        {"datetime(6)", "2026-01-01 10:00:00.000300", "2026-01-01 10:00:00.000400", QString(), QStringLiteral("*")},
        {"datetime(6)", "2026-01-01 10:00:00.000300", "2026-01-01 10:00:00.000300", QStringLiteral("C"), QStringLiteral("*")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.localDate + " / " + c.centralDate);
        rig.servers.local.db.exec(QStringLiteral("set time_zone = '-05:00'"));
        rig.servers.central.db.exec(QStringLiteral("set time_zone = '+03:00'"));
        createReceber(QStringLiteral("(1, 12, 1, '%1', '')").arg(QLatin1String(c.localDate)),
                      QStringLiteral("(1, 12, 2, '%1', '')").arg(QLatin1String(c.centralDate)), QLatin1String(c.type));
        mark(Side::Local, {QStringLiteral("1")});
        mark(Side::Central, {QStringLiteral("1")});
        apply();
        EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 1")), c.localMarker);
        EXPECT_EQ(marker(Side::Central, QStringLiteral("receber"), QStringLiteral("receber_id = 1")), c.centralMarker);
        // The sessions' own zones are back for the grids.
        EXPECT_EQ(rig.servers.central.db.query(QStringLiteral("select @@session.time_zone")).field(0, 0).bytes(), "+03:00");
    }
}

// One instant held at two precisions (DATETIME on one server, DATETIME(6) on the other) is
// neither older nor newer: both marked rows are rewritten, none is held back; a microsecond is
// newer.
TEST_F(ApplyTest, TheSameInstantAtAnotherPrecisionIsNotHeldBack)
{
    struct Case {
        const char* localType;
        const char* centralType;
        const char* localDate;
        const char* centralDate;
        QString localMarker;  // after F3 with both rows marked
        QString centralMarker;
    };
    const Case cases[] = {
        {"datetime", "datetime(6)", "2026-01-01 10:00:00", "2026-01-01 10:00:00", QStringLiteral("C"), QStringLiteral("*")},
        {"datetime(6)", "datetime", "2026-01-01 10:00:00", "2026-01-01 10:00:00", QStringLiteral("C"), QStringLiteral("*")},
        {"datetime(3)", "datetime(6)", "2026-01-01 10:00:00.5", "2026-01-01 10:00:00.5", QStringLiteral("C"),
         QStringLiteral("*")},
        {"timestamp null", "timestamp(6) null", "2026-01-01 10:00:00", "2026-01-01 10:00:00", QStringLiteral("C"),
         QStringLiteral("*")},
        {"datetime", "datetime(6)", "2026-01-01 10:00:00", "2026-01-01 10:00:00.000001", QString(), QStringLiteral("*")},
        {"datetime(6)", "datetime", "2026-01-01 10:00:00.000001", "2026-01-01 10:00:00", QStringLiteral("C"), QString()},
    };
    for (const auto& [strategyName, strategy] : Strategies) {
        rig.strategy = strategy;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(strategyName) + ": " + c.localType + " " + c.localDate + " / " + c.centralType +
                         " " + c.centralDate);
            createReceber(QStringLiteral("(1, 12, 1, '%1', '')").arg(QLatin1String(c.localDate)),
                          QStringLiteral("(1, 12, 2, '%1', '')").arg(QLatin1String(c.centralDate)),
                          QLatin1String(c.localType), QLatin1String(c.centralType));
            mark(Side::Local, {QStringLiteral("1")});
            mark(Side::Central, {QStringLiteral("1")});
            const ApplyResult result = apply();
            EXPECT_EQ(result.heldBack.size(), (c.localMarker.isEmpty() ? 1 : 0) + (c.centralMarker.isEmpty() ? 1 : 0));
            EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 1")), c.localMarker);
            EXPECT_EQ(marker(Side::Central, QStringLiteral("receber"), QStringLiteral("receber_id = 1")), c.centralMarker);
        }
    }
}

TEST_F(ApplyTest, StatementsFindExactlyTheMarkedRowOnTheirOwnServer)
{
    // DUPLA is keyed by a locally and by (a, b) centrally; SOLTA has no key centrally. After the
    // comparison the replication brings each central table a second row that the local key (or
    // every column) cannot tell from the marked one.
    rig.db.execLocal(QStringLiteral(
        "create table dupla (a int primary key, b varchar(5), v int, lojas_leram varchar(5));\n"
        "insert into dupla values (1, 'x', 1, '');\n"
        "create table solta (a int primary key, b varchar(5), v int, lojas_leram varchar(5));\n"
        "insert into solta values (2, 'q', 1, '')"));
    rig.db.execCentral(QStringLiteral(
        "create table dupla (a int, b varchar(5), v int, lojas_leram varchar(5), primary key (a, b));\n"
        "insert into dupla values (1, 'x', 2, '');\n"
        "create table solta (a int, b varchar(5), v int, lojas_leram varchar(5));\n"
        "insert into solta values (2, 'q', 2, '')"));
    rig.filterAll(QStringLiteral("DUPLA"), QStringLiteral("a"));
    rig.filterAll(QStringLiteral("SOLTA"), QStringLiteral("a"));

    rig.showTable(QStringLiteral("DUPLA"));
    rig.db.execCentral(QStringLiteral("insert into dupla values (1, 'y', 2, '')"));
    mark(Side::Central, {QStringLiteral("1")});
    settings.tabela = QStringLiteral("DUPLA");
    EXPECT_EQ(apply().rewritten, 1);
    EXPECT_EQ(marker(Side::Central, QStringLiteral("dupla"), QStringLiteral("b = 'x'")), QStringLiteral("*"));
    EXPECT_EQ(marker(Side::Central, QStringLiteral("dupla"), QStringLiteral("b = 'y'")), QString());
    // A text key is matched once more by its exact bytes, whatever the column's collation.
    const QByteArray exact = " collate " + rig.servers.central.db.features().exactCollation(QStringLiteral("utf8mb4")).toLatin1();
    EXPECT_EQ(fileBytes(settings.statementLogPath),
              "update `DUPLA` set lojas_leram = \"*\" where `a` = 1 and `b` = \"x\" and `b` = \"x\"" + exact + " \r\n");

    rig.showTable(QStringLiteral("SOLTA"));
    rig.db.execCentral(QStringLiteral("insert into solta values (2, 'q', 2, '')"));
    mark(Side::Central, {QStringLiteral("2")});
    settings.tabela = QStringLiteral("SOLTA");
    messages.clear();
    const ApplyResult result = apply();
    EXPECT_EQ(result.rewritten, 0);
    EXPECT_EQ(result.ambiguous, QStringList{QStringLiteral("a = 2")});
    const ResultSet markers = rig.servers.central.db.query(QStringLiteral("select lojas_leram from solta"));
    ASSERT_EQ(markers.rowCount(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(markers.field(row, 0).bytes(), "") << row;
    // The log still shows what was sent.
    EXPECT_EQ(fileBytes(settings.statementLogPath),
              "update `SOLTA` set lojas_leram = \"*\" where `a` = 2 and `b` = \"q\" and `b` = \"q\"" + exact +
                  " and `v` = 2 and `lojas_leram` = \"\" and `lojas_leram` = \"\"" + exact + " \r\n");
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Os registros abaixo correspondem a mais de um registro no servidor central; "
                                         "nada foi alterado neles:\r\na = 2")});
}

TEST_F(ApplyTest, AFloatKeyMarksAndRewritesItsOwnRow)
{
    // 1234567 and 1234570 print alike in six digits; the marker column is in capitals.
    const QString table = QStringLiteral("create table medida (k float primary key, v int, LOJAS_LERAM varchar(5));\n"
                                         "insert into medida values (1234567, %1, ''), (1234570, %1, '')");
    rig.db.execLocal(table.arg(1));
    rig.db.execCentral(table.arg(2));
    rig.filterAll(QStringLiteral("MEDIDA"), QStringLiteral("k"));
    rig.showTable(QStringLiteral("MEDIDA"));
    settings.tabela = QStringLiteral("MEDIDA");
    Query& rows = rig.shown.rows(Side::Local);
    QStringList shown;
    for (int row = 0; row < rows.rowCount(); ++row)
        shown << rows.text(row, 0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1234567"), QStringLiteral("1234570")}));
    mark(Side::Local, {QStringLiteral("1234567")});
    EXPECT_EQ(apply().rewritten, 1);
    EXPECT_EQ(marker(Side::Local, QStringLiteral("medida"), QStringLiteral("k = 1234567")), QStringLiteral("C"));
    EXPECT_EQ(marker(Side::Local, QStringLiteral("medida"), QStringLiteral("k = 1234570")), QString());
}

namespace {

// Asks for a stop the first time the gauge moves in the local pass.
class StoppingProgress : public RecordingProgress {
public:
    std::atomic<bool> stop{false};
    void setProgress(int value) override
    {
        RecordingProgress::setProgress(value);
        if (captions.size() == 1)
            stop = true;
    }
};

}  // namespace

TEST_F(ApplyTest, AStopEndsAfterTheStatementInFlightAndTheLogsAreKept)
{
    createReceber(QStringLiteral("(1, 12, 1, '2026-12-31 00:00:00', ''), (2, 12, 1, '2026-12-31 00:00:00', ''),"
                                 " (3, 12, 1, '2026-12-31 00:00:00', ''), (4, 12, 1, '2026-12-31 00:00:00', ''),"
                                 " (5, 12, 1, '2026-12-31 00:00:00', '')"),
                  QStringLiteral("(9, 12, 1, '2026-12-31 00:00:00', '')"));
    // Each statement takes a while, so the stop comes while one is in flight.
    rig.db.execLocal(QStringLiteral("create trigger lento before update on receber for each row set @nada = sleep(0.2)"));
    mark(Side::Local, {"1", "2", "3", "4", "5"});
    mark(Side::Central, {"9"});
    QFile earlier(settings.statementLogPath);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier run\r\n");
    earlier.close();

    StoppingProgress stopping;
    settings.stopRequested = &stopping.stop;
    const ApplyResult result = applyMarkedRows(rig.servers, rig.shown, settings, stopping, messages);
    const int rewritten = result.rewrittenOn[0];
    EXPECT_GT(rewritten, 0);
    EXPECT_LT(rewritten, 5);
    int changed = 0;
    for (int id = 1; id <= 5; ++id)
        changed += marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = %1").arg(id)) == QStringLiteral("C");
    EXPECT_EQ(changed, rewritten);
    EXPECT_EQ(marker(Side::Central, QStringLiteral("receber"), QStringLiteral("receber_id = 9")), QString());
    // Told as information, with what each server got; no success message.
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].icon, MessageIcon::Information);
    EXPECT_EQ(messages.texts()[0],
              QStringLiteral("A atualização foi interrompida.\r\n"
                             "Servidor local: %1 registro(s) reescrito(s) antes da interrupção.\r\n"
                             "Servidor central: a passagem não foi executada; nada foi enviado a ele.\r\n"
                             "Os comandos enviados estão em \"%2\".")
                  .arg(rewritten)
                  .arg(QDir::toNativeSeparators(settings.statementLogPath)));
    EXPECT_EQ(fileBytes(settings.statementLogPath).count("\r\n"), rewritten);
    EXPECT_EQ(fileBytes(StatementLog::previousPath(settings.statementLogPath)), QByteArray("an earlier run\r\n"));

    // Sent again: the interrupted update's record is kept beside the new one.
    const QByteArray interrupted = fileBytes(settings.statementLogPath);
    settings.stopRequested = nullptr;
    rig.db.execLocal(QStringLiteral("drop trigger lento"));
    messages.clear();
    EXPECT_EQ(apply().rewritten, 6);
    EXPECT_EQ(fileBytes(StatementLog::previousPath(settings.statementLogPath)), interrupted);
    EXPECT_EQ(StatementLog::previousPath(QStringLiteral("/x/listadivergencia.txt")),
              QStringLiteral("/x/listadivergencia.anterior.txt"));
}

TEST_F(ApplyTest, BatchesAcrossASlowLinkCountEachStatementAndStopAtTheFailingOne)
{
    // Seven local rows, batches of three: row 2 is gone from the server, row 5 is refused.
    createReceber(QStringLiteral("(1, 12, 1, '2026-12-31 00:00:00', ''), (2, 12, 1, '2026-12-31 00:00:00', ''),"
                                 " (3, 12, 1, '2026-12-31 00:00:00', ''), (4, 12, 1, '2026-12-31 00:00:00', ''),"
                                 " (5, 12, 1, '2026-12-31 00:00:00', ''), (6, 12, 1, '2026-12-31 00:00:00', ''),"
                                 " (7, 12, 1, '2026-12-31 00:00:00', '')"),
                  QStringLiteral("(9, 12, 1, '2026-12-31 00:00:00', '')"));
    mark(Side::Local, {"1", "2", "3", "4", "5", "6", "7"});
    mark(Side::Central, {"9"});
    rig.db.execLocal(QStringLiteral(
        "delete from receber where receber_id = 2;\n"
        "create trigger recusa before update on receber for each row"
        " begin if new.receber_id = 5 then signal sqlstate '45000' set message_text = 'recusado'; end if; end"));
    settings.statementsPerRoundTrip = 3;
    // Rows 1, 3 and 4 rewritten; 5 refused in the second batch, so 6 was sent with it but never
    // run, and 7 was never sent.
    EXPECT_EQ(applyError(),
              QStringLiteral("A atualização foi interrompida.\r\n"
                             "Servidor local: 3 registro(s) reescrito(s) antes da interrupção.\r\n"
                             "Os últimos 1 comando(s) do registro foram enviados ao servidor local no mesmo lote "
                             "do que falhou e não foram executados.\r\n"
                             "Servidor central: a passagem não foi executada; nada foi enviado a ele.\r\n"
                             "Os comandos enviados estão em \"%1\".\r\n"
                             "Erro no servidor local (%2).\r\nDetalhes: recusado")
                  .arg(QDir::toNativeSeparators(settings.statementLogPath), sandbox::localHost()));
    QStringList markers;
    for (int id = 1; id <= 7; ++id)
        markers << marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = %1").arg(id));
    EXPECT_EQ(markers, (QStringList{"C", "<gone>", "C", "C", "", "", ""}));
    // The session takes one statement per text again.
    EXPECT_THROW(rig.servers.local.db.exec(QStringLiteral("do 1; do 2")), DbError);
    // The log holds exactly what was sent: both batches, the refused statement and the one after it.
    const QByteArray log = fileBytes(settings.statementLogPath);
    EXPECT_EQ(log.count("\r\n"), 6);
    EXPECT_TRUE(log.endsWith("`receber_id` = 5 and `filial_id` = 12 \r\n"
                             "update `RECEBER` set lojas_leram = \"C\" where `receber_id` = 6 and `filial_id` = 12 \r\n"))
        << log.toStdString();

    // Without the refusal the same batches rewrite every row there is and name the one gone.
    rig.db.execLocal(QStringLiteral("drop trigger recusa"));
    rig.showTable(QStringLiteral("RECEBER"));
    mark(Side::Local, {"5", "6", "7"});
    messages.clear();
    const ApplyResult result = apply();
    EXPECT_EQ(result.rewrittenOn[0], 3);
    for (int id : {5, 6, 7})
        EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = %1").arg(id)), QStringLiteral("C"));
}

TEST_F(ApplyTest, TheDateRuleLooksUpManyRowsInBatches)
{
    // 450 local rows; the head office changed every third row later, and lacks every seventh.
    createReceber(QStringLiteral("(0, 12, 1, '2026-12-02 00:00:00', '')"), QStringLiteral("(0, 12, 1, '2026-12-01 00:00:00', '')"));
    rig.db.execLocal(QStringLiteral("insert into receber select seq, 12, 1, '2026-12-02 10:00:00', '' from seq_1_to_450"));
    rig.db.execCentral(QStringLiteral(
        "insert into receber select seq, 12, 1, if(seq % 3 = 0, '2026-12-03 10:00:00', '2026-12-01 10:00:00'), ''"
        " from seq_1_to_450 where seq % 7 <> 0"));
    rig.showTable(QStringLiteral("RECEBER"));
    Query& grid = rig.shown.rows(Side::Local);
    rig.servers.local.exec(QStringLiteral("update tmp_div_RECEBER set tmp_marcado = 'S' where receber_id > 0"));
    grid.open();
    const ApplyResult result = apply();
    // Multiples of 3 are held back unless also multiples of 7 (21 of them): 150 - 21.
    EXPECT_EQ(result.heldBack.size(), 129);
    EXPECT_EQ(result.rewrittenOn[0], 450 - 129);
    EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 201")), QString());
    EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 210")), QStringLiteral("C"));
    EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 449")), QStringLiteral("C"));
    EXPECT_TRUE(result.heldBack.contains(QStringLiteral("[Local]Receber_id: 201 | filial_id: 12 | Data Alt. Local: "
                                                        "02/12/2026 10:00:00 | Data Alt. Central: 03/12/2026 10:00:00")))
        << result.heldBack.value(0).toStdString();
}

// The other server's dates are looked up 200 rows at a time: the first and the last row of each
// batch, the short last one included, are found there too, so those newer at head office are
// held back like any other.
TEST_F(ApplyTest, TheDateRuleLooksUpTheEdgesOfEveryBatch)
{
    // 450 local rows, marked in key order: batches of the rows 1-200, 201-400 and 401-450. Head
    // office changed the rows at the batches' edges after the branch did, every other row before.
    const QList<int> edges{1, 200, 201, 400, 401, 450};
    QStringList local;
    QStringList central;
    for (int id = 1; id <= 450; ++id) {
        local << QStringLiteral("(%1, 12, 1, '2026-12-02 10:00:00', '')").arg(id);
        central << QStringLiteral("(%1, 12, 2, '%2', '')")
                       .arg(id)
                       .arg(QLatin1String(edges.contains(id) ? "2026-12-03 10:00:00" : "2026-12-01 10:00:00"));
    }
    for (const auto& [strategyName, strategy] : Strategies) {
        SCOPED_TRACE(strategyName);
        rig.strategy = strategy;
        createReceber(local.join(QStringLiteral(", ")), central.join(QStringLiteral(", ")));
        ASSERT_EQ(rig.shown.rows(Side::Local).rowCount(), 450);
        rig.shown.markAll(Side::Local, true);

        const ApplyResult result = apply();
        QStringList expectedHeld;
        for (int id : edges)
            expectedHeld << QStringLiteral("[Local]Receber_id: %1 | filial_id: 12 | Data Alt. Local: 02/12/2026 10:00:00 | "
                                           "Data Alt. Central: 03/12/2026 10:00:00")
                                .arg(id);
        EXPECT_EQ(result.heldBack, expectedHeld);
        EXPECT_EQ(result.rewrittenOn[0], 450 - 6);
        EXPECT_EQ(rig.servers.local.db
                      .query(QStringLiteral("select group_concat(receber_id order by receber_id) from receber"
                                            " where lojas_leram <> 'C'"))
                      .field(0, 0)
                      .bytes(),
                  "1,200,201,400,401,450");
    }
}

// The preview is what F3 then sends, byte for byte, with the date rule's rows already left out;
// afterwards the rewritten rows are known by their place in each grid.
TEST_F(ApplyTest, ThePreviewIsWhatTheUpdateSendsAndTheSentRowsAreKnown)
{
    // 1 is newer locally, 2 newer centrally (held back locally), 3 only local.
    createReceber(QStringLiteral("(1, 12, 1, '2026-12-05 00:00:00', ''), (2, 12, 1, '2026-12-01 08:00:00', ''),"
                                 " (3, 12, 1, '2026-12-01 00:00:00', '')"),
                  QStringLiteral("(1, 12, 2, '2026-12-01 00:00:00', ''), (2, 12, 2, '2026-12-02 08:00:00', '')"));
    mark(Side::Local, {"1", "2", "3"});
    mark(Side::Central, {"1", "2"});
    rig.shown.rows(Side::Local).seek(1);
    const UpdatePreview preview = previewMarkedRows(rig.servers, rig.shown, settings, progress, messages);
    // Nothing was sent: no log, every marker as it was, the cursor where it stood.
    EXPECT_FALSE(QFile::exists(settings.statementLogPath));
    EXPECT_EQ(rig.shown.rows(Side::Local).currentRow(), 1);
    EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 1")), QString());
    EXPECT_EQ(preview.rowsFor(Side::Local), 2);
    EXPECT_EQ(preview.rowsFor(Side::Central), 1);
    EXPECT_EQ(preview.heldBack.size(), 2);
    const QString text = updatePreviewText(preview);
    EXPECT_TRUE(text.startsWith(QStringLiteral("-- Servidor local: 2 comando(s)\r\n"))) << text.toStdString();

    const ApplyResult result = apply();
    QByteArray previewed;
    for (const QStringList& statements : preview.statements)
        for (const QString& statement : statements)
            previewed += statement.toLocal8Bit() + "\r\n";
    EXPECT_EQ(fileBytes(settings.statementLogPath), previewed);
    EXPECT_EQ(result.heldBack, preview.heldBack);
    // Grid rows in key order: local 1, 2, 3 (2 held back); central 1, 2 (1 held back).
    EXPECT_EQ(result.sentRows[0], (std::vector<int>{0, 2}));
    EXPECT_EQ(result.sentRows[1], (std::vector<int>{1}));
}

TEST_F(ApplyTest, AMarkInTheRepeatedHourRewritesOnlyItsOwnRow)
{
    createRepeatedHourTable();
    rig.showTable(QStringLiteral("TSK"));
    for (Side side : {Side::Local, Side::Central}) {
        // The later instant's mark reaches its own snapshot row.
        ASSERT_TRUE(markTheLaterRow(side));
        const ResultSet marks = rig.servers[side].db.query(
            QStringLiteral("select tmp_marcado from tmp_div_TSK order by unix_timestamp(ts)"));
        EXPECT_EQ(sortedValues(marks), (QStringList{"N", "S"}));
        EXPECT_EQ(marks.field(1, 0).bytes(), "S");
    }
    settings.tabela = QStringLiteral("TSK");
    EXPECT_EQ(apply().rewritten, 2);
    const auto markers = [&](Side side) {
        const ResultSet rows = rig.servers[side].db.query(
            QStringLiteral("select concat(unix_timestamp(ts), '=', lojas_leram) from tsk order by ts"));
        return QStringList{QString::fromUtf8(rows.field(0, 0).bytes().data(), rows.field(0, 0).size),
                           QString::fromUtf8(rows.field(1, 0).bytes().data(), rows.field(1, 0).size)};
    };
    EXPECT_EQ(markers(Side::Local), (QStringList{"1699162200=", "1699165800=C"}));
    EXPECT_EQ(markers(Side::Central), (QStringList{"1699162200=", "1699165800=*"}));
}

// Of the two rows a New York session shows at the same 01:30, only the one marked and rewritten
// shows as sent, right after the update and when the table is compared again.
TEST_F(ApplyTest, OnlyTheRewrittenRowOfTheRepeatedHourShowsAsSent)
{
    createRepeatedHourTable();
    settings.tabela = QStringLiteral("TSK");
    // Each row's sent sign, in key order: the earlier instant first.
    const auto sent = [&](Side side) {
        QList<bool> signs;
        for (int row = 0; row < rig.shown.rows(side).rowCount(); ++row)
            signs << rig.shown.differences().row(side, row)->sent;
        return signs;
    };
    const QList<bool> laterOnly{false, true};
    for (const auto& [strategyName, strategy] : Strategies) {
        SCOPED_TRACE(strategyName);
        rig.strategy = strategy;
        rig.db.execLocal(QStringLiteral("update tsk set lojas_leram = ''"));
        rig.db.execCentral(QStringLiteral("update tsk set lojas_leram = ''"));
        rig.shown.forgetSent();
        rig.showTable(QStringLiteral("TSK"));
        for (Side side : {Side::Local, Side::Central})
            ASSERT_TRUE(markTheLaterRow(side));
        EXPECT_EQ(apply().rewritten, 2);
        for (Side side : {Side::Local, Side::Central})
            EXPECT_EQ(sent(side), laterOnly) << sideLabel(side).toStdString();
        // Compared again, the rows still differ (in v) and are known by their instants.
        rig.showTable(QStringLiteral("TSK"));
        for (Side side : {Side::Local, Side::Central})
            EXPECT_EQ(sent(side), laterOnly) << sideLabel(side).toStdString();
        EXPECT_EQ(rig.servers.local.db.query(QStringLiteral("select group_concat(concat(unix_timestamp(ts), '=', lojas_leram)"
                                                            " order by ts) from tsk"))
                      .field(0, 0)
                      .bytes(),
                  "1699162200=,1699165800=C");
    }
}

TEST_F(ApplyTest, TheDateRuleFindsTheOtherRowByItsExactKeyWhateverItsCollation)
{
    // Locally 'ab' and 'AB' are two keys; centrally the same column compares without case and
    // holds only a newer 'ab'.
    const QString table = QStringLiteral(
        "create table receber (receber_id varchar(10) collate %1, filial_id int, valor decimal(10,2),"
        " data_alteracao datetime, lojas_leram varchar(60), primary key (receber_id, filial_id));\n"
        "insert into receber values %2");
    rig.db.execLocal(table.arg(QLatin1String("utf8mb4_bin"),
                               QLatin1String("('ab', 1, 1, '2020-01-01', ''), ('AB', 1, 1, '2020-01-01', '')")));
    rig.db.execCentral(table.arg(QLatin1String("utf8mb4_general_ci"), QLatin1String("('ab', 1, 2, '2030-01-01', '')")));
    rig.filterAll(QStringLiteral("RECEBER"), QStringLiteral("receber_id"));
    rig.showTable(QStringLiteral("RECEBER"));
    settings.tabela = QStringLiteral("RECEBER");
    mark(Side::Local, {QStringLiteral("ab"), QStringLiteral("AB")});
    const ApplyResult result = apply();
    // 'AB' has no counterpart and goes; 'ab' is older than the central 'ab' and is held back.
    EXPECT_EQ(result.rewritten, 1);
    EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 'AB'")), QStringLiteral("C"));
    EXPECT_EQ(marker(Side::Local, QStringLiteral("receber"), QStringLiteral("receber_id = 'ab'")), QString());
    ASSERT_EQ(result.heldBack.size(), 1);
    EXPECT_TRUE(result.heldBack[0].startsWith(QStringLiteral("[Local]Receber_id: ab |"))) << result.heldBack[0].toStdString();
    EXPECT_TRUE(result.heldBack[0].endsWith(QStringLiteral("Data Alt. Central: 01/01/2030"))) << result.heldBack[0].toStdString();
}

TEST_F(ApplyTest, BatchesThatDoNotDivideTheRowsRewriteAndCountEveryRow)
{
    rig.db.execLocal(QStringLiteral("create table lote (id int primary key, v int, lojas_leram varchar(5));\n"
                                    "insert into lote select seq, 1, '' from seq_1_to_7"));
    rig.db.execCentral(QStringLiteral("create table lote (id int primary key, v int, lojas_leram varchar(5))"));
    rig.filterAll(QStringLiteral("LOTE"), QStringLiteral("id"));
    rig.showTable(QStringLiteral("LOTE"));
    mark(Side::Local, {"1", "2", "3", "4", "5", "6", "7"});
    settings.tabela = QStringLiteral("LOTE");
    settings.statementsPerRoundTrip = 3;
    const ApplyResult result = apply();
    EXPECT_EQ(result.rewritten, 7);
    EXPECT_EQ(result.rewrittenOn[0], 7);
    EXPECT_EQ(result.sentRows[0], (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rig.servers.local.db.query(QStringLiteral("select count(*) from lote where lojas_leram = 'C'")).field(0, 0).bytes(),
              "7");
    EXPECT_EQ(fileBytes(settings.statementLogPath).count("\r\n"), 7);
}

TEST_F(ApplyTest, ATextKeyRewritesOnlyItsOwnBytesOnEveryKind)
{
    // The central table is keyless and holds 'x' and 'x ', which its collation takes for one
    // text: the update finds the marked row by every column, each text compared exactly.
    const std::pair<const char*, std::optional<ServerFeatures>> kinds[] = {
        {"the server's own (MariaDB: a NO PAD collation)", std::nullopt},
        {"MySQL 5.7 (no NO PAD collation)", ServerFeatures::mySql57()}};
    int round = 0;
    for (const auto& [kind, features] : kinds) {
        SCOPED_TRACE(kind);
        const QString table = QStringLiteral("branco%1").arg(++round);
        rig.db.execLocal(QStringLiteral("create table %1 (k varchar(5) collate utf8mb4_nopad_bin primary key,"
                                        " lojas_leram varchar(5))").arg(table));
        rig.db.execCentral(QStringLiteral("create table %1 (k varchar(5) collate utf8mb4_general_ci,"
                                          " lojas_leram varchar(5) collate utf8mb4_general_ci);\n"
                                          "insert into %1 values ('x', ''), ('x ', '')").arg(table));
        rig.filterAll(table.toUpper(), QStringLiteral("k"));
        rig.showTable(table.toUpper());
        settings.tabela = table.toUpper();
        rig.servers.central.db.forceFeatures(features);
        mark(Side::Central, {QStringLiteral("x")});
        const ApplyResult result = apply();
        EXPECT_EQ(result.rewritten, 1);
        EXPECT_TRUE(result.ambiguous.isEmpty()) << result.ambiguous.join(QLatin1Char('|')).toStdString();
        const ResultSet markers = rig.servers.central.db.query(
            QStringLiteral("select concat('[', k, ']', lojas_leram) from %1 order by hex(k)").arg(table));
        EXPECT_EQ(sortedValues(markers), (QStringList{"[x ]", "[x]*"}));
    }
}

TEST_F(ApplyTest, AStopEndsALockWaitAtOnceAndTheRowStaysAsItWas) { stopALockWait(); }

TEST_F(ApplyTest, TheStopOfServersWithoutStatementIdsEndsALockWaitToo)
{
    // MySQL names no statement in its process list: its stop is the session's, by its id.
    for (Side side : {Side::Local, Side::Central})
        rig.servers[side].db.forceFeatures(ServerFeatures::mySql57());
    stopALockWait();
}

TEST_F(ApplyTest, ALinkLostMidBatchLeavesThoseStatementsUnknownAndSaysWhere)
{
    createReceber(QStringLiteral("(1, 12, 1, '2026-12-31 00:00:00', ''), (2, 12, 1, '2026-12-31 00:00:00', ''),"
                                 " (3, 12, 1, '2026-12-31 00:00:00', ''), (4, 12, 1, '2026-12-31 00:00:00', ''),"
                                 " (5, 12, 1, '2026-12-31 00:00:00', '')"),
                  QStringLiteral("(9, 12, 1, '2026-12-31 00:00:00', '')"));
    mark(Side::Local, {"1", "2", "3", "4", "5"});
    // The server ends the session while the fourth statement runs: the first batch (1 to 3) was
    // answered, the second (4 and 5) was sent and never answered.
    const unsigned long session = rig.servers.local.db.threadId();
    rig.db.execLocal(QStringLiteral(
        "create trigger corta before update on receber for each row"
        " begin if new.receber_id = 4 then set @x = sleep(5); end if; end"));
    Connection killer = rig.db.connectLocal();
    QTimer poll;
    bool killed = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const ResultSet sleeping = killer.query(QStringLiteral(
            "select count(*) from information_schema.processlist where id = %1 and state = 'User sleep'").arg(session));
        if (killed || sleeping.field(0, 0).bytes() == "0")
            return;
        killed = true;
        killer.exec(QStringLiteral("kill connection %1").arg(session));
    });
    poll.start(20);
    settings.statementsPerRoundTrip = 3;
    const QString error = applyError();
    poll.stop();
    ASSERT_TRUE(killed);
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("A atualização foi interrompida.\r\n"
                       "Servidor local: 3 registro(s) reescrito(s) antes da interrupção.\r\n"
                       "A conexão com o servidor local caiu antes da resposta aos comandos das linhas 4 a 5 do registro "
                       "de comandos: não é possível saber quais deles foram executados. A próxima verificação mostra o "
                       "que ainda diverge.\r\n"
                       "Servidor central: a passagem não foi executada; nada foi enviado a ele.\r\n"
                       "Os comandos enviados estão em \"%1\".")
            .arg(QDir::toNativeSeparators(settings.statementLogPath))))
        << error.toStdString();
    EXPECT_EQ(fileBytes(settings.statementLogPath).count("\r\n"), 5);
}

TEST_F(ApplyTest, AnUpdateThatSendsNothingNamesNoLogAndEveryEarlierLogIsKept)
{
    createReceber(QStringLiteral("(1, 12, 1, '2026-12-31 00:00:00', '')"), QStringLiteral("(9, 12, 1, '2026-12-31 00:00:00', '')"));
    // Three updates in a row: each log it replaces is kept, the oldest furthest back.
    for (const char* run : {"first", "second", "third"}) {
        SCOPED_TRACE(run);
        mark(Side::Local, {"1"});
        EXPECT_EQ(apply().rewritten, 1);
        rig.showTable(QStringLiteral("RECEBER"));
    }
    const QByteArray statement = fileBytes(settings.statementLogPath);
    EXPECT_EQ(fileBytes(StatementLog::previousPath(settings.statementLogPath)), statement);
    EXPECT_EQ(fileBytes(StatementLog::previousPath(settings.statementLogPath, 2)), statement);
    EXPECT_EQ(StatementLog::previousPath(QStringLiteral("/x/listadivergencia.txt"), 2),
              QStringLiteral("/x/listadivergencia.anterior.2.txt"));
    EXPECT_FALSE(QFile::exists(StatementLog::previousPath(settings.statementLogPath, 3)));

    // An update stopped before its first statement says that it wrote no log, and leaves the last one.
    mark(Side::Local, {"1"});
    std::atomic<bool> stop{true};
    settings.stopRequested = &stop;
    messages.clear();
    apply();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].endsWith(QStringLiteral("Nenhum comando foi enviado; o registro de comandos não foi gravado.")))
        << messages.texts()[0].toStdString();
    EXPECT_EQ(fileBytes(settings.statementLogPath), statement);
}

// The rows on screen decide: a mark the snapshot holds but the grid does not show (written there
// by anyone else) rewrites nothing, and the rows sent are the ones marked on screen.
TEST_F(ApplyTest, OnlyTheMarksOnScreenAreSentWhateverTheSnapshotHolds)
{
    showLoteWithTheLastLocalRowMarked();
    rig.servers.local.exec(QStringLiteral("update tmp_div_LOTE set tmp_marcado = 'S' where id = 1"));

    const ApplyResult result = apply();
    EXPECT_EQ(result.rewrittenOn[0], 1);
    EXPECT_EQ(result.sentRows[0], (std::vector<int>{2}));
    EXPECT_EQ(marker(Side::Local, QStringLiteral("lote"), QStringLiteral("id = 1")), QString());
    EXPECT_EQ(marker(Side::Local, QStringLiteral("lote"), QStringLiteral("id = 3")), QStringLiteral("C"));
    ASSERT_NE(rig.shown.differences().row(Side::Local, 2), nullptr);
    EXPECT_TRUE(rig.shown.differences().row(Side::Local, 2)->sent);
    EXPECT_FALSE(rig.shown.differences().row(Side::Local, 0)->sent);
}

// A row the update rewrote shows as sent when its table is compared again, found by its key even
// when rows before it are no longer listed.
TEST_F(ApplyTest, SentRowsAreKnownByTheirKeyWhenTheTableIsComparedAgain)
{
    showLoteWithTheLastLocalRowMarked();
    EXPECT_EQ(apply().sentRows[0], (std::vector<int>{2}));

    rig.db.execCentral(QStringLiteral("update lote set v = 1 where id = 1"));
    rig.showTable(QStringLiteral("LOTE"));
    const Query& rows = rig.shown.rows(Side::Local);
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.text(1, 0), QStringLiteral("3"));
    EXPECT_FALSE(rig.shown.differences().row(Side::Local, 0)->sent);
    EXPECT_TRUE(rig.shown.differences().row(Side::Local, 1)->sent);
}

// A table with no key on its server is found by every column: its TIMESTAMP values (with their
// fractions, a zero date among them) are written as a UTC session reads them, whatever the
// session's own zone, so only the marked row is rewritten.
TEST_F(ApplyTest, ARowFoundByEveryColumnKeepsItsTimestampsExactInAnyZone)
{
    rig.db.execLocal(QStringLiteral(
        "create table marca_t (id int primary key, ts timestamp(3) null, zero timestamp null, lojas_leram varchar(5));\n"
        "set time_zone = '+00:00';\n"
        "insert into marca_t values (1, '2023-11-05 05:30:00.125', 0, ''), (2, '2023-11-05 06:30:00.125', 0, '')"));
    rig.db.execCentral(QStringLiteral(
        "set sql_mode = '';\n"
        "create table marca_t (id int, ts timestamp(3) null, zero timestamp null, lojas_leram varchar(5));\n"
        "set time_zone = '+00:00';\n"
        "insert into marca_t values (1, '2023-11-05 05:30:00.250', 0, ''), (2, '2023-11-05 06:30:00.250', 0, '')"));
    for (Side side : {Side::Local, Side::Central})
        rig.servers[side].db.exec(QStringLiteral("set time_zone = 'America/New_York'"));
    rig.filterAll(QStringLiteral("MARCA_T"), QStringLiteral("id"));
    rig.showTable(QStringLiteral("MARCA_T"));
    settings.tabela = QStringLiteral("MARCA_T");
    // Both central rows show 01:30:00.250 in New York; the second is the later instant.
    const Query& rows = rig.shown.rows(Side::Central);
    ASSERT_EQ(rows.rowCount(), 2);
    mark(Side::Central, {QStringLiteral("2")});

    const ApplyResult result = apply();
    EXPECT_EQ(result.rewrittenOn[1], 1);
    EXPECT_TRUE(result.ambiguous.isEmpty()) << result.ambiguous.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(result.missing.isEmpty()) << result.missing.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(marker(Side::Central, QStringLiteral("marca_t"), QStringLiteral("id = 1")), QString());
    EXPECT_EQ(marker(Side::Central, QStringLiteral("marca_t"), QStringLiteral("id = 2")), QStringLiteral("*"));
}

namespace {

// Runs `action` once, the first time the gauge moves after `path` has been written.
class ProgressOnceLogged : public RecordingProgress {
public:
    ProgressOnceLogged(QString path, std::function<void()> action) : path_(std::move(path)), action_(std::move(action)) {}
    void setProgress(int value) override
    {
        RecordingProgress::setProgress(value);
        if (action_ && QFileInfo(path_).size() > 0)
            std::exchange(action_, {})();
    }
    bool acted() const { return !action_; }

private:
    QString path_;
    std::function<void()> action_;
};

}  // namespace

TEST_F(ApplyTest, ASecondUpdateWhileOneWritesTheLogSendsNothingAndEachLogStaysWhole)
{
    // This update: three local RECEBER rows.
    createReceber(QStringLiteral("(1, 12, 1, '2026-12-31 00:00:00', ''), (2, 12, 1, '2026-12-31 00:00:00', ''),"
                                 " (3, 12, 1, '2026-12-31 00:00:00', '')"),
                  QStringLiteral("(9, 12, 1, '2026-12-31 00:00:00', '')"));
    mark(Side::Local, {"1", "2", "3"});
    // Another copy of the program, with its own connections and run, in the same folder.
    EngineRig other{QStringLiteral("apo")};
    const QString beta = QStringLiteral("create table beta (id int primary key, v int, lojas_leram varchar(5));\n"
                                        "insert into beta values (7, %1, '')");
    other.db.execLocal(beta.arg(1));
    other.db.execCentral(beta.arg(2));
    other.filterAll(QStringLiteral("BETA"), QStringLiteral("id"));
    other.showTable(QStringLiteral("BETA"));
    other.shown.rows(Side::Central).first();
    other.shown.toggleMark(Side::Central);
    ApplySettings otherSettings = settings;
    otherSettings.tabela = QStringLiteral("BETA");
    MessageRecorder otherMessages;
    RecordingProgress otherProgress;
    const auto applyOther = [&] { return applyMarkedRows(other.servers, other.shown, otherSettings, otherProgress, otherMessages); };

    QString refusal;
    QString host;  // as the lock names this computer (Windows names it otherwise than QSysInfo)
    ProgressOnceLogged progressWhileLogging(settings.statementLogPath, [&] {
        qint64 pid = 0;
        QString program;
        QLockFile(settings.statementLogPath + QStringLiteral(".lock")).getLockInfo(&pid, &host, &program);
        try {
            applyOther();
            refusal = QStringLiteral("<the second update ran>");
        } catch (const std::exception& error) {
            refusal = QString::fromUtf8(error.what());
        }
    });
    const ApplyResult result = applyMarkedRows(rig.servers, rig.shown, settings, progressWhileLogging, messages);
    ASSERT_TRUE(progressWhileLogging.acted());
    EXPECT_EQ(result.rewritten, 3);
    const QString lockFile = QDir::toNativeSeparators(settings.statementLogPath + QStringLiteral(".lock"));
    EXPECT_EQ(refusal, QStringLiteral("Outra cópia do programa está fazendo uma atualização e gravando o registro de "
                                      "comandos \"%1\" (%2, processo %3 no computador %4); nenhum comando foi enviado. "
                                      "Espere ela terminar e pressione F3 de novo. Se nenhuma outra cópia do programa "
                                      "estiver aberta, apague o arquivo \"%5\"")
                           .arg(QDir::toNativeSeparators(settings.statementLogPath), QCoreApplication::applicationName())
                           .arg(QCoreApplication::applicationPid())
                           .arg(host, lockFile));
    EXPECT_EQ(other.servers.central.db.query(QStringLiteral("select lojas_leram from beta")).text(0, QStringLiteral("lojas_leram")), QString());
    // This update's log holds its three statements and nothing else; no lock is left behind.
    const QByteArray first = fileBytes(settings.statementLogPath);
    EXPECT_EQ(first.count("\r\n"), 3);
    EXPECT_EQ(first.count("update `RECEBER` set lojas_leram = \"C\" where "), 3);
    EXPECT_FALSE(QFile::exists(lockFile));

    // Once it is done, the other update goes through; the first log is kept whole beside it.
    EXPECT_EQ(applyOther().rewritten, 1);
    EXPECT_EQ(fileBytes(settings.statementLogPath), QByteArray("update `BETA` set lojas_leram = \"*\" where `id` = 7 \r\n"));
    EXPECT_EQ(fileBytes(StatementLog::previousPath(settings.statementLogPath)), first);
    EXPECT_EQ(other.servers.central.db.query(QStringLiteral("select lojas_leram from beta")).text(0, QStringLiteral("lojas_leram")), QStringLiteral("*"));
}
