#include "DivergenceSession.h"
#include "EngineRig.h"
#include "WorkTables.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>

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
        rig.servers.local.Exec(QStringLiteral("drop temporary table if exists tmp_filtros"));
        rig.servers.local.Exec(CreateFiltersTableSql());
        rig.filterAll(QStringLiteral("PROD"), QStringLiteral("id"));
        rig.listTables({QStringLiteral("PROD")});
        session.OpenTableList();
    }

    // A whole run; the rows each grid shows.
    std::pair<int, int> run()
    {
        chooseProd();
        session.BuildAllSnapshots({});
        RecordingProgress progress;
        session.CompareCurrentTable(progress);
        return {rig.servers.local.QRows.recordCount(), rig.servers.central.QRows.recordCount()};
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
         [](ServerPair& servers) { sandbox::killSession(sandbox::centralHost(), servers.central.DB.threadId()); }},
        {"local session killed by the server", Side::Local,
         [](ServerPair& servers) { sandbox::killSession(sandbox::localHost(), servers.local.DB.threadId()); }},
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
            session.CompareCurrentTable(progress);
            ADD_FAILURE() << "a lost session went unnoticed";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.connectionLost()) << error.message().toStdString();
            EXPECT_EQ(error.server(), serverText(c.side));
        }
        session.ClearCancel();
        EXPECT_EQ(session.lostServer(), serverText(c.side));

        // A new run (the selection and the filters made again, as their windows do) reconnects.
        EXPECT_EQ(run(), expected);
        EXPECT_EQ(session.lostServer(), QString());
        session.ForgetRows();
    }
}

TEST_F(ResilienceTest, CancelWithAFrozenServerReturnsAtOnce)
{
    ASSERT_EQ(run(), (std::pair<int, int>{2, 2}));
    sandbox::ServerProcess central(sandbox::centralHost());
    central.freeze();
    QElapsedTimer sinceCancel;
    int polls = 0;
    try {
        chooseProd();
        session.BuildAllSnapshots([&] {
            if (polls++ == 2) {
                session.Cancel();
                sinceCancel.start();
            }
        });
        ADD_FAILURE() << "a run on a frozen server ended by itself";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.cancelled());
    }
    central.thaw();
    ASSERT_TRUE(sinceCancel.isValid());
    // The stop gives the server a second to answer, then abandons its connection.
    EXPECT_LT(sinceCancel.elapsed(), 3000);
    session.ClearCancel();
    EXPECT_EQ(session.lostServer(), serverText(Side::Central));
    EXPECT_EQ(run(), (std::pair<int, int>{2, 2}));
}
