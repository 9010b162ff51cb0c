/*
 * Tests the main window's start-up with a config file written for a scratch database, checking the
 * title, the server labels, the open connections, the messages raised and whether termination was
 * requested. create() writes the config, builds the window with a 1 ms retry pause so failing
 * connections finish their retries quickly, and calls startUp(). configWithHost rewrites one host
 * entry of the "ip" section, pointing one side at a dead host. SetUp passes two row tuples to
 * db.createFilial before each test, and the version labels are later compared against them.
 */
#include "Children.h"
#include "Config.h"
#include "MessageRecorder.h"
#include "Sandbox.h"
#include "ServerSide.h"
#include "MainWindow.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using sandbox::ConfigFile;

namespace {

class MainWindowStartup : public testing::Test {
protected:
    void SetUp() override
    {
        db.createFilial(QStringLiteral("(12, '001.002.003.4')"), QStringLiteral("(1, '2.0.2.2')"));
    }

    // The config file is held by the fixture rather than a local, so it outlives create() and
    // stays on disk while the window exists.
    std::unique_ptr<MainWindow> create(const QMap<QString, QStringList>& config)
    {
        file = std::make_unique<ConfigFile>(config);
        auto window = std::make_unique<MainWindow>(servers, ProgramConfig(file->path()), MainWindowSettings::withRetryPause(1ms));
        window->startUp();
        return window;
    }

    QMap<QString, QStringList> configWithHost(const QString& key, const QString& host)
    {
        auto config = sandbox::configFor(db);
        // The pattern matches the whole "key=..." entry, so e.g. "local=<old host>" becomes
        // "local=<host>"; other entries are left as they are.
        config[QStringLiteral("ip")].replaceInStrings(QRegularExpression(QStringLiteral("^%1=.*").arg(key)),
                                                      key + QLatin1Char('=') + host);
        return config;
    }

    sandbox::ScratchDatabase db{QStringLiteral("mws")};
    std::unique_ptr<ConfigFile> file;
    ServerPair servers;
    ServerSide& local = servers.local;
    ServerSide& central = servers.central;
    MessageRecorder messages;
};

}  // namespace

TEST_F(MainWindowStartup, SuccessfulStartShowsBothServers)
{
    auto window = create(sandbox::configFor(db));
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_FALSE(window->terminationRequested());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tessivar  - Versão:  2.0.2.2"));
    EXPECT_EQ(window->dateFormat(), QStringLiteral("yyyy/MM/dd"));
    // Each address and database label shows the value the config gave that side.
    EXPECT_EQ(child<QLabel>(window.get(), "localAddressLabel")->text(), sandbox::localHost());
    EXPECT_EQ(child<QLabel>(window.get(), "centralAddressLabel")->text(), sandbox::centralHost());
    EXPECT_EQ(child<QLabel>(window.get(), "localDatabaseLabel")->text(), db.name());
    EXPECT_EQ(child<QLabel>(window.get(), "centralDatabaseLabel")->text(), db.name());
    EXPECT_EQ(child<QLabel>(window.get(), "localVersionLabel")->text(), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(child<QLabel>(window.get(), "centralVersionLabel")->text(), QStringLiteral("0.0.202.2"));
    EXPECT_TRUE(local.db.isOpen());
    EXPECT_TRUE(central.db.isOpen());
    // The window starts at 807x651, and no child forces it to grow past that.
    EXPECT_EQ(window->size(), QSize(807, 651));
    // Nothing forces the window wider or taller than its size.
    EXPECT_LE(window->minimumSizeHint().width(), 807);
    EXPECT_LE(window->minimumSizeHint().height(), 651);
}

TEST_F(MainWindowStartup, LocalFailureIsReportedAndCentralStillTried)
{
    auto window = create(configWithHost(QStringLiteral("local"), sandbox::deadHost()));
    // A failed local connection requests termination, but the central side is still tried.
    EXPECT_TRUE(window->terminationRequested());
    ASSERT_EQ(messages.messages().size(), 2);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("Erro"));
    // The message names the dead host in its details.
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Erro ao conectar com o servidor local!\r\nDetalhes: ")));
    EXPECT_TRUE(messages.texts()[0].contains(sandbox::deadHost()));
    // The version query then fails on the closed local connection, through the general display.
    EXPECT_EQ(messages.messages()[1].icon, MessageIcon::Error);
    EXPECT_TRUE(central.db.isOpen());
    // The local version label stays empty, while the address label still shows the configured
    // host.
    EXPECT_EQ(child<QLabel>(window.get(), "localVersionLabel")->text(), QString());
    EXPECT_EQ(child<QLabel>(window.get(), "localAddressLabel")->text(), sandbox::deadHost());
}

TEST_F(MainWindowStartup, BothFailuresGiveTwoMessagesBeforeTheEnd)
{
    auto config = configWithHost(QStringLiteral("local"), sandbox::deadHost());
    config[QStringLiteral("ip")].replaceInStrings(QRegularExpression(QStringLiteral("^central=.*")),
                                                  QStringLiteral("central=") + sandbox::deadHost());
    auto window = create(config);
    // At least two messages are required; more may follow after the central one.
    EXPECT_TRUE(window->terminationRequested());
    ASSERT_GE(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Erro ao conectar com o servidor local!")));
    // The last attempt's own error follows the final message, in the client library's words.
    EXPECT_TRUE(messages.texts()[1].startsWith(
        QStringLiteral("Erro ao conectar com o servidor central!\r\nDetalhes: Erro ao conectar no servidor central "
                       "após 4 tentativas. Verifique sua conexão.\r\nDetalhes: servidor central (%1): Can't connect "
                       "to server on '%1'")
            .arg(sandbox::deadHost())))
        << messages.texts()[1].toStdString();
}

TEST_F(MainWindowStartup, VersionErrorGoesToTheGeneralDisplayAndTheWindowStays)
{
    // configFor is given "12" and "abc"; the resulting error message contains "abc".
    auto config = sandbox::configFor(db, QStringLiteral("12"), QStringLiteral("abc"));
    auto window = create(config);
    // A version error alone does not request termination.
    EXPECT_FALSE(window->terminationRequested());
    ASSERT_EQ(messages.messages().size(), 1);
    // The message is titled with the application name, unlike the connection errors titled "Erro".
    EXPECT_EQ(messages.messages()[0].title, QCoreApplication::applicationName());
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("abc")));
    EXPECT_EQ(child<QLabel>(window.get(), "localVersionLabel")->text(), QString());
    EXPECT_EQ(child<QLabel>(window.get(), "localAddressLabel")->text(), sandbox::localHost());
}

TEST_F(MainWindowStartup, CtrlBShowsTheBranchDataAndEscAsksBeforeClosing)
{
    auto window = create(sandbox::configFor(db));
    window->show();
    QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages()[0].title, QStringLiteral("Informação"));
    // The branch data message carries the id 12 from SetUp.
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("Filial_id: 12")));
    // Ctrl with another modifier is not the command.
    QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(messages.messages().size(), 1);

    // A declined confirmation keeps the window open; the accepted one that follows closes it.
    messages.answerNext(false);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(messages.messages().back().text, QStringLiteral("Deseja realmente fechar?"));
    EXPECT_EQ(messages.messages().back().title, QStringLiteral("Confirmação"));
    EXPECT_TRUE(window->isVisible());
    messages.answerNext(true);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}
