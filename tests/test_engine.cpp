/*
 * Tests the engine that compares a table between a local and a central server: how snapshots are
 * built, how rows are compared and paired, and what reaches the grids. A snapshot is a temporary
 * table `tmp_div_<TABLE>` holding only the divergent rows inside the run's filter, keyed by the
 * local primary key, with `tmp_marcado` and `tmp_verificado` set to "N". Each test creates its
 * tables on both servers, registers a filter for the upper-cased table name, calls `rig.build` and
 * then `compare`. That order matters, because `compare` works on the snapshots the build left on
 * the servers. Many tests repeat every check for each entry of `Strategies`, and some for every
 * direction, so each rule must hold for all of them.
 */
#include "Comparison.h"
#include "EngineRig.h"
#include "DivergenceSession.h"
#include "FilterWhere.h"
#include "ReleaseNotes.h"
#include "Sandbox.h"
#include "ServerSide.h"
#include "Snapshots.h"
#include "WorkTables.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

class EngineTest : public testing::Test {
protected:
    // These forwarders let test bodies call the rig's filter, table-list and comparison helpers
    // without the `rig.` prefix; `progress` records the captions, maxima and position the engine
    // reports.
    void filterAll(const QString& tabela, const QString& column) { rig.filterAll(tabela, column); }
    void listTables(const QStringList& names) { rig.listTables(names); }
    ComparisonResult compare(const QString& tabela, ComparisonDirection direction, RecordingProgress& progress)
    {
        return rig.compare(tabela, direction, progress);
    }

    // The first column of every row of the side's snapshot, as the server holds it, in key order.
    QStringList snapshotKeys(Side side, const QString& tabela, const QString& column = QStringLiteral("id"))
    {
        // Both names are quoted, so keys that need quoting and long table names still work. The
        // server sorts by the column's own type, so numeric keys come back as 7, 700, 2999, not in
        // the text order the grid lists use.
        const ResultSet rows = servers[side].db.query(QStringLiteral("select %1 from %2 order by %1")
                                                          .arg(Connection::quoteName(column),
                                                               Connection::quoteName(snapshotName(tabela))));
        QStringList keys;
        for (int row = 0; row < rows.rowCount(); ++row)
            keys << QString::fromUtf8(rows.field(row, 0).copy().value_or("NULL"));
        return keys;
    }

    // `db` and `servers` bind to members of `rig`. Members are initialised in declaration order,
    // so `rig` must stay declared before these two references.
    EngineRig rig{QStringLiteral("eng")};
    sandbox::ScratchDatabase& db = rig.db;
    ServerPair& servers = rig.servers;
};

}  // namespace

// Checks only the SQL text the builders produce, without any server. The map `{k2: 5}` turns into
// `k2(5)` in the key, while the ORDER BY keeps the plain column names.
TEST(SnapshotText, StatementJoinsTheKeyInColumnOrder)
{
    // A key of several columns, in column order, with a TEXT prefix kept.
    EXPECT_EQ(createSnapshotSql(QStringLiteral("T"), {QStringLiteral("k1"), QStringLiteral("k2"), QStringLiteral("k3")},
                                QStringLiteral("1"), {{QStringLiteral("k2"), 5}}),
              QStringLiteral("create temporary table `tmp_div_T` (primary key(`k1`,`k2`(5),`k3`)) select `T`.*,\"N\" as "
                             "tmp_marcado, \"N\" as tmp_verificado from `T` where 1 order by `k1`,`k2`,`k3`"));
    // With no prefix lengths, the filter expression is copied verbatim into the WHERE clause and
    // the single key column orders the copy.
    EXPECT_EQ(createSnapshotSql(QStringLiteral("PRODUTO"), {QStringLiteral("produto_id")}, QStringLiteral("`preco` > \"10\"")),
              QStringLiteral("create temporary table `tmp_div_PRODUTO` (primary key(`produto_id`)) select "
                             "`PRODUTO`.*,\"N\" as tmp_marcado, \"N\" as tmp_verificado from `PRODUTO` where "
                             "`preco` > \"10\" order by `produto_id`"));
    // The expected text uses "if exists", so dropping a snapshot that was never built does not
    // raise an error.
    EXPECT_EQ(dropSnapshotSql(QStringLiteral("PRODUTO")), QStringLiteral("drop temporary table if exists `tmp_div_PRODUTO`"));
}

TEST_F(EngineTest, KeyColumnsFollowTheColumnOrderAndBothSnapshotsUseTheLocalKeyAndFilter)
{
    // The key is declared as (c, a) and TRES as (k3, k2, k1). The expected lists below follow the
    // columns' positions in the table, not the order in which the key was declared.
    db.execLocal(QStringLiteral("create table ordem (a int, b varchar(5), c int, primary key (c, a));\n"
                                "create table tres (k1 int, k2 int, k3 int, v int, primary key (k3, k2, k1));\n"
                                "insert into ordem values (1, 'x', 2), (3, 'y', 4), (5, null, 6)"));
    // The central table is keyed differently; its snapshot still takes the local key and filter.
    db.execCentral(QStringLiteral("create table ordem (a int, b varchar(5), c int, primary key (b, c));\n"
                                  "insert into ordem values (1, 'X', 2), (3, 'y', 4), (9, 'z', 6)"));
    // `a` is the first column and `c` the third, so the result is {a, c} even though the key names
    // `c` first.
    EXPECT_EQ(primaryKeyColumns(servers.local, QStringLiteral("ORDEM")), (QStringList{"a", "c"}));
    EXPECT_EQ(primaryKeyColumns(servers.local, QStringLiteral("TRES")), (QStringList{"k1", "k2", "k3"}));

    // Going by the comment below, this filter on `b` leaves out the local row whose `b` is NULL.
    filterAll(QStringLiteral("ORDEM"), QStringLiteral("b"));
    // Only divergent rows are copied: (3, 4) is equal on both sides, the NULL b is filtered out.
    const SnapshotRows rows = rig.build(QStringLiteral("ORDEM"));
    // Worked through by the local key (a, c): (1, 2) has 'x' locally and 'X' centrally, so it
    // differs on both sides. (3, 4) is equal and is not copied. (5, 6) has a NULL `b` and falls
    // outside the filter. The central-only (9, 6) is copied. That gives 1 local row and 2 central
    // rows.
    EXPECT_EQ(rows.local, 1u);
    EXPECT_EQ(rows.central, 2u);
    // In SHOW INDEX, field 4 is Column_name. The central snapshot must carry the local key {a, c},
    // although the central table is keyed on (b, c).
    for (Side side : {Side::Local, Side::Central}) {
        const ResultSet index = servers[side].db.query(QStringLiteral("show index from `tmp_div_ORDEM`"));
        QStringList key;
        for (int row = 0; row < index.rowCount(); ++row)
            key << QString::fromUtf8(*index.field(row, 4).copy());
        EXPECT_EQ(key, (QStringList{"a", "c"})) << (side == Side::Local ? "local" : "central");
        // A single distinct value "NN" proves that every copied row starts unmarked and unverified
        // on both servers.
        const ResultSet marks = servers[side].db.query(
            QStringLiteral("select distinct concat(tmp_marcado, tmp_verificado) from `tmp_div_ORDEM`"));
        ASSERT_EQ(marks.rowCount(), 1);
        EXPECT_EQ(marks.field(0, 0).bytes(), "NN");
    }
}

TEST_F(EngineTest, RunsRebuildTheirTablesAndLeaveEarlierSnapshotsAlone)
{
    // The same two rows go to both servers with `v` set to 1 locally and 2 centrally, so every row
    // of A and B diverges and lands in its snapshot.
    for (const QString& table : {QStringLiteral("a"), QStringLiteral("b")}) {
        const QString sql = QStringLiteral("create table %1 (id int primary key, v int);\n"
                                           "insert into %1 values (1, %2), (2, %2)").arg(table);
        db.execLocal(sql.arg(1));
        db.execCentral(sql.arg(2));
        // The filter and the table list use the upper-cased name, while the tables themselves were
        // created in lower case.
        filterAll(table.toUpper(), QStringLiteral("id"));
    }
    DivergenceSession session(servers);
    listTables({QStringLiteral("A"), QStringLiteral("B")});
    // The table list is opened before the snapshots are built. The empty argument to
    // `buildAllSnapshots` is passed as it stands.
    session.openTableList();
    session.buildAllSnapshots({});
    // After a build, the first listed table is the session's current one.
    EXPECT_EQ(session.currentTable(), QStringLiteral("A"));
    // Both local snapshots are marked by hand, so that the second run can show which snapshot was
    // rebuilt and which was left alone.
    servers.local.exec(QStringLiteral("update tmp_div_A set tmp_marcado = 'S'"));
    servers.local.exec(QStringLiteral("update tmp_div_B set tmp_marcado = 'S'"));

    // A second run over B alone: B's snapshot is new and unmarked, A's stays as the first run left it.
    listTables({QStringLiteral("B")});
    // The session reopens its list, which now holds only B, and rebuilds. Snapshots of tables
    // outside the list must not be touched.
    session.openTableList();
    session.buildAllSnapshots({});
    // `group_concat` joins the markers of every row. "N,N" means both rows were rebuilt unmarked,
    // and "S,S" means the hand-set marks survived.
    const auto marks = [&](const QString& snapshot) {
        return QString::fromUtf8(
            *servers.local.db.query(QStringLiteral("select group_concat(tmp_marcado) from ") + snapshot).field(0, 0).copy());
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
    // The central declarations differ on purpose: decimal(12,3), datetime(3) and an int `numtxt`
    // against the local varchar. The comparison must go by value, so case 7 (10.5 against 10.500)
    // and case 12 ('042' against 42) count as equal.
    db.execCentral(QStringLiteral(
        "create table casos (id int primary key, txt varchar(20), num decimal(12,3), dt datetime(3), flt double,"
        " ts timestamp null, numtxt int, lojas_leram varchar(10))"));
    // `equal` says whether the pair must disappear from both grids. When it is false, the id must
    // be listed on both sides.
    struct Case {
        int id;
        const char* rule;
        const char* local;    // the row's other columns on each side
        const char* central;
        bool equal;
    };
    // The base row is written into both tables. Centrally, '42' is stored into an int column,
    // which case 12 relies on.
    const char* base = "'a', 10.5, '2020-01-01 10:00:00', 0.1, '2020-01-01 12:00:00', '42', '*'";
    // Case 2 differs only in `lojas_leram` and must still be equal, because the marker column is
    // left out of the comparison. Case 5 shows that NULL and '' differ, while case 6 shows that
    // NULL equals NULL.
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
    // `%2` receives the rest of the row as raw SQL, so each case string must list the columns in
    // table order.
    for (const Case& c : cases) {
        db.execLocal(QStringLiteral("insert into casos values (%1, %2)").arg(c.id).arg(QLatin1String(c.local)));
        db.execCentral(QStringLiteral("insert into casos values (%1, %2)").arg(c.id).arg(QLatin1String(c.central)));
    }
    // A row on one side only stays on that side.
    db.execLocal(QStringLiteral("insert into casos values (20, %1)").arg(QLatin1String(base)));
    // Row 20 exists only locally and row 21 only centrally. Each must be listed on its own side
    // only.
    db.execCentral(QStringLiteral("insert into casos values (21, %1)").arg(QLatin1String(base)));
    // The same instant written under two time zones, and read by sessions in two zones.
    db.execCentral(QStringLiteral("set time_zone = '+03:00';\nupdate casos set ts = '2020-01-01 15:00:00'"));
    db.execLocal(QStringLiteral("set time_zone = '+00:00';\nupdate casos set ts = '2020-01-01 12:00:00'"));
    // The program's sessions read in -05:00 and +03:00, so the same instant prints as 07:00
    // locally and 15:00 centrally. No equal case may be listed, so the comparison has to go by
    // instant and not by the printed text.
    servers.local.db.exec(QStringLiteral("set time_zone = '-05:00'"));
    servers.central.db.exec(QStringLiteral("set time_zone = '+03:00'"));

    filterAll(QStringLiteral("CASOS"), QStringLiteral("id"));
    rig.build(QStringLiteral("CASOS"));
    RecordingProgress progress;
    const ComparisonResult result = compare(QStringLiteral("CASOS"), ComparisonDirection::LocalToCentral, progress);

    // The expected lists hold the one-sided row plus every unequal case on both sides. They are
    // sorted as text because the compared lists are sorted that way.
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
    EXPECT_EQ(sortedValues(result.local), expectedLocal);
    EXPECT_EQ(sortedValues(result.central), expectedCentral);
    // The servers' snapshots hold exactly what the grids get.
    QStringList serverLocal = snapshotKeys(Side::Local, QStringLiteral("CASOS"));
    // `snapshotKeys` returns numeric order from the server, so both lists are sorted again as text
    // before they are compared with the expected ones.
    QStringList serverCentral = snapshotKeys(Side::Central, QStringLiteral("CASOS"));
    serverLocal.sort();
    serverCentral.sort();
    EXPECT_EQ(serverLocal, expectedLocal);
    EXPECT_EQ(serverCentral, expectedCentral);
    // The rule's label goes into the failure message, so a broken case is named instead of showing
    // up only as an id.
    for (const Case& c : cases)
        EXPECT_EQ(!expectedLocal.contains(QString::number(c.id)), c.equal) << c.rule;
    // The sessions' own zones are back.
    EXPECT_EQ(servers.central.db.query(QStringLiteral("select @@session.time_zone")).field(0, 0).bytes(), "+03:00");
}

TEST_F(EngineTest, KeysMatchExactlyAndBadColumnsAreNamed)
{
    // Keys are matched by their exact text. Locally 'ab' and 'A' have no exact partner, and
    // neither do 'AB' and 'AB2' centrally, so all four are one-sided. 'x' pairs with equal `v` and
    // is dropped.
    db.execLocal(QStringLiteral("create table chave (codigo varchar(10) primary key, v int);\n"
                                "insert into chave values ('ab', 1), ('A', 2), ('x', 3);\n"
                                "create table falta (id int primary key, extra int, v int);\n"
                                "insert into falta values (1, 1, 1);\n"
                                "create table texto (id int primary key, v varchar(10));\n"
                                "insert into texto values (1, 'abc')"));
    // FALTA has an `extra` column only locally. TEXTO keeps `v` as text locally and as a number
    // centrally, so 'abc' cannot be compared with 0.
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
    // Both directions are walked, and the lists below are the ones-sided rows of each server.
    const ComparisonResult keys = compare(QStringLiteral("CHAVE"), ComparisonDirection::Both, progress);
    EXPECT_EQ(sortedValues(keys.local), (QStringList{"A", "ab"}));
    EXPECT_EQ(sortedValues(keys.central), (QStringList{"AB", "AB2"}));

    // Returns the text of the error that `build` throws for the table, or "no error" when the
    // build succeeds.
    const auto failure = [&](const QString& table, ComparisonDirection direction) {
        try {
            rig.build(table);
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
    // The message must quote the value, name the column and name the local server where 'abc'
    // sits.
    const QString notANumber = failure(QStringLiteral("TEXTO"), ComparisonDirection::LocalToCentral);
    EXPECT_TRUE(notANumber.contains(QStringLiteral("\"abc\""))) << notANumber.toStdString();
    EXPECT_TRUE(notANumber.contains(QStringLiteral("coluna v"))) << notANumber.toStdString();
    EXPECT_TRUE(notANumber.contains(QStringLiteral("servidor local"))) << notANumber.toStdString();
}

TEST_F(EngineTest, TextKeysPairByTheirBytesOnEveryKindAndStrategy)
{
    // The central table compares case, accents and trailing blanks away, the local one trailing
    // blanks: only the bytes tell 'ab' from 'AB', 'x' from 'X', 'é' from 'e' and 'y' from 'y '.
    const QString table = QStringLiteral("create table parecida (k varchar(10) collate %1 primary key, v int);\n"
                                         "insert into parecida values %2");
    // The local collation is binary, so 'x' and 'X' are separate keys. Centrally, case, accents
    // and trailing blanks are ignored.
    db.execLocal(table.arg(QStringLiteral("utf8mb4_bin"), QStringLiteral("('ab', 1), ('x', 1), ('X', 1), ('y', 1), ('é', 1)")));
    // Only 'x' has a byte-identical partner with equal `v`. Every other key is listed alone, even
    // where a collation would call it equal to a key on the other side.
    db.execCentral(table.arg(QStringLiteral("utf8mb4_general_ci"), QStringLiteral("('AB', 1), ('x', 1), ('y ', 1), ('e', 1)")));
    filterAll(QStringLiteral("PARECIDA"), QStringLiteral("k"));
    // Forced on the open sessions, which hold the run's work tables.
    const std::pair<const char*, ServerFeatures> kinds[] = {
        {"the server's own (MariaDB: NO PAD collations)", servers.local.db.features()},
        {"MySQL 5.7 (no NO PAD collation)", ServerFeatures::mySql57()}};
    // Each feature set is forced on both open sessions before the builds, so the same data is run
    // under both kinds of server.
    for (const auto& [kind, features] : kinds) {
        for (Side side : {Side::Local, Side::Central})
            servers[side].db.forceFeatures(features);
        for (const auto& [strategyName, strategy] : Strategies) {
            SCOPED_TRACE(std::string(kind) + ", " + strategyName);
            rig.strategy = strategy;
            // The snapshot is rebuilt for each strategy, because a comparison reduces it to the
            // rows it lists.
            rig.build(QStringLiteral("PARECIDA"));
            RecordingProgress progress;
            const ComparisonResult result = compare(QStringLiteral("PARECIDA"), ComparisonDirection::Both, progress);
            EXPECT_EQ(sortedValues(result.local), (QStringList{"X", "ab", "y", "é"}));
            EXPECT_EQ(sortedValues(result.central), (QStringList{"AB", "e", "y "}));
        }
    }
}

TEST_F(EngineTest, EveryWorkTableHasAPrimaryKey)
{
    // A server with sql_require_primary_key (MySQL 8) refuses any table without one, temporary
    // ones too. MariaDB has no such setting for a session: each work table is looked at instead.
    const QString table = QStringLiteral("create table par (id int primary key, v int);\n"
                                         "insert into par values (1, %1)");
    db.execLocal(table.arg(1));
    db.execCentral(table.arg(2));
    // Each kind of work table is created here: the table list, the filters, both snapshots through
    // `build`, and the two history tables. Every one of them must then show a PRIMARY key.
    writeTableList(servers.local.db, {QStringLiteral("PAR")});
    createFiltersTable(servers.local.db);
    filterAll(QStringLiteral("PAR"), QStringLiteral("id"));
    rig.build(QStringLiteral("PAR"));
    ChangeHistoryQueries::createHeaderTable(servers.local);
    ChangeHistoryQueries::createDetailTable(servers.local);
    const std::pair<Side, const char*> workTables[] = {
        {Side::Local, "tmp_tabelas"},          {Side::Local, "tmp_filtros"},          {Side::Local, "tmp_div_PAR"},
        {Side::Central, "tmp_div_PAR"},        {Side::Local, "tblDivergenciaHeader"}, {Side::Local, "tblDivergenciaDetail"}};
    // An empty result from SHOW KEYS with key_name = 'PRIMARY' would mean the table has no primary
    // key.
    for (const auto& [side, name] : workTables) {
        const ResultSet key =
            servers[side].db.query(QStringLiteral("show keys from %1 where key_name = 'PRIMARY'").arg(QLatin1String(name)));
        EXPECT_FALSE(key.isEmpty()) << name;
    }
}

TEST_F(EngineTest, DirectionsGiveTheSameListsWithTheirOwnCaptions)
{
    // `seq_1_to_50` is the server's sequence table. Locally the ids run from 1 to 50 with marker
    // '*', centrally from 3 to 52 with 'C', and `v` is 0 at ids 10 and 20 centrally.
    db.execLocal(QStringLiteral("create table prod (id int primary key, v int, lojas_leram varchar(5));\n"
                                "insert into prod select seq, seq, '*' from seq_1_to_50"));
    // The markers differ on every row but do not count. What remains is 1 and 2 local-only, 51 and
    // 52 central-only, and 10 and 20 differing on both sides, so 4 rows per grid.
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
    // One caption and one maximum per side walked. Both is expected to walk Local -> Central
    // first, and each maximum is the 4 rows involved.
    const Expected directions[] = {
        {ComparisonDirection::LocalToCentral, {toCentral}, {4}},
        {ComparisonDirection::CentralToLocal, {toLocal}, {4}},
        {ComparisonDirection::Both, {toCentral, toLocal}, {4, 4}},
    };
    for (const Expected& e : directions) {
        // Rebuilt for each direction, so every direction starts from the same 4 local rows.
        EXPECT_EQ(rig.build(QStringLiteral("PROD")).local, 4u);
        RecordingProgress progress;
        const ComparisonResult result = compare(QStringLiteral("PROD"), e.direction, progress);
        // The lists are sorted as text, which is why "10" comes before "2".
        EXPECT_EQ(sortedValues(result.local), (QStringList{"1", "10", "2", "20"}));
        EXPECT_EQ(sortedValues(result.central), (QStringList{"10", "20", "51", "52"}));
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
    // The central table holds `-seq` for 6000 rows, so all 3000 shared keys differ and 3001–6000
    // are central-only. The snapshots take 3000 and 6000 rows.
    db.execCentral(QStringLiteral("create table grande (k1 int, k2 varchar(8), v int, primary key (k1, k2));\n"
                                  "insert into grande select seq, concat('k', seq % 7), -seq from seq_1_to_6000"));
    filterAll(QStringLiteral("GRANDE"), QStringLiteral("k1"));
    const SnapshotRows built = rig.build(QStringLiteral("GRANDE"));
    EXPECT_EQ(built.local, 3000u);
    EXPECT_EQ(built.central, 6000u);
    // Only the central snapshot is changed, not the table. Keys 1–3000 other than 7, 700 and 2999
    // become equal to the local copy.
    servers.central.exec(QStringLiteral("update tmp_div_GRANDE set v = k1 where k1 <= 3000 and k1 not in (7, 700, 2999)"));
    RecordingProgress progress;
    const ComparisonResult result = compare(QStringLiteral("GRANDE"), ComparisonDirection::LocalToCentral, progress);
    // 3000 shared keys minus the 3 left unequal gives 2997 equal pairs, which the comparison
    // removes.
    EXPECT_EQ(result.equalPairs, 2997u);
    EXPECT_EQ(sortedValues(result.local), (QStringList{"2999", "7", "700"}));
    // 3000 central-only rows plus the 3 still-differing pairs give 3003.
    EXPECT_EQ(result.central.rowCount(), 3003);
    // The local snapshot now holds exactly the three divergent keys, in the server's numeric
    // order.
    EXPECT_EQ(snapshotKeys(Side::Local, QStringLiteral("GRANDE"), QStringLiteral("k1")), (QStringList{"7", "700", "2999"}));
    EXPECT_EQ(snapshotKeys(Side::Central, QStringLiteral("GRANDE"), QStringLiteral("k1")).size(), 3003);
    // The rebuilt local snapshot keeps its key, so marks still find their rows.
    const ResultSet index = servers.local.db.query(QStringLiteral("show index from `tmp_div_GRANDE`"));
    // Two index rows means both key columns, (k1, k2), are still in the rebuilt snapshot's primary
    // key.
    EXPECT_EQ(index.rowCount(), 2);
    // 700 % 7 is 0, so the row's k2 is 'k0'. The update must hit exactly one row by the full key.
    EXPECT_EQ(servers.local.db.exec(QStringLiteral("update tmp_div_GRANDE set tmp_marcado = 'S' where k1 = 700 and k2 = 'k0'")), 1u);
}

TEST_F(EngineTest, ASnapshotOfMostlyDivergentRowsHoldsNoEqualRowAndNothingOutsideTheFilter)
{
    // 40 rows a side under a two-column key; 4 equal pairs (one of them outside the filter), the
    // rest differ; rows with k1 <= 5 are outside the filter on both servers.
    db.execLocal(QStringLiteral("create table maioria (k1 int, k2 varchar(8), v int, primary key (k1, k2));\n"
                                "insert into maioria select seq, concat('k', seq % 3), seq from seq_1_to_40"));
    // Keys 2, 9, 20 and 40 are equal on both sides and the rest are negated. With `seq % 3` as k2,
    // each k1 still appears once.
    db.execCentral(QStringLiteral("create table maioria (k1 int, k2 varchar(8), v int, primary key (k1, k2));\n"
                                  "insert into maioria select seq, concat('k', seq % 3), "
                                  "if(seq in (2, 9, 20, 40), seq, -seq) from seq_1_to_40"));
    // With k1 > 5, rows 6 to 40 remain, which is 35 rows. Removing the equal 9, 20 and 40 leaves
    // 32 rows per side. Row 2 is equal but already outside the filter.
    rig.addFilter(QStringLiteral("MAIORIA"), QStringLiteral("k1"), QStringLiteral("Maior (>)"), QStringLiteral("5"));
    // Built in numeric order, 6 to 39 without 9 and 20, to match `snapshotKeys`' server-side
    // ordering.
    QStringList divergent;
    for (int k1 = 6; k1 <= 39; ++k1)
        if (k1 != 9 && k1 != 20)
            divergent << QString::number(k1);
    for (const auto& [strategyName, strategy] : Strategies) {
        SCOPED_TRACE(strategyName);
        rig.strategy = strategy;
        const SnapshotRows built = rig.build(QStringLiteral("MAIORIA"));
        EXPECT_EQ(built.local, 32u);
        EXPECT_EQ(built.central, 32u);
        for (Side side : {Side::Local, Side::Central})
            EXPECT_EQ(snapshotKeys(side, QStringLiteral("MAIORIA"), QStringLiteral("k1")), divergent);
    }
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
    // Each locker is a separate connection holding a write lock on `trava`. The program's reads on
    // that server must wait until the lock is released.
    for (int i = 0; i < 2; ++i) {
        lockers[i].open(sandbox::params(i == 0 ? sandbox::localHost() : sandbox::centralHost(), db.name()));
        lockers[i].exec(QStringLiteral("lock tables trava write"));
    }
    // A fresh connection counts the statements in the test database whose text mentions `trava`,
    // leaving out its own processlist query. A count of exactly 1 means the snapshot read is
    // pending there.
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
    // Each callback checks both servers. Seeing both waiting at once shows the two snapshot reads
    // were issued together, not one after the other.
    rig.build(QStringLiteral("TRAVA"), [&] {
        if (!sawBoth && (waiting(0) && waiting(1)))
            sawBoth = true;
        // The locks are released once both reads were seen, or after 100 calls regardless, so a
        // failing run still finishes and then reports `sawBoth` as false.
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
    // Neither table has a key, so the engine must stop with a message that names the table and the
    // local server instead of building a snapshot.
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

namespace {

// One schema the comparison must get right: both servers' table and rows, the program's sessions
// on each server, the run's filter, and what the grids must list (their first column) in every
// direction, or the error that must stop the run.
struct SchemaCase {
    // The label shown in the failure trace for this case.
    const char* fault;
    const char* localTable;  // column definitions of the table on each server
    const char* centralTable;
    // The statements may be several, separated by ";\n". "%1" is replaced by the backquoted table
    // name.
    const char* localRows;   // statements filling it, "%1" standing for the table
    const char* centralRows;
    // The first column of each grid's rows, as the grids render them, sorted as text.
    QStringList localList;
    QStringList centralList;
    // When set, every strategy and direction must throw an error containing this text. When null,
    // the lists must match.
    const char* error = nullptr;  // the text the error must hold instead of lists
    // Run on the program's sessions after their zone and mode are restored, so a case can set a
    // time zone or SQL mode that only the engine sees.
    const char* localSession = "";  // run on the program's own connections first
    const char* centralSession = "";
    // By default the filter takes every non-null id, written in the same labels the filter editor
    // offers.
    const char* filterColumn = "id";
    const char* comparison = "Não é nulo";
    const char* filterValue = "x";
    const char* table = "casos";
};

// Exactly 64 characters, the longest table name these servers accept. The test asserts the length
// before using it.
const QString LongName = QStringLiteral("produto_com_um_nome_muito_longo_que_ocupa_os_sessenta_e_quatro_c");

// The keys first..last as the grids list them (sorted as text).
QStringList numberKeys(int first, int last)
{
    // Sorted as text, so `numberKeys(1, 300)` puts "10" before "2", the same order `gridKeys`
    // gives the grids' keys.
    QStringList keys;
    for (int key = first; key <= last; ++key)
        keys << QString::number(key);
    keys.sort();
    return keys;
}

// Appends to the session's mode rather than replacing it, so the mode's other settings stay in
// force.
const char* const EmptyIsNull = "set sql_mode = concat(@@sql_mode, ',EMPTY_STRING_IS_NULL')";

// Each entry is one schema or session setting that could pair or compare rows wrongly. For
// example, "NULLs in swapped places" has (null, '5', 5) locally and (5, null, 5) centrally, which
// must count as different. For the zero-dates case, rows are written with an empty mode, and the
// program's sessions then run under STRICT_TRANS_TABLES,NO_ZERO_DATE. There, 1 is equal, 2 and 3
// differ, 4 is local-only and 5 is central-only.
const SchemaCase SchemaCases[] = {
    {"FLOAT by its stored value, not its six printed digits", "id int primary key, v float",
     "id int primary key, v float", "insert into %1 values (1, 1234567), (2, 0.1), (3, 16777216)",
     "insert into %1 values (1, 1234568), (2, 0.1), (3, 16777216)", {"1"}, {"1"}},
    {"FLOAT against DOUBLE at single precision", "id int primary key, v float", "id int primary key, v double",
     "insert into %1 values (1, 0.1), (2, 1234567), (3, 1234567), (4, 3.4e38)",
     "insert into %1 values (1, 0.1), (2, 1234567), (3, 1234568), (4, 3.4e38)", {"3"}, {"3"}},
    {"two rows whose old digest bytes were the same", "id int primary key, a blob, b blob",
     "id int primary key, a blob, b blob", "insert into %1 values (1, concat(repeat('x', 316), x'3c01000001'), null)",
     "insert into %1 values (1, repeat('x', 316), 'A')", {"1"}, {"1"}},
    {"BIT of two widths by number", "id int primary key, b bit(8)", "id int primary key, b bit(16)",
     "insert into %1 values (1, 5), (2, 5), (3, 0)", "insert into %1 values (1, 5), (2, 6), (3, 0)", {"2"}, {"2"}},
    {"BIT against TINYINT by number", "id int primary key, b bit(8)", "id int primary key, b tinyint",
     "insert into %1 values (1, 5), (2, 0), (3, 255)", "insert into %1 values (1, 5), (2, 0), (3, -1)", {"3"}, {"3"}},
    {"a value that is no number, named readably", "id varchar(5) primary key, v varchar(10)",
     "id varchar(5) primary key, v int", "insert into %1 values (concat('k', x'01'), concat('a', x'00'))",
     "insert into %1 values (concat('k', x'01'), 0)", {}, {},
     "O valor \"0x6100\" da coluna v da tabela CASOS no servidor local (id = 0x6B01) não pode ser comparado"},
    {"the marker column in capitals", "id int primary key, v int, LOJAS_LERAM varchar(5)",
     "id int primary key, v int, Lojas_Leram varchar(5)", "insert into %1 values (1, 1, 'C'), (2, 1, 'C')",
     "insert into %1 values (1, 1, '*'), (2, 2, '*')", {"2"}, {"2"}},
    {"a column on the central server only", "id int primary key, v int", "id int primary key, v int, extra int",
     "insert into %1 values (1, 1)", "insert into %1 values (1, 1, 1)", {}, {},
     "A coluna extra da tabela CASOS não existe no servidor local"},
    {"SET members defined in another order", "id int primary key, s set('x','y','z')",
     "id int primary key, s set('z','y','x')", "insert into %1 values (1, 'x,z'), (2, 'x'), (3, '')",
     "insert into %1 values (1, 'z,x'), (2, 'x,y'), (3, '')", {"2"}, {"2"}},
    {"TIMESTAMP keys in two zones", "k timestamp primary key, v int", "k timestamp primary key, v int",
     "set time_zone = '+00:00';\ninsert into %1 values ('2020-01-01 12:00:00', 1), ('2020-01-01 13:00:00', 1),"
     " ('2020-01-01 14:00:00', 1)",
     "set time_zone = '+00:00';\ninsert into %1 values ('2020-01-01 12:00:00', 1), ('2020-01-01 13:00:00', 2)",
     {"2020-01-01 08:00:00", "2020-01-01 09:00:00"}, {"2020-01-01 16:00:00"}, nullptr, "set time_zone = '-05:00'",
     "set time_zone = '+03:00'", "k"},
    {"a TIMESTAMP filter means the session's zone", "id int primary key, ts timestamp null, v int",
     "id int primary key, ts timestamp null, v int",
     "set time_zone = '+00:00';\ninsert into %1 values (1, '2020-01-01 07:30:00', 1), (2, '2020-01-01 06:30:00', 1)",
     "set time_zone = '+00:00';\ninsert into %1 values (1, '2020-01-01 07:30:00', 2), (2, '2020-01-01 06:30:00', 2)",
     {"1"}, {"1"}, nullptr, "set time_zone = '+03:00'", "set time_zone = '+03:00'", "ts", "Maior (>)",
     "2020/01/01 10:00:00"},
    {"FLOAT keys", "k float primary key, v int", "k float primary key, v int",
     "insert into %1 values (1.1, 1), (1234567, 1), (0.1, 1)", "insert into %1 values (1.1, 2), (1234567, 1)",
     {"0.1", "1.1"}, {"1.1"}, nullptr, "", "", "k"},
    {"DOUBLE keys", "k double primary key, v int", "k double primary key, v int",
     "insert into %1 values (1.1, 1), (0.1e0 + 0.2e0, 1)", "insert into %1 values (1.1, 2), (0.1e0 + 0.2e0, 2)",
     {"0.30000000000000004", "1.1"}, {"0.30000000000000004", "1.1"}, nullptr, "", "", "k"},
    {"BIT keys", "k bit(8) primary key, v int", "k bit(8) primary key, v int",
     "insert into %1 values (5, 1), (6, 1)", "insert into %1 values (5, 2), (6, 1)", {"5"}, {"5"}, nullptr, "", "", "k"},
    {"a key on a TEXT prefix", "k text, v int, primary key (k(5))", "k text, v int, primary key (k(5))",
     "insert into %1 values ('abcdefgh', 1), ('zz', 1)", "insert into %1 values ('abcdefgh', 2), ('zz', 1)",
     {"abcdefgh"}, {"abcdefgh"}, nullptr, "", "", "k"},
    {"the central table keyed otherwise, with two rows for one local key", "a int primary key, b varchar(5), v int",
     "a int, b varchar(5), v int, primary key (a, b)", "insert into %1 values (1, 'x', 1)",
     "insert into %1 values (1, 'x', 1), (1, 'y', 1)", {}, {},
     "A tabela CASOS no servidor central tem mais de um registro com a mesma chave primária do servidor local (a)",
     "", "", "a"},
    {"the central table without a key, a local key column NULL", "a int primary key, b varchar(5)",
     "a int null, b varchar(5)", "insert into %1 values (1, 'x')", "insert into %1 values (1, 'x'), (null, 'z')", {},
     {}, "A tabela CASOS no servidor central tem um registro com a coluna a da chave nula", "", "", "b"},
    {"a filter value with a backslash, the central server without backslash escapes",
     "id int primary key, t varchar(10), v int", "id int primary key, t varchar(10), v int",
     "insert into %1 values (1, 'a\\\\b', 1), (2, 'ab', 1), (3, 'a\\\\\\\\b', 1)",
     "insert into %1 values (1, 'a\\\\b', 2), (2, 'ab', 2), (3, 'a\\\\\\\\b', 2)", {"1"}, {"1"}, nullptr, "",
     "set sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", "t", "Igual (=)", "a\\b"},
    {"a filter value with a double quote, the central server without backslash escapes",
     "id int primary key, t varchar(10), v int", "id int primary key, t varchar(10), v int",
     "insert into %1 values (1, 'a\"b', 1), (2, 'ab', 1)", "insert into %1 values (1, 'a\"b', 2), (2, 'ab', 2)",
     {"1"}, {"1"}, nullptr, "", "set sql_mode = concat(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", "t", "Igual (=)",
     "a\"b"},
    {"LIKE wildcards typed by the technician are literal", "id int primary key, t varchar(10), v int",
     "id int primary key, t varchar(10), v int", "insert into %1 values (1, 'a_1', 1), (2, 'ab1', 1), (3, 'a!_', 1)",
     "insert into %1 values (1, 'a_1', 2), (2, 'ab1', 2), (3, 'a!_', 2)", {"1"}, {"1"}, nullptr, "", "", "t",
     "Iniciando Com", "a_"},
    {"the escape character typed by the technician is literal", "id int primary key, t varchar(10), v int",
     "id int primary key, t varchar(10), v int", "insert into %1 values (1, 'a_1', 1), (2, 'ab1', 1), (3, 'xa!_', 1)",
     "insert into %1 values (1, 'a_1', 2), (2, 'ab1', 2), (3, 'xa!_', 2)", {"3"}, {"3"}, nullptr, "", "", "t",
     "Que Contenha", "a!_"},
    {"text in another character set is another text", "id int primary key, t varchar(10) character set latin1",
     "id int primary key, t varchar(10) character set utf8mb4",
     "insert into %1 values (1, convert(x'C3A9' using latin1)), (2, 'é'), (3, 'abc')",
     "insert into %1 values (1, 'é'), (2, 'é'), (3, 'abc')", {"1"}, {"1"}},
    {"a key in another character set", "k varchar(10) character set latin1 primary key, v int",
     "k varchar(10) character set utf8mb4 primary key, v int",
     "insert into %1 values (convert(x'C3A9' using latin1), 1), ('é', 1)", "insert into %1 values ('é', 1)",
     {"Ã©"}, {}, nullptr, "", "", "k"},
    {"rows longer than the server's packet limit", "id int primary key, x longblob, y longblob",
     "id int primary key, x longblob, y longblob",
     "insert into %1 values (1, repeat('a', 9000000), repeat('b', 9000000)), (2, repeat('a', 9000000), "
     "repeat('b', 9000000)), (3, 'p', 'q')",
     "insert into %1 values (1, repeat('a', 9000000), concat(repeat('b', 8999999), 'c')), (2, repeat('a', 9000000), "
     "repeat('b', 9000000)), (3, 'p', 'q')",
     {"1"}, {"1"}},
    {"a key '' under EMPTY_STRING_IS_NULL on both servers", "k varchar(5) primary key, v int",
     "k varchar(5) primary key, v int", "insert into %1 values ('', 1), ('a', 1)",
     "insert into %1 values ('', 2), ('a', 1)", {""}, {""}, nullptr, EmptyIsNull, EmptyIsNull, "k"},
    {"a key '' on the central server only, under EMPTY_STRING_IS_NULL there", "k varchar(5) primary key, v int",
     "k varchar(5) primary key, v int", "insert into %1 values ('a', 1)", "insert into %1 values ('', 1), ('a', 1)",
     {}, {""}, nullptr, "", EmptyIsNull, "k"},
    {"INVISIBLE columns are compared", "id int primary key, v int, h int invisible",
     "id int primary key, v int, h int invisible", "insert into %1 (id, v, h) values (1, 1, 1), (2, 1, 1)",
     "insert into %1 (id, v, h) values (1, 1, 2), (2, 1, 1)", {"1"}, {"1"}},
    {"an INVISIBLE column on the local server only", "id int primary key, v int, h int invisible",
     "id int primary key, v int", "insert into %1 (id, v, h) values (1, 1, 1)", "insert into %1 values (1, 1)", {},
     {}, "A coluna h da tabela CASOS não existe no servidor central"},
    {"PAD_CHAR_TO_FULL_LENGTH on one server", "id int primary key, c char(5)", "id int primary key, c char(5)",
     "insert into %1 values (1, 'ab'), (2, 'x')", "insert into %1 values (1, 'ab'), (2, 'y')", {"2"}, {"2"},
     nullptr, "", "set sql_mode = concat(@@sql_mode, ',PAD_CHAR_TO_FULL_LENGTH')"},
    {"two keys that the central collation takes for one", "k varchar(10) collate utf8mb4_bin primary key, v int",
     "k varchar(10) collate utf8mb4_general_ci, v int, primary key (v)", "insert into %1 values ('ab', 1), ('AB', 2)",
     "insert into %1 values ('ab', 1), ('AB', 3)", {"AB"}, {"AB"}, nullptr, "", "", "k"},
    {"keys apart by a trailing blank against a PAD SPACE collation",
     "k varchar(10) collate utf8mb4_nopad_bin primary key, v int",
     "k varchar(10) collate utf8mb4_general_ci, v int, primary key (v)", "insert into %1 values ('a', 1), ('a ', 2)",
     "insert into %1 values ('a', 1), ('a ', 3)", {"a "}, {"a "}, nullptr, "", "", "k"},
    {"NULLs in swapped places", "id int primary key, a int, b varchar(5), c int",
     "id int primary key, a int, b varchar(5), c int",
     "insert into %1 values (1, null, '5', 5), (2, 5, null, 5), (3, null, null, 5)",
     "insert into %1 values (1, 5, null, 5), (2, 5, '5', null), (3, null, null, 5)", {"1", "2"}, {"1", "2"}},
    // Numbers and dates need no length of their own: only which values are NULL tells these apart.
    {"a NULL swapped between two number or date columns", "id int primary key, a int, b int, c datetime, d date",
     "id int primary key, a int, b int, c datetime, d date",
     "insert into %1 values (1, null, 5, null, null), (2, 5, 5, null, '2020-01-01'), (3, null, null, null, null),"
     " (4, null, 5, '2020-01-01', '2020-01-01')",
     "insert into %1 values (1, 5, null, null, null), (2, 5, 5, '2020-01-01', null), (3, null, null, null, null),"
     " (4, null, 5, '2020-01-01', '2020-01-01')",
     {"1", "2"}, {"1", "2"}},
    {"a NULL swapped between two number columns, each nullable on one server only",
     "id int primary key, a int null, b int not null", "id int primary key, a int not null, b int null",
     "insert into %1 values (1, null, 5), (2, 5, 5)", "insert into %1 values (1, 5, null), (2, 5, 5)", {"1"}, {"1"}},
    // The zero dates must reach the snapshots as they are, though the session's mode refuses them.
    {"zero dates under STRICT_TRANS_TABLES,NO_ZERO_DATE", "id int primary key, d date, t datetime, v int",
     "id int primary key, d date, t datetime, v int",
     "set sql_mode = '';\ninsert into %1 values (1, '0000-00-00', '0000-00-00 00:00:00', 1),"
     " (2, '0000-00-00', '2020-01-01 10:00:00', 1), (3, '2020-01-01', '0000-00-00 00:00:00', 1),"
     " (4, '0000-00-00', '0000-00-00 00:00:00', 1)",
     "set sql_mode = '';\ninsert into %1 values (1, '0000-00-00', '0000-00-00 00:00:00', 1),"
     " (2, '2020-01-01', '2020-01-01 10:00:00', 1), (3, '2020-01-01', '0000-00-00 00:00:00', 2),"
     " (5, '0000-00-00', '0000-00-00 00:00:00', 1)",
     {"2", "3", "4"}, {"2", "3", "5"}, nullptr, "set sql_mode = 'STRICT_TRANS_TABLES,NO_ZERO_DATE'",
     "set sql_mode = 'STRICT_TRANS_TABLES,NO_ZERO_DATE'"},
    {"a table empty on the local server", "id int primary key, v int", "id int primary key, v int", "do 0",
     "insert into %1 select seq, 1 from seq_1_to_300", {}, numberKeys(1, 300)},
    {"a table tiny on the local server and large on the central", "id int primary key, v int",
     "id int primary key, v int", "insert into %1 values (1, 1), (2, 1), (3, 1)",
     "insert into %1 select seq, 1 from seq_1_to_3000;\nanalyze table %1", {}, numberKeys(4, 3000)},
    {"a TIMESTAMP filter inside the repeated autumn hour takes one instant", "id int primary key, ts timestamp null, v int",
     "id int primary key, ts timestamp null, v int",
     "set time_zone = '+00:00';\ninsert into %1 values (1, '2023-11-05 05:30:00', 1), (2, '2023-11-05 06:30:00', 1)",
     "set time_zone = '+00:00';\ninsert into %1 values (1, '2023-11-05 05:30:00', 2), (2, '2023-11-05 06:30:00', 2)",
     {"1"}, {"1"}, nullptr, "set time_zone = 'America/New_York'", "set time_zone = 'America/New_York'", "ts",
     "Igual (=)", "2023/11/05 01:30:00"},
    {"a partitioned table", "id int primary key, v int", "id int primary key, v int",
     "alter table %1 partition by hash(id) partitions 4;\ninsert into %1 values (1, 1), (2, 1), (3, 1)",
     "alter table %1 partition by key(id) partitions 3;\ninsert into %1 values (1, 1), (2, 2), (4, 1)", {"2", "3"},
     {"2", "4"}},
    {"a view on the central server", "id int primary key, v int", "id int primary key, v int",
     "insert into %1 values (1, 1), (2, 1)",
     "rename table %1 to vista_dados;\ncreate view %1 as select * from vista_dados;\n"
     "insert into vista_dados values (1, 1), (2, 2)",
     {"2"}, {"2"}, nullptr, "", "", "id", "Não é nulo", "x", "vista"},
    {"most rows differ: a two-column key, one equal row, the filter leaving rows out",
     "b varchar(5), a int, v int, primary key (a, b)", "b varchar(5), a int, v int, primary key (a, b)",
     "insert into %1 select concat('b', seq), seq % 4, seq from seq_1_to_12",
     "insert into %1 select concat('b', seq), seq % 4, if(seq in (3, 8), seq, -seq) from seq_1_to_12",
     {"b1", "b10", "b11", "b2", "b5", "b6", "b7", "b9"}, {"b1", "b10", "b11", "b2", "b5", "b6", "b7", "b9"}, nullptr,
     "", "", "a", "Maior (>)", "0"},
    {"a table name of 64 characters", "id int primary key, v int", "id int primary key, v int",
     "insert into %1 values (1, 1), (2, 1)", "insert into %1 values (1, 2), (2, 1)", {"1"}, {"1"}, nullptr, "", "",
     "id", "Não é nulo", "x", "produto_com_um_nome_muito_longo_que_ocupa_os_sessenta_e_quatro_c"},
};

// Renders each key through `fieldText` with the result's own field description, so keys read as
// the grids show them. For example, a TIMESTAMP prints in the session's zone.
QStringList gridKeys(const ResultSet& rows)
{
    QStringList keys;
    for (int row = 0; row < rows.rowCount(); ++row)
        keys << fieldText(rows.fields()[0], rows.field(row, 0));
    keys.sort();
    return keys;
}

}  // namespace

TEST_F(EngineTest, EverySchemaCaseListsTheSameRowsInEveryDirection)
{
    // The snapshot and filter for the long-name case must work at the length limit, so the name is
    // checked to be exactly 64 characters.
    ASSERT_EQ(LongName.size(), 64);
    // Each case starts from the sessions as the program opened them (another suite may change the
    // servers' global settings meanwhile).
    const QString reset = QStringLiteral("set time_zone = @own_zone, sql_mode = @own_mode");
    // Each program session's zone and mode are saved into user variables once. `reset` then
    // restores them before and after every case.
    for (Side side : {Side::Local, Side::Central})
        servers[side].db.exec(QStringLiteral("set @own_zone = @@session.time_zone, @own_mode = @@session.sql_mode"));
    for (const SchemaCase& c : SchemaCases) {
        SCOPED_TRACE(c.fault);
        const QString table = QString::fromUtf8(c.table);
        const QString tabela = table.toUpper();
        // Most cases reuse the table `casos`, so the previous case's table is dropped first. The
        // view case and the long-name case use their own names.
        db.execLocal(QStringLiteral("drop table if exists `%1`;\ncreate table `%1` (%2)").arg(table, QString::fromUtf8(c.localTable)));
        db.execCentral(QStringLiteral("drop table if exists `%1`;\ncreate table `%1` (%2)").arg(table, QString::fromUtf8(c.centralTable)));
        // The rows are written through the sandbox connections, not the program's sessions, so a
        // case's session statements do not affect how its rows are stored.
        db.execLocal(QString::fromUtf8(c.localRows).arg(QStringLiteral("`%1`").arg(table)));
        db.execCentral(QString::fromUtf8(c.centralRows).arg(QStringLiteral("`%1`").arg(table)));
        // The filters for CASOS would otherwise pile up across cases. Only this case's filter may
        // stand.
        servers.local.exec(QStringLiteral("delete from tmp_filtros"));
        // For the LIKE case, "Iniciando Com" with "a_" must match only 'a_1', because the
        // underscore is literal and so 'ab1' is left out. With "Que Contenha" and "a!_", only
        // 'xa!_' matches.
        rig.addFilter(tabela, QString::fromUtf8(c.filterColumn), QString::fromUtf8(c.comparison),
                      QString::fromUtf8(c.filterValue));
        // The previous case's zone or mode is cleared before this case's own session statements
        // run.
        for (Side side : {Side::Local, Side::Central})
            servers[side].db.exec(reset);
        // In the autumn case both sessions use America/New_York, where 01:30 on 2023-11-05 occurs
        // twice, at 05:30 and 06:30 UTC. The equality filter must take one instant, and only row
        // 1, at 05:30 UTC, is listed.
        if (*c.localSession)
            servers.local.db.exec(QString::fromUtf8(c.localSession));
        if (*c.centralSession)
            servers.central.db.exec(QString::fromUtf8(c.centralSession));

        // Every case is built and compared again for each strategy and each direction, since a
        // comparison reduces the snapshot.
        for (const auto& [strategyName, strategy] : Strategies) {
            for (ComparisonDirection direction :
                 {ComparisonDirection::LocalToCentral, ComparisonDirection::CentralToLocal, ComparisonDirection::Both}) {
                SCOPED_TRACE(strategyName);
                SCOPED_TRACE(static_cast<int>(direction));
                rig.strategy = strategy;
                try {
                    rig.build(tabela);
                    RecordingProgress progress;
                    const ComparisonResult result = compare(tabela, direction, progress);
                    // Reaching this line when the case expects an error fails the test.
                    EXPECT_EQ(c.error, nullptr) << "no error";
                    // In the TIMESTAMP-keys case the rows are stored at 12:00, 13:00 and 14:00
                    // UTC. 12:00 is equal, and the local session in -05:00 lists 13:00 and 14:00
                    // as 08:00 and 09:00.
                    EXPECT_EQ(gridKeys(result.local), c.localList);
                    // In the same case, the central session in +03:00 lists the differing 13:00
                    // UTC row as 16:00. The 14:00 row exists only locally.
                    EXPECT_EQ(gridKeys(result.central), c.centralList);
                    // Every row shown is described: the key-ordered reads lined up in every schema.
                    EXPECT_EQ(result.differences.rowCount(Side::Local), result.local.rowCount());
                    EXPECT_EQ(result.differences.rowCount(Side::Central), result.central.rowCount());
                    // The servers' snapshots hold exactly what the grids show.
                    for (Side side : {Side::Local, Side::Central})
                        EXPECT_EQ(servers[side].db.query(QStringLiteral("select count(*) from ") +
                                                         Connection::quoteName(snapshotName(tabela))).field(0, 0).bytes(),
                                  std::to_string((side == Side::Local ? c.localList : c.centralList).size()));
                } catch (const std::exception& error) {
                    // An error passes only when the case expects one and the message contains the
                    // expected text. For example, in the case with two central rows under one
                    // local key `a`, the message names the central server and the key column.
                    EXPECT_TRUE(c.error && QString::fromUtf8(error.what()).contains(QString::fromUtf8(c.error)))
                        << error.what();
                }
            }
        }
        // The sessions are restored after each case, so the next case, or another test on the same
        // servers, starts from the program's own settings.
        for (Side side : {Side::Local, Side::Central})
            servers[side].db.exec(reset);
    }
}

TEST_F(EngineTest, TheReadingGaugeFollowsTheRowsRead)
{
    // ANALYZE refreshes the statistics, so the servers' row estimates come close to the 30,000 and
    // 20,000 rows inserted.
    db.execLocal(QStringLiteral("create table contagem (id int primary key, v int);\n"
                                "insert into contagem select seq, 1 from seq_1_to_30000;\n"
                                "analyze table contagem"));
    db.execCentral(QStringLiteral("create table contagem (id int primary key, v int);\n"
                                  "insert into contagem select seq, 1 from seq_1_to_20000;\n"
                                  "analyze table contagem"));
    filterAll(QStringLiteral("CONTAGEM"), QStringLiteral("id"));
    RecordingProgress progress;
    rig.build(QStringLiteral("CONTAGEM"), {}, &progress);
    // A single caption means the reading gauge was shown once for both servers together.
    EXPECT_EQ(progress.captions, QStringList{QStringLiteral("Obtendo dados...")});
    // Against the servers' estimate, which the statistics put near the 50,000 rows.
    ASSERT_FALSE(progress.maxima.isEmpty());
    // The maximum comes from the servers' estimates, so only a lower bound is checked rather than
    // an exact value.
    EXPECT_GT(progress.maxima.first(), 25000);
    // The position counts the rows actually read: 30,000 local plus 20,000 central. The 20,000
    // equal pairs and the 10,000 local-only rows are all read.
    EXPECT_EQ(progress.position, 50000);
}

namespace {

// Holds the central table the moment the reading gauge appears, so its read waits for the lock.
class LockingProgress : public RecordingProgress {
public:
    // Keeps a reference, so the connection passed in must outlive this object.
    explicit LockingProgress(Connection& locker) : locker_(locker) {}
    void showProgress(const QString& message, int maximum) override
    {
        // Only on the first call, when no caption has been recorded yet, the lock is taken before
        // the caption is recorded. The central read that follows then waits.
        if (captions.isEmpty())
            locker_.exec(QStringLiteral("lock tables quieto write"));
        RecordingProgress::showProgress(message, maximum);
    }

private:
    Connection& locker_;
};

}  // namespace

TEST_F(EngineTest, AServerThatSendsNothingIsNamedInThePanelUntilItSpeaks)
{
    const QString sql = QStringLiteral("create table quieto (id int primary key, v int);\ninsert into quieto values (1, %1)");
    db.execLocal(sql.arg(1));
    db.execCentral(sql.arg(2));
    filterAll(QStringLiteral("QUIETO"), QStringLiteral("id"));
    // The lock comes from a separate central connection, so the program's own session is the one
    // kept waiting.
    Connection locker = db.connectCentral();
    LockingProgress progress(locker);
    // A second caption means the wait notice was shown. Unlocking then lets the central rows
    // arrive, and the usual caption returns as the third.
    rig.build(QStringLiteral("QUIETO"), [&] {
        if (progress.captions.size() > 1)
            locker.exec(QStringLiteral("unlock tables"));
    }, &progress);
    // The long wait is named, then the panel shows its usual caption once the rows come.
    ASSERT_EQ(progress.captions.size(), 3) << progress.captions.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(progress.captions[0], QStringLiteral("Obtendo dados..."));
    EXPECT_TRUE(progress.captions[1].startsWith(QStringLiteral("Obtendo dados... (servidor central sem resposta há ")))
        << progress.captions[1].toStdString();
    EXPECT_EQ(progress.captions[2], QStringLiteral("Obtendo dados..."));
    EXPECT_EQ(snapshotKeys(Side::Central, QStringLiteral("QUIETO")), QStringList{"1"});
}

// Each row left in the grids says why it is listed: alone on its server, or paired by key with a
// row of the other server that differs in the named columns (compared by value, not by text).
TEST_F(EngineTest, EachListedRowKnowsItsCategoryAndDifferingColumns)
{
    // The local rows are 1–5 and 7. Row 1 exists only here, and row 2 matches the central 2.000 by
    // value. Row 3 differs in case, row 4 in name and price (4.00 against 4.010), and row 5 in
    // NULL against ''. Row 7 differs only in the marker and is not listed.
    db.execLocal(QStringLiteral(
        "create table porque (id int primary key, nome varchar(20), preco decimal(10,2), obs varchar(20) null,"
        " lojas_leram varchar(10));\n"
        "insert into porque values (1, 'só aqui', 1.00, 'a', 'x'), (2, 'igual', 2.00, 'b', 'x'),"
        " (3, 'nome', 3.50, 'c', 'x'), (4, 'dois', 4.00, 'd', 'x'), (5, 'nulo', 5.00, null, 'x'),"
        " (7, 'marca', 7.00, 'g', 'x')"));
    // The central price has another scale: 3.500 is the local 3.50, not a difference.
    db.execCentral(QStringLiteral(
        "create table porque (id int primary key, nome varchar(20), preco decimal(12,3), obs varchar(20) null,"
        " lojas_leram varchar(10));\n"
        "insert into porque values (2, 'igual', 2.000, 'b', 'x'), (3, 'Nome', 3.500, 'c', 'x'),"
        " (4, 'Dois', 4.010, 'd', 'x'), (5, 'nulo', 5.000, '', 'x'), (6, 'só lá', 6.000, 'f', 'x'),"
        " (7, 'marca', 7.000, 'g', 'y')"));
    filterAll(QStringLiteral("PORQUE"), QStringLiteral("id"));

    // "id: category [columns] <-> counterpart's id", in grid order.
    const auto describe = [](const ComparisonResult& result, Side side) {
        // The other grid is needed to print the id of a paired row's counterpart at index
        // `counterpart`.
        const ResultSet& rows = side == Side::Local ? result.local : result.central;
        const ResultSet& other = side == Side::Local ? result.central : result.local;
        QStringList lines;
        for (int row = 0; row < rows.rowCount(); ++row) {
            // A row without a description prints as "?", so the expected lines fail visibly
            // instead of the test crashing.
            const RowDifference* described = result.differences.row(side, row);
            if (!described) {
                lines << QStringLiteral("%1: ?").arg(rows.text(row, QStringLiteral("id")));
                continue;
            }
            QStringList columns;
            // Column indexes refer to this grid's own fields, so each side names the column at its
            // own position.
            for (int column : described->columns)
                columns << rows.fields()[static_cast<std::size_t>(column)].name;
            // A paired row lists its differing columns and the counterpart's id. An unpaired row
            // reads "only".
            lines << (described->paired() ? QStringLiteral("%1: [%2] <-> %3")
                                                .arg(rows.text(row, QStringLiteral("id")), columns.join(QLatin1Char(',')),
                                                     other.text(described->counterpart, QStringLiteral("id")))
                                          : QStringLiteral("%1: only").arg(rows.text(row, QStringLiteral("id"))));
        }
        return lines;
    };
    // Both strategies' descriptions of the table's rows, and its counts.
    const auto expectDescribed = [&](const QString& tabela, const QStringList& local, const QStringList& central,
                                     const DifferenceCounts& counts) {
        // Each strategy rebuilds the snapshot and compares in both directions, so every strategy
        // must give the same descriptions and counts.
        for (const auto& [strategyName, strategy] : Strategies) {
            SCOPED_TRACE(strategyName);
            rig.strategy = strategy;
            rig.build(tabela);
            RecordingProgress progress;
            const ComparisonResult result = compare(tabela, ComparisonDirection::Both, progress);
            EXPECT_EQ(describe(result, Side::Local), local);
            EXPECT_EQ(describe(result, Side::Central), central);
            EXPECT_EQ(result.differences.counts(), counts);
        }
    };
    // With one row alone on each side and three pairs, the counts are {1, 1, 3}. In the next
    // table, a single pair gives {0, 0, 1}, so the last number counts the pairs.
    expectDescribed(QStringLiteral("PORQUE"),
                    {"1: only", "3: [nome] <-> 3", "4: [nome,preco] <-> 4", "5: [obs] <-> 5"},
                    {"3: [nome] <-> 3", "4: [nome,preco] <-> 4", "5: [obs] <-> 5", "6: only"}, {1, 1, 3});

    // The marker in the middle: the last column is an ordinary one, and a difference in it is named.
    const QString lastColumn = QStringLiteral(
        "create table porfim (id int primary key, lojas_leram varchar(10), nome varchar(20), obs varchar(20));\n"
        "insert into porfim values (1, '%1', 'a', '%2'), (2, 'x', 'b', 'c')");
    // Row 1 differs in both the marker ('x' against 'y') and `obs` ('b' against 'c'). Only `obs`
    // may be named, even though it comes after the marker in the table.
    db.execLocal(lastColumn.arg(QLatin1String("x"), QLatin1String("b")));
    db.execCentral(lastColumn.arg(QLatin1String("y"), QLatin1String("c")));
    filterAll(QStringLiteral("PORFIM"), QStringLiteral("id"));
    expectDescribed(QStringLiteral("PORFIM"), {"1: [obs] <-> 1"}, {"1: [obs] <-> 1"}, {0, 0, 1});

    // The head office holds the columns in another order: each grid names the differing column
    // found at its own place.
    db.execLocal(QStringLiteral(
        "create table porordem (id int primary key, nome varchar(20), preco decimal(10,2), obs varchar(20));\n"
        "insert into porordem values (1, 'a', 1.00, 'x'), (2, 'b', 2.00, 'y'), (3, 'c', 3.00, 'z'), (4, 'd', 4.00, 'w')"));
    // Here `preco` differs in row 2 (2.00 against 2.50), `nome` in row 3 ('c' against 'C') and
    // `obs` in row 4 ('w' against 'W'), while the columns sit at other positions centrally.
    db.execCentral(QStringLiteral(
        "create table porordem (obs varchar(20), preco decimal(10,2), id int primary key, nome varchar(20));\n"
        "insert into porordem values ('x', 1.00, 1, 'a'), ('y', 2.50, 2, 'b'), ('z', 3.00, 3, 'C'), ('W', 4.00, 4, 'd')"));
    filterAll(QStringLiteral("PORORDEM"), QStringLiteral("id"));
    // Both grids must give the same lines, because each names the differing column by its own
    // field at its own index.
    const QStringList pairs{"2: [preco] <-> 2", "3: [nome] <-> 3", "4: [obs] <-> 4"};
    expectDescribed(QStringLiteral("PORORDEM"), pairs, pairs, {0, 0, 3});
}
