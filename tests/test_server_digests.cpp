// The strategy in which each server digests its own rows: the descent through buckets down to
// single rows, buckets that differ only in how a server writes its values, and a stop mid-way.
// The rules of comparison themselves run for both strategies in test_engine's table of cases.

#include "EngineRig.h"
#include "ServerDigestComparison.h"
#include "Snapshots.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

namespace {

class ServerDigestsTest : public testing::Test {
protected:
    void SetUp() override { rig.strategy = makeServerDigestComparison; }

    // Builds and compares the table as a run does; the grids' keys, sorted.
    std::pair<QStringList, QStringList> divergentKeys(const QString& tabela, RecordingProgress& progress)
    {
        rig.build(tabela, {}, &progress);
        RecordingProgress comparing;
        const ComparisonResult result = rig.compare(tabela, ComparisonDirection::Both, comparing);
        return {sortedValues(result.local), sortedValues(result.central)};
    }

    EngineRig rig{QStringLiteral("sdg")};
    sandbox::ScratchDatabase& db = rig.db;
    ServerPair& servers = rig.servers;
};

}  // namespace

TEST_F(ServerDigestsTest, ScatteredDifferencesAreFoundThroughTheLevelsDownToSingleRows)
{
    const QString table = QStringLiteral(
        "create table grande (id int primary key, nome varchar(30), valor decimal(10,2), lojas_leram varchar(20));\n"
        "insert into grande select seq, concat('item ', seq), seq / 100, '*1*' from seq_1_to_20000;\n");
    db.execLocal(table + QStringLiteral("analyze table grande"));
    // The head office: thirty values and a name changed, one row gone, two rows more, and a
    // marker alone changed (never a difference).
    db.execCentral(table + QStringLiteral(
        "update grande set valor = valor + 1 where id % 661 = 0;\n"
        "update grande set nome = 'item 9001 ' where id = 9001;\n"
        "delete from grande where id = 4242;\n"
        "insert into grande values (20001, 'novo', 1, ''), (30000, 'outro', 2, '');\n"
        "update grande set lojas_leram = '*1*2*' where id = 777;\n"
        "analyze table grande"));
    rig.filterAll(QStringLiteral("GRANDE"), QStringLiteral("id"));
    // A MySQL server's default cuts a concatenation at 1,024 bytes: 64 row digests, fewer than a
    // bucket of the first level holds.
    for (Side side : {Side::Local, Side::Central})
        servers[side].db.exec(QStringLiteral("set session group_concat_max_len = 1024"));
    RecordingProgress progress;
    const auto [local, central] = divergentKeys(QStringLiteral("GRANDE"), progress);
    QStringList changed{QStringLiteral("9001")};
    for (int id = 661; id <= 20000; id += 661)
        changed << QString::number(id);
    QStringList expectedLocal = changed + QStringList{QStringLiteral("4242")};
    QStringList expectedCentral = changed + QStringList{QStringLiteral("20001"), QStringLiteral("30000")};
    expectedLocal.sort();
    expectedCentral.sort();
    EXPECT_EQ(local, expectedLocal);
    EXPECT_EQ(central, expectedCentral);
    // Buckets of about 78 rows, then of about ten, then the rows of the differing ones: at most
    // one bucket per changed key (34 of them).
    ASSERT_EQ(progress.captions.size(), 4) << progress.captions.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(progress.captions[0], QStringLiteral("Obtendo dados... (comparando resumos dos servidores, nível 1)"));
    EXPECT_EQ(progress.captions[1], QStringLiteral("Obtendo dados... (comparando resumos dos servidores, nível 2)"));
    const QRegularExpression rows(QStringLiteral("^Obtendo dados\\.\\.\\. \\(comparando registros de ([0-9]+) grupos\\)$"));
    const QRegularExpressionMatch groups = rows.match(progress.captions[2]);
    ASSERT_TRUE(groups.hasMatch()) << progress.captions[2].toStdString();
    EXPECT_GE(groups.captured(1).toInt(), 1);
    EXPECT_LE(groups.captured(1).toInt(), 34);
    EXPECT_EQ(progress.captions[3], QStringLiteral("Obtendo dados... (separando os registros divergentes)"));
    EXPECT_EQ(progress.position, 4);
}

TEST_F(ServerDigestsTest, ValuesWrittenOtherwiseCostOnlyTransferNeverAListedRow)
{
    // The same values under another scale, precision and character set: every bucket differs,
    // every row is a candidate, and the exact comparison keeps only the real difference.
    db.execLocal(QStringLiteral(
        "create table formas (id int primary key, preco decimal(10,2), quando datetime, nome varchar(20) charset latin1);\n"
        "insert into formas select seq, seq / 4, '2026-01-01' + interval seq minute, 'ação' from seq_1_to_3000"));
    db.execCentral(QStringLiteral(
        "create table formas (id int primary key, preco decimal(12,4), quando datetime(3), nome varchar(20) charset utf8mb4);\n"
        "insert into formas select seq, seq / 4, '2026-01-01' + interval seq minute, 'ação' from seq_1_to_3000;\n"
        "update formas set preco = preco + 0.0001 where id = 1234"));
    rig.filterAll(QStringLiteral("FORMAS"), QStringLiteral("id"));
    RecordingProgress progress;
    const auto [local, central] = divergentKeys(QStringLiteral("FORMAS"), progress);
    EXPECT_EQ(local, QStringList{"1234"});
    EXPECT_EQ(central, QStringList{"1234"});
}

TEST_F(ServerDigestsTest, AStopMidWayEndsBothServersWorkAndLeavesThemUsable)
{
    const QString sql = QStringLiteral("create table parado (id int primary key, v int);\n"
                                       "insert into parado select seq, %1 from seq_1_to_1000");
    db.execLocal(sql.arg(1));
    db.execCentral(sql.arg(2));
    rig.filterAll(QStringLiteral("PARADO"), QStringLiteral("id"));
    // The central table is held while the first level runs, so that level waits until stopped.
    Connection locker = db.connectCentral();
    locker.exec(QStringLiteral("lock tables parado write"));
    QElapsedTimer waiting;
    waiting.start();
    bool stopped = false;
    try {
        rig.build(QStringLiteral("PARADO"), [&] {
            if (!stopped && waiting.elapsed() > 300) {
                stopped = true;
                for (Side side : {Side::Local, Side::Central})
                    servers[side].db.cancelRunning();
            }
        });
        ADD_FAILURE() << "the build ended without the stop";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.cancelled()) << error.what();
    }
    locker.exec(QStringLiteral("unlock tables"));
    // The next run starts afresh on the same connections and lists every row.
    for (Side side : {Side::Local, Side::Central})
        servers[side].db.clearCancel();
    RecordingProgress progress;
    const auto [local, central] = divergentKeys(QStringLiteral("PARADO"), progress);
    EXPECT_EQ(local.size(), 1000);
    EXPECT_EQ(central.size(), 1000);
}

TEST_F(ServerDigestsTest, ATypeOrNullabilityThatDriftedBetweenTheServersCostsNothingWhenTheTextIsTheSame)
{
    // A number kept as text at the head office, and nullability the other way round: the same
    // text still gives the same bytes, so only the bucket of the one real change is looked into.
    db.execLocal(QStringLiteral(
        "create table deriva (id int primary key, qtd int not null, nome varchar(20));\n"
        "insert into deriva select seq, seq % 50, concat('n', seq) from seq_1_to_3000;\nanalyze table deriva"));
    db.execCentral(QStringLiteral(
        "create table deriva (id int primary key, qtd varchar(10), nome varchar(20) not null);\n"
        "insert into deriva select seq, seq % 50, concat('n', seq) from seq_1_to_3000;\n"
        "update deriva set nome = 'outro' where id = 1500;\nanalyze table deriva"));
    rig.filterAll(QStringLiteral("DERIVA"), QStringLiteral("id"));
    RecordingProgress progress;
    const auto [local, central] = divergentKeys(QStringLiteral("DERIVA"), progress);
    EXPECT_EQ(local, QStringList{"1500"});
    EXPECT_EQ(central, QStringList{"1500"});
    EXPECT_TRUE(progress.captions.contains(QStringLiteral("Obtendo dados... (comparando registros de 1 grupos)")))
        << progress.captions.join(QLatin1Char('|')).toStdString();
}

TEST_F(ServerDigestsTest, ALevelWithMoreDifferingBucketsThanAStatementNamesListsEveryDifference)
{
    // Small buckets and three buckets a statement: every level takes many statements.
    rig.strategy = []() -> std::unique_ptr<ComparisonStrategy> {
        return std::make_unique<comparison::ServerDigestComparison>(comparison::BucketSizes{16, 4, 4, 3});
    };
    const QString table = QStringLiteral("create table pedacos (id int primary key, v int);\n"
                                         "insert into pedacos select seq, seq from seq_1_to_2000;\n");
    db.execLocal(table + QStringLiteral("analyze table pedacos"));
    db.execCentral(table + QStringLiteral("update pedacos set v = v + 1 where id % 37 = 0;\nanalyze table pedacos"));
    rig.filterAll(QStringLiteral("PEDACOS"), QStringLiteral("id"));
    RecordingProgress progress;
    const auto [local, central] = divergentKeys(QStringLiteral("PEDACOS"), progress);
    QStringList changed;
    for (int id = 37; id <= 2000; id += 37)
        changed << QString::number(id);
    changed.sort();
    EXPECT_EQ(local, changed);
    EXPECT_EQ(central, changed);
}
