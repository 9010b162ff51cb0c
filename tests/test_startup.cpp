/*
 * Runs the program's entry sequence end to end against a scratch database and a stub login service
 * on a loopback address, then checks which EntryOutcome comes back and what it left behind. Each
 * test first registers whenModal handlers for the LoginWindow and, if it is reached, the
 * MainWindow. It then calls run, which adds the stub's URL to the configuration and writes it to a
 * temporary file. The fixture's ServerPair is shared by the sequence and the assertions, so a test
 * can check afterwards whether either database was opened. MessageRecorder collects the text of
 * each message box shown on the way.
 */
#include "Children.h"
#include "EntrySequence.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "Sandbox.h"
#include "StubLoginService.h"
#include "ServerSide.h"
#include "LoginWindow.h"
#include "MainWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QStringConverter>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class EntrySequenceTest : public testing::Test {
protected:
    // Every test starts from the same state: a scratch database given two filial rows, and one
    // user, code 1234 with password segredo, known to the stub. If listen fails, the test stops
    // here before it runs.
    void SetUp() override
    {
        db.createFilial(QStringLiteral("(12, '002.000.002.002')"), QStringLiteral("(1, '002.000.002.002')"));
        stub.addUser(1234, QStringLiteral("segredo"));
        ASSERT_TRUE(stub.listen(QHostAddress(QStringLiteral("127.0.0.7"))));
    }

    // config is taken by value, so the [ws] line added here never reaches the caller's map. The
    // 1ms retry pause keeps any retries of a failing connection from slowing the test.
    EntryOutcome run(QMap<QString, QStringList> config)
    {
        config[QStringLiteral("ws")] << QStringLiteral("servidor=") + stub.serverUrl();
        sandbox::ConfigFile file(config);
        return runEntrySequence(servers, ProgramConfig(file.path()), MainWindowSettings::withRetryPause(1ms));
    }

    // Sends Return in each field and then on the OK button, the way a technician uses the
    // keyboard, rather than setting the fields directly. The window's own key handling decides
    // what each key does.
    static void typeLogin(LoginWindow* login, const QString& code, const QString& password)
    {
        QTest::keyClicks(login->loginEdit(), code);
        QTest::keyClick(login->loginEdit(), Qt::Key_Return);
        QTest::keyClicks(login->passwordEdit(), password);
        QTest::keyClick(login->passwordEdit(), Qt::Key_Return);
        QTest::keyClick(login->okButton(), Qt::Key_Return);
    }

    sandbox::ScratchDatabase db{QStringLiteral("ent")};
    StubLoginService stub;
    ServerPair servers;
    // local and central bind to members of servers, so they must be declared after it: members are
    // initialized in declaration order.
    ServerSide& local = servers.local;
    ServerSide& central = servers.central;
    MessageRecorder messages;
};

}  // namespace

TEST_F(EntrySequenceTest, CancelEndsTheProgramWithoutTouchingTheDatabases)
{
    // Escape abandons the sequence before anything is contacted. The stub sees zero requests, and
    // the local connection's host is still empty, so no connection was even tried.
    whenModal<LoginWindow>([](LoginWindow* login) { QTest::keyClick(login, Qt::Key_Escape); });
    EXPECT_EQ(run(sandbox::configFor(db)), EntryOutcome::LoginAbandoned);
    EXPECT_FALSE(local.db.isOpen());
    EXPECT_FALSE(central.db.isOpen());
    EXPECT_EQ(local.db.params().host, QString());
    EXPECT_EQ(stub.requestCount(), 0);
}

TEST_F(EntrySequenceTest, CloseBoxEndsTheProgramToo)
{
    whenModal<LoginWindow>([](LoginWindow* login) { login->close(); });
    EXPECT_EQ(run(sandbox::configFor(db)), EntryOutcome::LoginAbandoned);
    EXPECT_FALSE(local.db.isOpen());
}

TEST_F(EntrySequenceTest, SuccessfulLoginOpensTheMainWindowAfterTheLoginWindowIsGone)
{
    // QPointer turns null when the LoginWindow is destroyed. Reading it inside the MainWindow
    // handler tells whether the login window was already gone when the main window appeared.
    QPointer<LoginWindow> loginWindow;
    bool loginGoneWhenMainShown = false;
    QString versionShown;
    whenModal<LoginWindow>([&](LoginWindow* login) {
        loginWindow = login;
        typeLogin(login, QStringLiteral("1234"), QStringLiteral("segredo"));
    });
    whenModal<MainWindow>([&](MainWindow* main) {
        loginGoneWhenMainShown = loginWindow.isNull();
        versionShown = child<QLabel>(main, "localVersionLabel")->text();
        main->close();
    });
    EXPECT_EQ(run(sandbox::configFor(db)), EntryOutcome::MainWindowClosed);
    EXPECT_TRUE(loginGoneWhenMainShown);
    EXPECT_EQ(versionShown, QStringLiteral("2.0.2.2"));
    EXPECT_TRUE(local.db.isOpen());
    EXPECT_TRUE(central.db.isOpen());
    EXPECT_EQ(messages.texts(), QStringList());
}

TEST_F(EntrySequenceTest, WrongPasswordKeepsTheLoginOpenUntilTheTechnicianGivesUp)
{
    // The login window stays open after the rejection, so the Escape typed next still reaches it.
    // The rejection is the only message shown.
    whenModal<LoginWindow>([](LoginWindow* login) {
        typeLogin(login, QStringLiteral("1234"), QStringLiteral("errada"));
        QTest::keyClick(login, Qt::Key_Escape);
    });
    EXPECT_EQ(run(sandbox::configFor(db)), EntryOutcome::LoginAbandoned);
    EXPECT_EQ(messages.texts(), QStringList{StubLoginService::rejectionText()});
    EXPECT_EQ(messages.messages().front().title, QStringLiteral("Atenção"));
    EXPECT_FALSE(local.db.isOpen());
}

TEST_F(EntrySequenceTest, FailedConnectionEndsTheProgramOnceStartUpIsDone)
{
    auto config = sandbox::configFor(db);
    // Only the database= line of [ip] changes, to a database that does not exist. The login still
    // succeeds, and then both servers fail during start-up, local first and central second.
    config[QStringLiteral("ip")].replaceInStrings(QRegularExpression(QStringLiteral("^database=.*")),
                                                  QStringLiteral("database=nao_existe"));
    whenModal<LoginWindow>([](LoginWindow* login) { typeLogin(login, QStringLiteral("1234"), QStringLiteral("segredo")); });
    EXPECT_EQ(run(config), EntryOutcome::StartupFailed);
    // ASSERT_GE stops the test before the two indexed reads below if fewer messages were recorded.
    ASSERT_GE(messages.texts().size(), 2);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Erro ao conectar com o servidor local!\r\nDetalhes: ")));
    EXPECT_TRUE(messages.texts()[1].startsWith(QStringLiteral("Erro ao conectar com o servidor central!")));
}

TEST_F(EntrySequenceTest, AConfigurationFileAsAnyWindowsEditorSavesItStartsTheProgram)
{
    // A database whose name has an accent, as a branch may call it.
    sandbox::ScratchDatabase accented{QStringLiteral("loj\u00e1")};
    accented.createFilial(QStringLiteral("(12, '002.000.002.002')"), QStringLiteral("(1, '002.000.002.002')"));
    QMap<QString, QStringList> sections = sandbox::configFor(accented);
    sections[QStringLiteral("ws")] << QStringLiteral("servidor=") + stub.serverUrl();
    QString text;
    // Builds the INI text in QMap key order, with CRLF line ends after every line, as a Windows
    // editor writes it.
    for (auto it = sections.begin(); it != sections.end(); ++it)
        text += QLatin1Char('[') + it.key() + QStringLiteral("]\r\n") + it.value().join(QStringLiteral("\r\n")) +
                QStringLiteral("\r\n");
    const auto encoded = [&text](QStringConverter::Encoding encoding, bool mark) {
        // WriteBom makes the encoder put a byte-order mark before the text; Default writes the
        // text alone.
        QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
        return QByteArray(encoder.encode(text));
    };
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        // Every character of this file is in Latin-1, where cp1252 agrees with it.
        {"cp1252 (ANSI)", text.toLatin1()},
        {"UTF-8 without a byte-order mark", encoded(QStringConverter::Utf8, false)},
        {"UTF-8 with a byte-order mark", encoded(QStringConverter::Utf8, true)},
        {"UTF-16 with a byte-order mark (Notepad's Unicode)", encoded(QStringConverter::Utf16LE, true)},
    };
    // Each encoding runs the whole sequence again. The recorder is cleared and fresh handlers are
    // registered, so one case's messages never show up in the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        sandbox::ConfigFile file(c.content);
        QString databaseShown;
        whenModal<LoginWindow>([](LoginWindow* login) { typeLogin(login, QStringLiteral("1234"), QStringLiteral("segredo")); });
        whenModal<MainWindow>([&](MainWindow* main) {
            databaseShown = child<QLabel>(main, "localDatabaseLabel")->text();
            main->close();
        });
        EXPECT_EQ(runEntrySequence(servers, ProgramConfig(file.path()), MainWindowSettings::withRetryPause(1ms)),
                  EntryOutcome::MainWindowClosed);
        EXPECT_EQ(messages.texts(), QStringList());
        EXPECT_EQ(databaseShown, accented.name());
        // Both servers were reached in that database, with the deciphered password.
        for (ServerSide* side : {&local, &central}) {
            ASSERT_TRUE(side->db.isOpen());
            // select database() proves that each session really works inside the accented
            // database, so the name came through every encoding intact.
            EXPECT_EQ(side->db.query(QStringLiteral("select database() as d")).text(0, QStringLiteral("d")), accented.name());
        }
    }
}
