#include "Comparison.h"
#include "EngineRig.h"
#include "DivergenceSession.h"
#include "FilterWhere.h"
#include "Sandbox.h"
#include "ServerSide.h"
#include "Snapshots.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

class EngineTest : public testing::Test {
protected:
    void filterAll(const QString& tabela, const QString& column) { rig.filterAll(tabela, column); }
    void listTables(const QStringList& names) { rig.listTables(names); }
    ComparisonResult compare(const QString& tabela, ComparisonDirection direction, RecordingProgress& progress)
    {
        return rig.compare(tabela, direction, progress);
    }

    // The first column of every row of the side's snapshot, as the server holds it, in key order.
    QStringList snapshotKeys(Side side, const QString& tabela, const QString& column = QStringLiteral("id"))
    {
        const ResultSet rows = servers[side].DB.query(QStringLiteral("select %1 from %2 order by %1")
                                                          .arg(Connection::quoteName(column),
                                                               Connection::quoteName(SnapshotName(tabela))));
        QStringList keys;
        for (int row = 0; row < rows.rowCount(); ++row)
            keys << QString::fromUtf8(rows.field(row, 0).copy().value_or("NULL"));
        return keys;
    }

    static QStringList keysOf(const ResultSet& rows, int column = 0)
    {
        QStringList keys;
        for (int row = 0; row < rows.rowCount(); ++row)
            keys << QString::fromUtf8(rows.field(row, column).copy().value_or("NULL"));
        keys.sort();
        return keys;
    }

    EngineRig rig{QStringLiteral("eng")};
    sandbox::ScratchDatabase& db = rig.db;
    ServerPair& servers = rig.servers;
};

}  // namespace

TEST(SnapshotText, StatementJoinsTheKeyInColumnOrder)
{
    EXPECT_EQ(JoinWithCommas({}), QString());
    EXPECT_EQ(JoinWithCommas({QStringLiteral("a")}), QStringLiteral("a"));
    EXPECT_EQ(JoinWithCommas({QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")}),
              QStringLiteral("k1,k2,k3"));
    EXPECT_EQ(CreateSnapshotSql(QStringLiteral("PRODUTO"), {QStringLiteral("produto_id")}, QStringLiteral("`preco` > \"10\"")),
              QStringLiteral("create temporary table `tmp_div_PRODUTO` (primary key(`produto_id`)) select "
                             "`PRODUTO`.*,\"N\" as tmp_marcado, \"N\" as tmp_verificado from `PRODUTO` where "
                             "`preco` > \"10\" order by `produto_id`"));
    EXPECT_EQ(DropSnapshotSql(QStringLiteral("PRODUTO")), QStringLiteral("drop temporary table if exists `tmp_div_PRODUTO`"));
}

TEST_F(EngineTest, KeyColumnsFollowTheColumnOrderAndBothSnapshotsUseTheLocalKeyAndFilter)
{
    db.execLocal(QStringLiteral("create table ordem (a int, b varchar(5), c int, primary key (c, a));\n"
                                "create table tres (k1 int, k2 int, k3 int, v int, primary key (k3, k2, k1));\n"
                                "insert into ordem values (1, 'x', 2), (3, 'y', 4), (5, null, 6)"));
    // The central table is keyed differently; its snapshot still takes the local key and filter.
    db.execCentral(QStringLiteral("create table ordem (a int, b varchar(5), c int, primary key (b, c));\n"
                                  "insert into ordem values (1, 'X', 2), (3, 'y', 4), (9, 'z', 6)"));
    EXPECT_EQ(PrimaryKeyColumns(servers.local, QStringLiteral("ORDEM")), (QStringList{"a", "c"}));
    EXPECT_EQ(PrimaryKeyColumns(servers.local, QStringLiteral("TRES")), (QStringList{"k1", "k2", "k3"}));

    filterAll(QStringLiteral("ORDEM"), QStringLiteral("b"));
    // Only divergent rows are copied: (3, 4) is equal on both sides, the NULL b is filtered out.
    const SnapshotRows rows = rig.build(QStringLiteral("ORDEM"));
    EXPECT_EQ(rows.local, 1u);
    EXPECT_EQ(rows.central, 2u);
    for (Side side : {Side::Local, Side::Central}) {
        const ResultSet index = servers[side].DB.query(QStringLiteral("show index from `tmp_div_ORDEM`"));
        QStringList key;
        for (int row = 0; row < index.rowCount(); ++row)
            key << QString::fromUtf8(*index.field(row, 4).copy());
        EXPECT_EQ(key, (QStringList{"a", "c"})) << (side == Side::Local ? "local" : "central");
        const ResultSet marks = servers[side].DB.query(
            QStringLiteral("select distinct concat(tmp_marcado, tmp_verificado) from `tmp_div_ORDEM`"));
        ASSERT_EQ(marks.rowCount(), 1);
        EXPECT_EQ(marks.field(0, 0).bytes(), "NN");
    }
}

TEST_F(EngineTest, RunsRebuildTheirTablesAndLeaveEarlierSnapshotsAlone)
{
    for (const QString& table : {QStringLiteral("a"), QStringLiteral("b")}) {
        const QString sql = QStringLiteral("create table %1 (id int primary key, v int);\n"
                                           "insert into %1 values (1, %2), (2, %2)").arg(table);
        db.execLocal(sql.arg(1));
        db.execCentral(sql.arg(2));
        filterAll(table.toUpper(), QStringLiteral("id"));
    }
    DivergenceSession session(servers);
    listTables({QStringLiteral("A"), QStringLiteral("B")});
    session.OpenTableList();
    session.BuildAllSnapshots({});
    EXPECT_EQ(session.currentTable(), QStringLiteral("A"));
    servers.local.Exec(QStringLiteral("update tmp_div_A set tmp_marcado = 'S'"));
    servers.local.Exec(QStringLiteral("update tmp_div_B set tmp_marcado = 'S'"));

    // A second run over B alone: B's snapshot is new and unmarked, A's stays as the first run left it.
    listTables({QStringLiteral("B")});
    session.OpenTableList();
    session.BuildAllSnapshots({});
    const auto marks = [&](const QString& snapshot) {
        return QString::fromUtf8(
            *servers.local.DB.query(QStringLiteral("select group_concat(tmp_marcado) from ") + snapshot).field(0, 0).copy());
    };
    EXPECT_EQ(marks(QStringLiteral("tmp_div_B")), QStringLiteral("N,N"));
    EXPECT_EQ(marks(QStringLiteral("tmp_div_A")), QStringLiteral("S,S"));
}

TEST_F(EngineTest, EveryComparisonRuleOnce)
{
    // Local and central declare some columns differently: the rule, not the declaration, decides.
    db.execLocal(QStringLiteral(
        "create table casos (id int primary key, txt varchar(20), num decimal(10,1), dt datetime, flt double,"
        " ts timestamp null, numtxt varchar(10), lojas_leram varchar(10))"));
    db.execCentral(QStringLiteral(
        "create table casos (id int primary key, txt varchar(20), num decimal(12,3), dt datetime(3), flt double,"
        " ts timestamp null, numtxt int, lojas_leram varchar(10))"));
    struct Case {
        int id;
        const char* rule;
        const char* local;    // the row's other columns on each side
        const char* central;
        bool equal;
    };
    const char* base = "'a', 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '42', '*'";
    const Case cases[] = {
        {1, "identical rows", base, base, true},
        {2, "only lojas_leram differs", "'a', 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '42', 'C'",
         base, true},
        {3, "text case counts", "'Abc', 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '42', '*'",
         "'abc', 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '42', '*'", false},
        {4, "trailing blanks count", "'a ', 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '42', '*'", base,
         false},
        {5, "NULL against the empty text", "null, 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '42', '*'",
         "'', 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '42', '*'", false},
        {6, "NULL against NULL", "null, 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '42', '*'",
         "null, 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '42', '*'", true},
        {7, "decimals of another scale", base, "'a', 10.500, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', 42, '*'",
         true},
        {8, "decimals of another value", base, "'a', 10.501, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', 42, '*'",
         false},
        {9, "date-times of another precision", base,
         "'a', 10.5, '2020-01-01 10:00:00.000', 0.1, '2020-01-01 12:00:00', 42, '*'", true},
        {10, "a millisecond apart", base, "'a', 10.5, '2020-01-01 10:00:00.001', 0.1, '2020-01-01 12:00:00', 42, '*'",
         false},
        {11, "floating point exactly", base, "'a', 10.5, '2020-01-01 10:00:00', 0.1000000000000001, '2020-01-01 12:00:00', 42, '*'",
         false},
        {12, "text against a number", "'a', 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '042', '*'", base,
         true},
    };
    for (const Case& c : cases) {
        db.execLocal(QStringLiteral("insert into casos values (%1, %2)").arg(c.id).arg(QLatin1String(c.local)));
        db.execCentral(QStringLiteral("insert into casos values (%1, %2)").arg(c.id).arg(QLatin1String(c.central)));
    }
    // A row on one side only stays on that side.
    db.execLocal(QStringLiteral("insert into casos values (20, %1)").arg(QLatin1String(base)));
    db.execCentral(QStringLiteral("insert into casos values (21, %1)").arg(QLatin1String(base)));
    // The same instant written under two time zones, and read by sessions in two zones.
    db.execCentral(QStringLiteral("set time_zone = '+03:00';\nupdate casos set ts = '2020-01-01 15:00:00'"));
    db.execLocal(QStringLiteral("set time_zone = '+00:00';\nupdate casos set ts = '2020-01-01 12:00:00'"));
    servers.local.DB.exec(QStringLiteral("set time_zone = '-05:00'"));
    servers.central.DB.exec(QStringLiteral("set time_zone = '+03:00'"));

    filterAll(QStringLiteral("CASOS"), QStringLiteral("id"));
    rig.build(QStringLiteral("CASOS"), ComparisonDirection::LocalToCentral);
    RecordingProgress progress;
    const ComparisonResult result = compare(QStringLiteral("CASOS"), ComparisonDirection::LocalToCentral, progress);

    QStringList expectedLocal{QStringLiteral("20")};
    QStringList expectedCentral{QStringLiteral("21")};
    for (const Case& c : cases) {
        if (!c.equal) {
            expectedLocal << QString::number(c.id);
            expectedCentral << QString::number(c.id);
        }
    }
    expectedLocal.sort();
    expectedCentral.sort();
    EXPECT_EQ(keysOf(result.local), expectedLocal);
    EXPECT_EQ(keysOf(result.central), expectedCentral);
    // The servers' snapshots hold exactly what the grids get.
    QStringList serverLocal = snapshotKeys(Side::Local, QStringLiteral("CASOS"));
    QStringList serverCentral = snapshotKeys(Side::Central, QStringLiteral("CASOS"));
    serverLocal.sort();
    serverCentral.sort();
    EXPECT_EQ(serverLocal, expectedLocal);
    EXPECT_EQ(serverCentral, expectedCentral);
    for (const Case& c : cases)
        EXPECT_EQ(!expectedLocal.contains(QString::number(c.id)), c.equal) << c.rule;
    // The sessions' own zones are back.
    EXPECT_EQ(servers.central.DB.query(QStringLiteral("select @@session.time_zone")).field(0, 0).bytes(), "+03:00");
}

TEST_F(EngineTest, KeysMatchExactlyAndBadColumnsAreNamed)
{
    db.execLocal(QStringLiteral("create table chave (codigo varchar(10) primary key, v int);\n"
                                "insert into chave values ('ab', 1), ('A', 2), ('x', 3);\n"
                                "create table falta (id int primary key, extra int, v int);\n"
                                "insert into falta values (1, 1, 1);\n"
                                "create table texto (id int primary key, v varchar(10));\n"
                                "insert into texto values (1, 'abc')"));
    db.execCentral(QStringLiteral("create table chave (codigo varchar(10) primary key, v int);\n"
                                  "insert into chave values ('AB', 1), ('AB2', 2), ('x', 3);\n"
                                  "create table falta (id int primary key, v int);\n"
                                  "insert into falta values (1, 1);\n"
                                  "create table texto (id int primary key, v int);\n"
                                  "insert into texto values (1, 0)"));
    for (const char* table : {"CHAVE", "FALTA", "TEXTO"})
        filterAll(QLatin1String(table), QLatin1String(table) == QLatin1String("CHAVE") ? QStringLiteral("codigo") : QStringLiteral("id"));
    RecordingProgress progress;
    rig.build(QStringLiteral("CHAVE"));
    const ComparisonResult keys = compare(QStringLiteral("CHAVE"), ComparisonDirection::Both, progress);
    EXPECT_EQ(keysOf(keys.local), (QStringList{"A", "ab"}));
    EXPECT_EQ(keysOf(keys.central), (QStringList{"AB", "AB2"}));

    const auto failure = [&](const QString& table, ComparisonDirection direction) {
        try {
            rig.build(table, direction);
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("no error");
    };
    // A column on one side only is named whichever side is walked.
    for (ComparisonDirection direction :
         {ComparisonDirection::LocalToCentral, ComparisonDirection::CentralToLocal, ComparisonDirection::Both})
        EXPECT_EQ(failure(QStringLiteral("FALTA"), direction),
                  QStringLiteral("A coluna extra da tabela FALTA não existe no servidor central"));
    const QString notANumber = failure(QStringLiteral("TEXTO"), ComparisonDirection::LocalToCentral);
    EXPECT_TRUE(notANumber.contains(QStringLiteral("\"abc\""))) << notANumber.toStdString();
    EXPECT_TRUE(notANumber.contains(QStringLiteral("coluna v"))) << notANumber.toStdString();
    EXPECT_TRUE(notANumber.contains(QStringLiteral("servidor local"))) << notANumber.toStdString();
}

TEST_F(EngineTest, DirectionsGiveTheSameListsWithTheirOwnCaptions)
{
    db.execLocal(QStringLiteral("create table prod (id int primary key, v int, lojas_leram varchar(5));\n"
                                "insert into prod select seq, seq, '*' from seq_1_to_50"));
    db.execCentral(QStringLiteral("create table prod (id int primary key, v int, lojas_leram varchar(5));\n"
                                  "insert into prod select seq, seq, 'C' from seq_3_to_52;\n"
                                  "update prod set v = 0 where id in (10, 20)"));
    filterAll(QStringLiteral("PROD"), QStringLiteral("id"));
    struct Expected {
        ComparisonDirection direction;
        QStringList captions;
        QList<int> maxima;
    };
    const QString toCentral = QStringLiteral("Comparando dados Local -> Central");
    const QString toLocal = QStringLiteral("Comparando dados Central -> Local");
    const Expected directions[] = {
        {ComparisonDirection::LocalToCentral, {toCentral}, {4}},
        {ComparisonDirection::CentralToLocal, {toLocal}, {4}},
        {ComparisonDirection::Both, {toCentral, toLocal}, {4, 4}},
    };
    for (const Expected& e : directions) {
        EXPECT_EQ(rig.build(QStringLiteral("PROD"), e.direction).local, 4u);
        RecordingProgress progress;
        const ComparisonResult result = compare(QStringLiteral("PROD"), e.direction, progress);
        EXPECT_EQ(keysOf(result.local), (QStringList{"1", "10", "2", "20"}));
        EXPECT_EQ(keysOf(result.central), (QStringList{"10", "20", "51", "52"}));
        EXPECT_EQ(progress.captions, e.captions);
        EXPECT_EQ(progress.maxima, e.maxima);
        EXPECT_TRUE(progress.hidden);
        // Comparing what is left again removes nothing.
        const ComparisonResult again = compare(QStringLiteral("PROD"), e.direction, progress);
        EXPECT_EQ(again.local.rowCount(), 4);
        EXPECT_EQ(again.central.rowCount(), 4);
    }
}

TEST_F(EngineTest, ManyEqualRowsRebuildTheSnapshotAndFewAreDeleted)
{
    // Every row differs when the snapshots are built; then the copies of all but three become
    // equal, as when the replication catches up between two comparisons.
    db.execLocal(QStringLiteral("create table grande (k1 int, k2 varchar(8), v int, primary key (k1, k2));\n"
                                "insert into grande select seq, concat('k', seq % 7), seq from seq_1_to_3000"));
    db.execCentral(QStringLiteral("create table grande (k1 int, k2 varchar(8), v int, primary key (k1, k2));\n"
                                  "insert into grande select seq, concat('k', seq % 7), -seq from seq_1_to_6000"));
    filterAll(QStringLiteral("GRANDE"), QStringLiteral("k1"));
    const SnapshotRows built = rig.build(QStringLiteral("GRANDE"));
    EXPECT_EQ(built.local, 3000u);
    EXPECT_EQ(built.central, 6000u);
    servers.central.Exec(QStringLiteral("update tmp_div_GRANDE set v = k1 where k1 <= 3000 and k1 not in (7, 700, 2999)"));
    RecordingProgress progress;
    const ComparisonResult result = compare(QStringLiteral("GRANDE"), ComparisonDirection::LocalToCentral, progress);
    EXPECT_EQ(result.equalPairs, 2997u);
    EXPECT_EQ(keysOf(result.local), (QStringList{"2999", "7", "700"}));
    EXPECT_EQ(result.central.rowCount(), 3003);
    EXPECT_EQ(snapshotKeys(Side::Local, QStringLiteral("GRANDE"), QStringLiteral("k1")), (QStringList{"7", "700", "2999"}));
    EXPECT_EQ(snapshotKeys(Side::Central, QStringLiteral("GRANDE"), QStringLiteral("k1")).size(), 3003);
    // The rebuilt local snapshot keeps its key, so marks still find their rows.
    const ResultSet index = servers.local.DB.query(QStringLiteral("show index from `tmp_div_GRANDE`"));
    EXPECT_EQ(index.rowCount(), 2);
    EXPECT_EQ(servers.local.DB.exec(QStringLiteral("update tmp_div_GRANDE set tmp_marcado = 'S' where k1 = 700 and k2 = 'k0'")), 1u);
}

TEST_F(EngineTest, BothServersReadForTheirSnapshotsAtOnce)
{
    const QString sql = QStringLiteral("create table trava (id int primary key, v int);\ninsert into trava values (1, %1)");
    db.execLocal(sql.arg(1));
    db.execCentral(sql.arg(2));
    filterAll(QStringLiteral("TRAVA"), QStringLiteral("id"));
    // Another session holds each table: the statements that read it for the snapshots wait at the
    // same time on both servers, seen by the servers themselves.
    Connection lockers[2];
    for (int i = 0; i < 2; ++i) {
        lockers[i].open(sandbox::params(i == 0 ? sandbox::localHost() : sandbox::centralHost(), db.name()));
        lockers[i].exec(QStringLiteral("lock tables trava write"));
    }
    const auto waiting = [&](int i) {
        Connection observer;
        observer.open(sandbox::params(i == 0 ? sandbox::localHost() : sandbox::centralHost()));
        return observer
                   .query(QStringLiteral("select count(*) from information_schema.processlist where db = ") +
                          observer.quoteText(db.name()) +
                          QStringLiteral(" and info like '%trava%' and info not like '%processlist%'"))
                   .field(0, 0)
                   .bytes() == "1";
    };
    bool sawBoth = false;
    int polls = 0;
    rig.build(QStringLiteral("TRAVA"), ComparisonDirection::Both, [&] {
        if (!sawBoth && (waiting(0) && waiting(1)))
            sawBoth = true;
        if (sawBoth || ++polls > 100) {
            for (Connection& locker : lockers)
                locker.exec(QStringLiteral("unlock tables"));
        }
    });
    EXPECT_TRUE(sawBoth);
    EXPECT_EQ(snapshotKeys(Side::Central, QStringLiteral("TRAVA")), QStringList{"1"});
}

TEST_F(EngineTest, ATableWithoutAKeyIsNamed)
{
    db.execLocal(QStringLiteral("create table solta (id int, v int)"));
    db.execCentral(QStringLiteral("create table solta (id int, v int)"));
    filterAll(QStringLiteral("SOLTA"), QStringLiteral("id"));
    try {
        rig.build(QStringLiteral("SOLTA"));
        FAIL() << "a keyless table was snapshotted";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "A tabela SOLTA não tem chave primária no servidor local; não é possível compará-la");
    }
}
