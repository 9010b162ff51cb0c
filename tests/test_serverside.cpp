/*
 * Runs statements on the local and central sandbox servers through ServerPair and the ServerSide
 * worker of each side, and checks their results, that both sides run at once, how running
 * statements are stopped, the read timeout, and how double quotes are read. SetUp opens both
 * sides' connections on one scratch database. A test hands each worker a lambda through run() and
 * blocks on awaitResult() for its outcome. A separate observer connection counts matching rows in
 * information_schema.processlist, so stop tests poll until a tagged statement shows up, stop it,
 * then check that it is gone. A stopped connection refuses statements until clearCancel() is
 * called, so every stop test clears it before using the connection again.
 */
#include "ServerSide.h"
#include "Sandbox.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// db is declared before servers, so it is built first and destroyed last, after both sides'
// connections have closed.
class ServerSideTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Each side connects to its own host but under the same scratch database name, so one
        // db.execLocal/execCentral call sets up the tables each worker reads.
        for (Side side : {Side::Local, Side::Central})
            servers[side].db.open(sandbox::params(hostOf(side), db.name()));
    }

    static QString hostOf(Side side) { return side == Side::Local ? sandbox::localHost() : sandbox::centralHost(); }

    // Whether a statement holding the tag runs on the side's server now, seen from another session.
    bool running(Side side, const QString& tag)
    {
        // A fresh session with no database, apart from the workers' own connections, which may be
        // busy with the very statement being looked for.
        Connection observer;
        observer.open(sandbox::params(hostOf(side)));
        // The tag is matched anywhere in the statement text; the "not like '%processlist%'" clause
        // keeps this counting query, whose own text holds the tag too, from counting itself.
        const ResultSet rows = observer.query(
            QStringLiteral("select count(*) from information_schema.processlist where info like ") +
            observer.quoteText(QStringLiteral("%") + tag + QStringLiteral("%")) +
            QStringLiteral(" and info not like '%processlist%'"));
        // The count is compared as text: "0" means not running, and any other count, such as "1",
        // means running.
        return rows.field(0, 0).bytes() != "0";
    }

    sandbox::ScratchDatabase db{QStringLiteral("side")};
    ServerPair servers;
};

}  // namespace

// The local side has one row with origem 'filial' and the central side two rows with 'matriz', so
// the expected texts "filial:1" and "matriz:2" are the first row's origem and the row count.
TEST_F(ServerSideTest, OneTypeServesBothServersThroughTheirWorkers)
{
    db.execLocal(QStringLiteral("create table t (id int primary key, origem varchar(10));\n"
                                "insert into t values (1, 'filial')"));
    db.execCentral(QStringLiteral("create table t (id int primary key, origem varchar(10));\n"
                                  "insert into t values (1, 'matriz'), (2, 'matriz')"));
    const QString expected[] = {QStringLiteral("filial:1"), QStringLiteral("matriz:2")};
    for (Side side : {Side::Local, Side::Central}) {
        ServerSide& server = servers[side];
        EXPECT_EQ(server.side(), side);
        auto rows = server.run([](Connection& db) { return db.query(QStringLiteral("select * from t order by id")); });
        Query shown(server.db);
        // The worker's result is handed to a Query on the same side's connection, along with its
        // SQL, so the cursor can later write the row back.
        shown.adopt(awaitResult(std::move(rows)), QStringLiteral("select * from t order by id"));
        EXPECT_EQ(shown.text(QStringLiteral("origem")) + QLatin1Char(':') + QString::number(shown.rowCount()),
                  expected[side == Side::Local ? 0 : 1]);
        // Rows read on the worker stay writable through the window's cursor.
        shown.setText(QStringLiteral("origem"), QStringLiteral("visto"));
        shown.submit();
    }
    // Read back through each side's own connection, to show that submit() wrote the change on that
    // side's server.
    EXPECT_EQ(servers.local.open(QStringLiteral("select origem from t where id = 1"))->text(0), QStringLiteral("visto"));
    EXPECT_EQ(servers.central.open(QStringLiteral("select origem from t where id = 1"))->text(0), QStringLiteral("visto"));
    EXPECT_EQ(servers.local.label(), QStringLiteral("local"));
    EXPECT_EQ(servers.central.label(), QStringLiteral("central"));
}

TEST_F(ServerSideTest, BothServersWorkAtOnceAndRunningStatementsCanBeStopped)
{
    // A fresh UUID in the statement text lets running() match only this test's statements, not
    // those of another test or run on the same server.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128);
    const QString sql = QStringLiteral("select sleep(60) /* overlap %1 */").arg(tag);
    auto local = servers.local.run([sql](Connection& db) { return db.exec(sql); });
    auto central = servers.central.run([sql](Connection& db) { return db.exec(sql); });

    // Both statements show in their servers' process lists at the same moment.
    bool both = false;
    // Up to 200 checks, 50 ms apart, so the statements get about ten seconds to appear together
    // before the expectation fails.
    for (int attempt = 0; attempt < 200 && !both; ++attempt) {
        both = running(Side::Local, tag) && running(Side::Central, tag);
        if (!both)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(both);

    servers.local.cancelRunning();
    servers.central.cancelRunning();
    for (auto* future : {&local, &central}) {
        try {
            awaitResult(std::move(*future));
            ADD_FAILURE() << "a stopped statement passed for done";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.cancelled()) << error.message().toStdString();
        }
    }
    EXPECT_FALSE(running(Side::Local, tag));
    EXPECT_FALSE(running(Side::Central, tag));

    // Until the walk is cleared, later statements stop at once; then the connection works again.
    EXPECT_THROW(servers.local.db.exec(QStringLiteral("select 1")), DbError);
    servers.local.db.clearCancel();
    EXPECT_EQ(servers.local.db.exec(QStringLiteral("do 1")), 0u);
}

TEST_F(ServerSideTest, EachKindsStopEndsTheStatementMeantAndNoLaterOne)
{
    // No forced features leaves the server's own, which must stop by query id; the forced feature
    // set must take the other path, as the assertion below checks.
    const std::pair<const char*, std::optional<ServerFeatures>> kinds[] = {
        {"MariaDB: the statement by its query id", std::nullopt},
        {"MySQL: the session's statement by the session's id", ServerFeatures::mySql57()}};
    Connection& db = servers.local.db;
    for (const auto& [kind, features] : kinds) {
        SCOPED_TRACE(kind);
        db.forceFeatures(features);
        // Reopened after forcing the features, so the stop below uses the path they select.
        db.open();
        ASSERT_EQ(db.features().stopsByQueryId, !features.has_value());
        const QString tag = QUuid::createUuid().toString(QUuid::Id128);
        auto sleeping = servers.local.run(
            [sql = QStringLiteral("select sleep(60) /* stop %1 */").arg(tag)](Connection& db) { return db.exec(sql); });
        bool started = false;
        for (int attempt = 0; attempt < 200 && !started; ++attempt) {
            started = running(Side::Local, tag);
            if (!started)
                std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(started);
        // The session id is taken before the stop and compared with connection_id() afterwards: if
        // the stop had killed the session, a new connection would report another id.
        const unsigned long session = db.threadId();
        servers.local.cancelRunning();
        try {
            awaitResult(std::move(sleeping));
            ADD_FAILURE() << "a stopped statement passed for done";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.cancelled()) << error.message().toStdString();
        }
        EXPECT_FALSE(running(Side::Local, tag));
        db.clearCancel();
        // The statement ended, not the session.
        EXPECT_EQ(db.query(QStringLiteral("select connection_id()")).field(0, 0).bytes(), std::to_string(session));

        // A stop cleared before its KILL went out sends none: the next statement runs to its end.
        servers.local.cancelRunning();
        db.clearCancel();
        // sleep() returns 0 when it runs its whole time, so "0" shows that the stale stop was
        // never sent.
        EXPECT_EQ(db.query(QStringLiteral("select sleep(1)")).field(0, 0).bytes(), "0");
    }
}

TEST_F(ServerSideTest, AServerThatStopsAnsweringIsGivenUp)
{
    ConnectionParams params = sandbox::params(sandbox::localHost(), db.name());
    EXPECT_GT(params.readTimeoutSeconds, 0);
    // The sandbox parameters must already carry a read timeout; lowering it to 1 second makes
    // sleep(20) outlast it.
    params.readTimeoutSeconds = 1;
    Connection impatient;
    impatient.open(params);
    try {
        impatient.exec(QStringLiteral("select sleep(20)"));
        ADD_FAILURE() << "the read never timed out";
    } catch (const DbError& error) {
        EXPECT_FALSE(error.cancelled());
        EXPECT_GE(error.errorNumber(), 2000u);  // a client error: the server did not answer in time
    }
}

TEST_F(ServerSideTest, DoubleQuotesStayLiteralsWhateverTheServersMode)
{
    Connection admin;
    admin.open(sandbox::params(sandbox::localHost()));
    // The global mode is saved so that each loop pass appends only one mode to the original, and
    // restored after each pass, by the catch on failure and below on success.
    const QByteArray globalMode = admin.query(QStringLiteral("select @@global.sql_mode")).field(0, 0).copy().value();
    for (const char* mode : {"ANSI_QUOTES", "ANSI"}) {
        // Only new sessions take the global mode, so the connection is opened after this; the
        // check is that the session's sql_mode still lacks ANSI_QUOTES even when ANSI brings it
        // in.
        admin.exec(QStringLiteral("set global sql_mode = concat(@@global.sql_mode, ',%1')").arg(QLatin1String(mode)));
        Connection fresh;
        try {
            fresh.open(sandbox::params(sandbox::localHost(), db.name()));
            const ResultSet rows = fresh.query(QStringLiteral("select \"texto\", @@session.sql_mode"));
            EXPECT_EQ(rows.field(0, 0).bytes(), "texto") << mode;
            EXPECT_EQ(std::string(rows.field(0, 1).bytes()).find("ANSI_QUOTES"), std::string::npos) << mode;
        } catch (...) {
            admin.exec(QStringLiteral("set global sql_mode = ") + admin.quoteText(QString::fromUtf8(globalMode)));
            throw;
        }
        admin.exec(QStringLiteral("set global sql_mode = ") + admin.quoteText(QString::fromUtf8(globalMode)));
    }
}
