#include "DivergenceSession.h"
#include "WorkColumns.h"
#include "UpdateCommand.h"
#include "MessageRecorder.h"
#include "EngineRig.h"
#include "WorkTables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// A server that fails under a finished run: the run knows its tables are gone, and the next run
// works without restarting the program.
class ResilienceTest : public testing::Test {
protected:
    void SetUp() override
    {
        rig.db.execLocal(QStringLiteral("create table prod (id int primary key, v int);\n"
                                        "insert into prod values (1, 1), (2, 1), (3, 1)"));
        rig.db.execCentral(QStringLiteral("create table prod (id int primary key, v int);\n"
                                          "insert into prod values (1, 1), (2, 2), (4, 1)"));
    }

    // What the table selection and the filter editor leave on the local connection.
    void chooseProd()
    {
        rig.servers.local.exec(QStringLiteral("drop temporary table if exists tmp_filtros"));
        rig.servers.local.exec(createFiltersTableSql());
        rig.filterAll(QStringLiteral("PROD"), QStringLiteral("id"));
        rig.listTables({QStringLiteral("PROD")});
        session.openTableList();
    }

    // A whole run; the rows each grid shows.
    std::pair<int, int> run()
    {
        chooseProd();
        session.buildAllSnapshots({});
        RecordingProgress progress;
        session.compareCurrentTable(progress);
        return {session.shownRows().rows(Side::Local).rowCount(), session.shownRows().rows(Side::Central).rowCount()};
    }

    // A run stopped from the panel once it has waited `polls` times; the error it ended with
    // (none: it ended by itself) and how long it took after the stop (-1: never stopped).
    struct StoppedRun {
        std::optional<DbError> error;
        qint64 msAfterStop = -1;
    };
    StoppedRun runStoppedAfter(int polls)
    {
        StoppedRun stopped;
        QElapsedTimer sinceCancel;
        int waited = 0;
        try {
            chooseProd();
            session.buildAllSnapshots([&] {
                if (waited++ == polls) {
                    session.cancel();
                    sinceCancel.start();
                }
            });
        } catch (const DbError& error) {
            stopped.error = error;
        }
        if (sinceCancel.isValid())
            stopped.msAfterStop = sinceCancel.elapsed();
        return stopped;
    }

    QString serverText(Side side) const
    {
        return QStringLiteral("servidor %1 (%2)")
            .arg(side == Side::Local ? QStringLiteral("local") : QStringLiteral("central"),
                 side == Side::Local ? sandbox::localHost() : sandbox::centralHost());
    }

    EngineRig rig{QStringLiteral("res")};
    DivergenceSession session{rig.servers};
};

}  // namespace

TEST_F(ResilienceTest, ARunAfterALostConnectionWorksWithoutARestart)
{
    const std::pair<int, int> expected{2, 2};
    struct Case {
        const char* fault;
        Side side;
        std::function<void(ServerPair&)> cause;
    };
    const Case cases[] = {
        {"central session killed by the server", Side::Central,
         [](ServerPair& servers) { sandbox::killSession(sandbox::centralHost(), servers.central.db.threadId()); }},
        {"local session killed by the server", Side::Local,
         [](ServerPair& servers) { sandbox::killSession(sandbox::localHost(), servers.local.db.threadId()); }},
        {"central server restarted", Side::Central,
         [](ServerPair&) { sandbox::ServerProcess(sandbox::centralHost()).restart(); }},
        {"central server killed and started again", Side::Central,
         [](ServerPair&) { sandbox::ServerProcess(sandbox::centralHost()).restart(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(run(), expected);
        EXPECT_EQ(session.lostServer(), QString());
        c.cause(rig.servers);

        // The next statement on the lost session fails, naming its server.
        try {
            RecordingProgress progress;
            session.compareCurrentTable(progress);
            ADD_FAILURE() << "a lost session went unnoticed";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.connectionLost()) << error.message().toStdString();
            EXPECT_EQ(error.server(), serverText(c.side));
        }
        session.clearRunCancel();
        EXPECT_EQ(session.lostServer(), serverText(c.side));

        // A new run (the selection and the filters made again, as their windows do) reconnects.
        EXPECT_EQ(run(), expected);
        EXPECT_EQ(session.lostServer(), QString());
        session.forgetRows();
    }
}

TEST_F(ResilienceTest, CancelWithAFrozenServerReturnsAtOnce)
{
    ASSERT_EQ(run(), (std::pair<int, int>{2, 2}));
    sandbox::ServerProcess central(sandbox::centralHost());
    central.freeze();
    const StoppedRun stopped = runStoppedAfter(2);
    central.thaw();
    ASSERT_TRUE(stopped.error) << "a run on a frozen server ended by itself";
    EXPECT_TRUE(stopped.error->cancelled());
    // The frozen server's connection was given up, and says so.
    EXPECT_TRUE(stopped.error->connectionLost());
    EXPECT_EQ(stopped.error->server(), serverText(Side::Central));
    // The stop gives the server a second to answer, then abandons its connection.
    ASSERT_GE(stopped.msAfterStop, 0);
    EXPECT_LT(stopped.msAfterStop, 3000);
    session.clearRunCancel();
    EXPECT_EQ(session.lostServer(), serverText(Side::Central));
    EXPECT_EQ(run(), (std::pair<int, int>{2, 2}));
}

namespace {

// Kills the central server the first time the gauge moves in the central pass.
class KillingProgress : public RecordingProgress {
public:
    void setProgress(int value) override
    {
        RecordingProgress::setProgress(value);
        if (!killed && captions.size() == 2) {
            killed = true;
            sandbox::ServerProcess(sandbox::centralHost()).restart(true);
        }
    }
    bool killed = false;
};

}  // namespace

TEST_F(ResilienceTest, AnUpdateCutByAKilledServerSaysWhatEachServerGot)
{
    const QString rows = QStringLiteral("create table marca (id int primary key, v int, lojas_leram varchar(5));\n"
                                        "insert into marca select seq, %1, '' from seq_1_to_6");
    rig.db.execLocal(rows.arg(1));
    rig.db.execCentral(rows.arg(2) + QStringLiteral(
        ";\ncreate trigger lento before update on marca for each row set @nada = sleep(0.2)"));
    rig.filterAll(QStringLiteral("MARCA"), QStringLiteral("id"));
    rig.showTable(QStringLiteral("MARCA"));
    for (Side side : {Side::Local, Side::Central})
        rig.shown.markAll(side, true);

    QTemporaryDir files;
    ApplySettings settings;
    settings.tabela = QStringLiteral("MARCA");
    settings.codFisica = QStringLiteral("12");
    settings.statementLogPath = QDir(files.path()).filePath(QStringLiteral("listadivergencia.txt"));
    MessageRecorder messages;
    KillingProgress progress;
    QString report;
    try {
        applyMarkedRows(rig.servers, rig.shown, settings, progress, messages);
        ADD_FAILURE() << "the update outlived its server";
    } catch (const std::exception& error) {
        report = QString::fromUtf8(error.what());
    }
    ASSERT_TRUE(progress.killed);
    Connection central = rig.db.connectCentral();
    const int centralRewritten =
        central.query(QStringLiteral("select count(*) from marca where lojas_leram = '*'")).field(0, 0).copy()->toInt();
    EXPECT_LT(centralRewritten, 6);
    EXPECT_EQ(report,
              QStringLiteral("A atualização foi interrompida.\r\n"
                             "Servidor local: 6 registro(s) reescrito(s); a passagem terminou.\r\n"
                             "Servidor central: %1 registro(s) reescrito(s) antes da interrupção.\r\n"
                             "A conexão com o servidor central caiu antes da resposta ao comando da linha %2 do registro de "
                             "comandos: não é possível saber se ele foi executado. A próxima verificação mostra o que ainda "
                             "diverge.\r\n"
                             "Os comandos enviados estão em \"%3\".\r\n"
                             "A conexão com o servidor central (%4) foi perdida; o próximo comando conecta de novo.\r\n"
                             "Detalhes: Lost connection to server during query")
                  .arg(centralRewritten)
                  .arg(6 + centralRewritten + 1)
                  .arg(QDir::toNativeSeparators(settings.statementLogPath), sandbox::centralHost()));
    // The log names every statement sent, the one in flight included.
    QFile log(settings.statementLogPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("\r\n"), 6 + centralRewritten + 1);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ResilienceTest, TheWorkTablesOutliveASessionTheServerEnded)
{
    // The technician chose a table and a filter, then the server ended the session (a KILL,
    // its wait_timeout): the next statement finds both in the new session. It happens twice,
    // with nothing written to them in between.
    Connection& local = rig.servers.local.db;
    ASSERT_TRUE(writeTableList(local, {QStringLiteral("PROD"), QStringLiteral("OUTRA")}));
    removeFromTableList(local, QStringLiteral("OUTRA"));
    createFiltersTable(local);
    insertFilterField(local, QStringLiteral("PROD"), QStringLiteral("id"), QStringLiteral("int(11)"));
    FilterRow filter;
    filter.tabela = QStringLiteral("PROD");
    filter.campo = QStringLiteral("id");
    filter.marcado = true;
    filter.conectivo = QStringLiteral("AND");
    filter.comparativo = QStringLiteral("Maior (>)");
    filter.valor1 = QStringLiteral("1");
    saveFilterRow(local, filter);
    const std::uint64_t before = local.sessionNumber();
    for (std::uint64_t ended = 1; ended <= 2; ++ended) {
        SCOPED_TRACE(ended);
        const unsigned long thread = local.threadId();
        sandbox::killSession(sandbox::localHost(), thread);
        QElapsedTimer clock;
        clock.start();
        while (!local.closedWhileIdle() && clock.elapsed() < 5000)
            QThread::msleep(10);
        EXPECT_EQ(readTableList(local), QStringList{QStringLiteral("PROD")});
        EXPECT_EQ(local.sessionNumber(), before + ended);
        EXPECT_NE(local.threadId(), thread);
        EXPECT_EQ(readActiveFilterRows(local, QStringLiteral("PROD")).size(), 1);
    }
    // A run over them works.
    session.openTableList();
    session.buildAllSnapshots({});
    RecordingProgress progress;
    session.compareCurrentTable(progress);
    // The filter (id > 1) holds: local 2 and 3, central 2 and 4.
    EXPECT_EQ(session.shownRows().rows(Side::Local).rowCount(), 2);
    EXPECT_EQ(session.shownRows().rows(Side::Central).rowCount(), 2);
}

TEST_F(ResilienceTest, AStopAbandonsConnectingToAFrozenServerAtOnce)
{
    ASSERT_EQ(run(), (std::pair<int, int>{2, 2}));
    // The central session is lost, and the server stops answering before the next run.
    sandbox::killSession(sandbox::centralHost(), rig.servers.central.db.threadId());
    sandbox::ServerProcess central(sandbox::centralHost());
    session.forgetRows();
    session.abandonRun();
    central.freeze();
    // The run connects to the central server again first; it waits for an answer.
    const StoppedRun stopped = runStoppedAfter(5);
    central.thaw();
    ASSERT_TRUE(stopped.error) << "connecting to a frozen server ended by itself";
    EXPECT_TRUE(stopped.error->cancelled()) << stopped.error->message().toStdString();
    EXPECT_EQ(stopped.error->server(), serverText(Side::Central));
    // Far from the central connect time-out.
    ASSERT_GE(stopped.msAfterStop, 0);
    EXPECT_LT(stopped.msAfterStop, 2000);
    session.clearRunCancel();
    EXPECT_EQ(run(), (std::pair<int, int>{2, 2}));
}
