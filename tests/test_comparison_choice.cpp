// Which strategy a run compares with: the setting, the estimate from the links and the tables'
// statistics, and the automatic choice on a fast link.

#include "ComparisonChoice.h"
#include "Config.h"
#include "EngineRig.h"
#include "ProgramError.h"

#include <gtest/gtest.h>

using sandbox::ConfigFile;

TEST(ComparisonChoice, TheSettingForcesAStrategyAndAnUnknownValueIsNamed)
{
    const struct {
        QByteArray file;
        const char* forced;  // the strategy's benchmark name; none: automatic
    } cases[] = {
        {"[ip]\r\nlocal=x\r\n", nullptr},
        {"[comparacao]\r\nestrategia=\r\n", nullptr},
        {"[Comparacao]\r\nEstrategia=Automatica\r\n", nullptr},
        {"[comparacao]\r\nestrategia=programa\r\n", "streaming"},
        {"[comparacao]\r\nestrategia=SERVIDORES\r\n", "server"},
    };
    for (const auto& c : cases) {
        ConfigFile file(c.file);
        const ComparisonMode mode = comparisonModeFrom(ProgramConfig(file.path()));
        EXPECT_EQ(QString::fromLatin1(mode.forced ? mode.forced->benchName : "automatic"),
                  QString::fromLatin1(c.forced ? c.forced : "automatic"))
            << c.file.toStdString();
    }
    ConfigFile file(QByteArray("[comparacao]\r\nestrategia=rapida\r\n"));
    try {
        comparisonModeFrom(ProgramConfig(file.path()));
        ADD_FAILURE() << "an unknown strategy was taken";
    } catch (const ProgramError& error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.contains(QStringLiteral("\"rapida\""))) << error.what();
        EXPECT_TRUE(text.contains(QStringLiteral("estrategia"))) << error.what();
        EXPECT_TRUE(text.contains(QStringLiteral("automatica, programa ou servidores"))) << error.what();
    }
}

namespace {

bool serverDigestsChosen(const std::array<LinkEstimate, 2>& links, const std::array<TableEstimate, 2>& tables)
{
    return QString::fromLatin1(chosenStrategy(links, tables).benchName) == QLatin1String("server");
}

}  // namespace

TEST(ComparisonChoice, TheServersDigestWhenTheTableWouldTakeLongerToCrossTheLink)
{
    // A PRODUTO of 1,000,000 rows and 130 MB on each server; the local server next to the program.
    const TableEstimate produto{1e6, 130e6};
    const LinkEstimate loopback{0.0001, 2e9};
    const struct {
        const char* link;
        LinkEstimate central;
        bool serverDigests;
    } cases[] = {
        {"loopback", loopback, false},
        {"gigabit LAN", {0.0003, 110e6}, false},
        {"100 Mbit/s", {0.002, 11e6}, true},
        {"10 Mbit/s WAN, 30 ms", {0.030, 1.2e6}, true},
    };
    // A small table streams whatever the link: the digest passes would cost more than its bytes.
    const TableEstimate small{200, 16384};
    EXPECT_LT(streamingSeconds({loopback, loopback}, {small, small}), serverDigestSeconds({loopback, loopback}, {small, small}));
    const LinkEstimate wan{0.030, 1.2e6};
    EXPECT_LT(streamingSeconds({loopback, wan}, {small, small}), serverDigestSeconds({loopback, wan}, {small, small}));
    for (const auto& c : cases) {
        const std::array<LinkEstimate, 2> links{loopback, c.central};
        const std::array<TableEstimate, 2> tables{produto, produto};
        EXPECT_EQ(serverDigestSeconds(links, tables) < streamingSeconds(links, tables), c.serverDigests) << c.link;
        EXPECT_EQ(serverDigestsChosen(links, tables), c.serverDigests) << c.link;
    }
    // A table too large to hold every row's key and digest in the program is digested by the
    // servers even on loopback, where streaming would be quicker; either side's size counts.
    const TableEstimate huge{20e6, 2.6e9};
    EXPECT_LT(streamingSeconds({loopback, loopback}, {huge, huge}), serverDigestSeconds({loopback, loopback}, {huge, huge}));
    EXPECT_TRUE(serverDigestsChosen({loopback, loopback}, {huge, huge}));
    EXPECT_TRUE(serverDigestsChosen({loopback, loopback}, {produto, huge}));
    EXPECT_FALSE(serverDigestsChosen({loopback, loopback}, {TableEstimate{7.9e6, 1e9}, TableEstimate{7.9e6, 1e9}}));
}

TEST(ComparisonChoice, TheAutomaticChoiceStreamsOverAFastLink)
{
    EngineRig rig{QStringLiteral("cho")};
    const QString sql = QStringLiteral("create table escolha (id int primary key, v int);\n"
                                       "insert into escolha select seq, %1 from seq_1_to_5000;\nanalyze table escolha");
    rig.db.execLocal(sql.arg(1));
    rig.db.execCentral(sql.arg(2));
    rig.filterAll(QStringLiteral("ESCOLHA"), QStringLiteral("id"));
    for (Side side : {Side::Local, Side::Central}) {
        const LinkEstimate link = measureLink(rig.servers[side].db);
        EXPECT_GT(link.roundTripSeconds, 0.0);
        EXPECT_LT(link.roundTripSeconds, 0.5);
        EXPECT_GT(link.bytesPerSecond, 10e6);
    }
    rig.strategy = [] { return makeComparison(); };
    RecordingProgress progress;
    rig.build(QStringLiteral("ESCOLHA"), {}, &progress);
    // The streaming strategy's panel: rows read, without the servers' digest passes.
    EXPECT_EQ(progress.captions, QStringList{QStringLiteral("Obtendo dados...")});
    RecordingProgress comparing;
    const ComparisonResult result = rig.compare(QStringLiteral("ESCOLHA"), ComparisonDirection::Both, comparing);
    EXPECT_EQ(result.local.rowCount(), 5000);
    EXPECT_EQ(result.central.rowCount(), 5000);
}
