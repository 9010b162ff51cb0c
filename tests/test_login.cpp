// The login window driven by keys, against the stub login service over real HTTP on loopback.

#include "Children.h"
#include "BuildSettings.h"
#include "Config.h"
#include "LoginRules.h"
#include "LoginWindow.h"
#include "MessageRecorder.h"
#include "Messages.h"
#include "ProgramError.h"
#include "Sandbox.h"
#include "StubLoginService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// Drives a LoginWindow with keys and clicks against a StubLoginService listening on a loopback
// address, then checks layout, focus, the messages a MessageRecorder catches and the requests the
// stub counts. The LoginTest fixture starts the stub with two users, writes a sandbox
// configuration whose [ws] section names the stub's URL, and opens an active window. Its helpers
// send keys to whatever widget has the focus, so each test moves through the window as a user
// would. whileWaiting arms a timer that acts from the event loop the OK press runs while the
// window waits for the service. A last test checks employeeIdFromText on its own.
const QHostAddress StubHost(QStringLiteral("127.0.0.7"));

// Members are destroyed in reverse order of declaration, so the window goes first, then the
// configuration file, the recorder and last the stub it was talking to.
class LoginTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs without a listening stub.
        ASSERT_TRUE(stub.listen(StubHost)) << stub.errorString().toStdString();
        // The blanks around this password let tests check that a password is sent as typed; user 7
        // with "sete" serves the codes "007" and "+7", which convert to 7.
        stub.addUser(1234, QStringLiteral(" segredo "));
        stub.addUser(7, QStringLiteral("sete"));
        openLogin(stub.serverUrl());
    }

    // A fresh login window whose configuration names the given service server, shown and active.
    void openLogin(const QString& server)
    {
        // The old window is dropped before the configuration it was opened on is replaced.
        login.reset();
        // One section, ws, holding the single line servidor= followed by the given server address.
        config.emplace(QMap<QString, QStringList>{{QStringLiteral("ws"), {QStringLiteral("servidor=") + server}}});
        showLogin();
    }
    // A fresh login window on the current configuration file, shown and active.
    void showLogin()
    {
        // The window takes its configuration from the file path when it is built, so a new file
        // needs a new window.
        login = std::make_unique<LoginWindow>(ProgramConfig(config->path()));
        login->show();
        // Keys only reach the focus widget of an active window; a failure here returns from this
        // helper only, not from the calling test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(login.get()));
    }
    // A control found by its object name, as a tool outside the program would find it.
    template <class Widget>
    Widget* control(const char* name) const
    {
        return child<Widget>(login.get(), name);
    }
    QLabel* codeBanner() const { return control<QLabel>("codeBanner"); }
    QLabel* passwordBanner() const { return control<QLabel>("passwordBanner"); }
    QLabel* waitStatus() const { return control<QLabel>("waitStatus"); }
    QLabel* codeLabel() const { return control<QLabel>("codeLabel"); }
    QLabel* passwordLabel() const { return control<QLabel>("passwordLabel"); }
    QFrame* upperBevel() const { return control<QFrame>("upperBevel"); }
    QFrame* lowerBevel() const { return control<QFrame>("lowerBevel"); }

    // Native separators, because the error texts name the folder in that form.
    QString configFolder() const { return QDir::toNativeSeparators(QFileInfo(config->path()).absolutePath()); }

    static QWidget* focused()
    {
        QWidget* widget = QApplication::focusWidget();
        // A missing focus is recorded as a failure but still returns null, which type and press
        // check for before sending keys.
        EXPECT_NE(widget, nullptr);
        return widget;
    }
    // Keys go where the focus is, as they would from a keyboard.
    void type(const QString& text)
    {
        if (QWidget* widget = focused())
            QTest::keyClicks(widget, text);
    }
    void press(Qt::Key key)
    {
        if (QWidget* widget = focused())
            QTest::keyClick(widget, key);
    }

    void fillAndPressOK(const QString& code, const QString& password)
    {
        // The fields are filled directly, but OK is still reached by Return on the focused button,
        // the same key path a user takes.
        login->loginEdit()->setText(code);
        login->passwordEdit()->setText(password);
        login->okButton()->setFocus();
        press(Qt::Key_Return);
    }

    void expectStillOpen()
    {
        // A refused or failed attempt leaves the window open and not logged in, ready for another
        // try.
        EXPECT_TRUE(login->isVisible());
        EXPECT_FALSE(login->loggedIn());
    }

    void expectAttention(const QString& text)
    {
        // Exactly one message; being fatal, a miscount returns from this helper without reading a
        // message that is not there.
        ASSERT_EQ(messages.messages().size(), 1);
        const MessageRequest& message = messages.messages().first();
        EXPECT_EQ(message.title, QStringLiteral("Atenção"));
        EXPECT_EQ(message.text, text);
        EXPECT_EQ(message.icon, MessageIcon::Information);
        EXPECT_EQ(message.buttons, MessageButtons::Ok);
        // Attention messages belong to the window, unlike the error messages, which have no owner.
        EXPECT_EQ(message.owner, login.get());
    }

    StubLoginService stub;
    MessageRecorder messages;
    std::optional<sandbox::ConfigFile> config;
    std::unique_ptr<LoginWindow> login;
};

TEST_F(LoginTest, WindowLayout)
{
    EXPECT_EQ(login->windowTitle(), QStringLiteral("Login do Usuário"));
    // Equal minimum and maximum sizes fix the window at 216 by 180.
    EXPECT_EQ(login->minimumSize(), QSize(216, 180));
    EXPECT_EQ(login->maximumSize(), QSize(216, 180));
    const Qt::WindowFlags flags = login->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));

    // Both banners share one rectangle, since only one of them shows at a time.
    const struct {
        QWidget* widget;
        QRect geometry;
    } controls[] = {
        {codeBanner(), {9, 9, 201, 35}},   {passwordBanner(), {9, 9, 201, 35}},
        {upperBevel(), {8, 55, 201, 2}},      {login->loginEdit(), {120, 71, 81, 21}},
        {login->passwordEdit(), {120, 103, 81, 21}}, {lowerBevel(), {8, 135, 201, 2}},
        {login->okButton(), {59, 148, 75, 25}},     {login->cancelButton(), {134, 148, 75, 25}},
    };
    for (const auto& control : controls)
        EXPECT_EQ(control.widget->geometry(), control.geometry) << control.widget->objectName().toStdString();
    EXPECT_EQ(codeLabel()->pos(), QPoint(8, 79));
    EXPECT_EQ(passwordLabel()->pos(), QPoint(8, 111));
    // The caption's right edge must lie left of the code field's left edge.
    EXPECT_LT(codeLabel()->geometry().right(), login->loginEdit()->x()) << "the caption stays clear of the field";

    EXPECT_EQ(codeLabel()->text(), QStringLiteral("Código de Usuário:"));
    EXPECT_TRUE(codeLabel()->font().bold());
    EXPECT_EQ(passwordLabel()->text(), QStringLiteral("Senha:"));
    EXPECT_EQ(codeBanner()->accessibleName(), QStringLiteral("Informe seu código"));
    EXPECT_EQ(passwordBanner()->accessibleName(), QStringLiteral("Informe sua senha"));
    EXPECT_FALSE(codeBanner()->pixmap().isNull());
    EXPECT_EQ(login->okButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(login->cancelButton()->text(), QStringLiteral("Cancelar"));
    EXPECT_FALSE(login->okButton()->icon().isNull());
    EXPECT_FALSE(login->cancelButton()->icon().isNull());
    EXPECT_EQ(login->passwordEdit()->echoMode(), QLineEdit::Password);
    // The style hint is an int holding the character code, compared with '*'.
    EXPECT_EQ(login->passwordEdit()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, login->passwordEdit()),
              '*');
}

TEST_F(LoginTest, TheControlsAreNamedAsTheirMembers)
{
    // Object names equal to the accessor names let an outside tool find each control by the
    // member's name.
    EXPECT_EQ(login->objectName(), QStringLiteral("loginWindow"));
    const std::pair<const char*, QWidget*> controls[] = {
        {"loginEdit", login->loginEdit()},
        {"passwordEdit", login->passwordEdit()},
        {"okButton", login->okButton()},
        {"cancelButton", login->cancelButton()},
    };
    for (const auto& [name, widget] : controls)
        EXPECT_EQ(control<QWidget>(name), widget) << name;
}

TEST_F(LoginTest, TabOrderAndBannersFollowTheFocus)
{
    EXPECT_EQ(focused(), login->loginEdit());
    EXPECT_TRUE(codeBanner()->isVisible());
    EXPECT_FALSE(passwordBanner()->isVisible());

    // Tab cycles code, password, OK, Cancel and back to code; the password banner stays up over
    // both buttons and the code banner returns only with the code field.
    const struct {
        QWidget* next;
        bool codeBanner;
    } tabPath[] = {
        {login->passwordEdit(), false},
        {login->okButton(), false},  // a button keeps the banner of the field before it
        {login->cancelButton(), false},
        {login->loginEdit(), true},
    };
    for (const auto& step : tabPath) {
        press(Qt::Key_Tab);
        EXPECT_EQ(focused(), step.next);
        EXPECT_EQ(codeBanner()->isVisible(), step.codeBanner) << step.next->objectName().toStdString();
        EXPECT_EQ(passwordBanner()->isVisible(), !step.codeBanner) << step.next->objectName().toStdString();
    }
}

// Return in the code field moves on to the password, Enter in the password moves to OK without a
// request, and only Return on OK sends the login.
TEST_F(LoginTest, CodeEnterPasswordEnterEnterLogsIn)
{
    type(QStringLiteral("1234"));
    press(Qt::Key_Return);
    EXPECT_EQ(focused(), login->passwordEdit());
    EXPECT_TRUE(passwordBanner()->isVisible());
    EXPECT_FALSE(codeBanner()->isVisible());

    type(QStringLiteral(" segredo "));
    press(Qt::Key_Enter);  // the keypad's Enter works the same
    EXPECT_EQ(focused(), login->okButton());
    EXPECT_EQ(stub.requestCount(), 0) << "Enter in the password only moves to OK";
    EXPECT_TRUE(passwordBanner()->isVisible());

    press(Qt::Key_Return);
    ASSERT_EQ(stub.requestCount(), 1);
    EXPECT_EQ(stub.lastRequest()->employeeId, QStringLiteral("1234"));
    EXPECT_EQ(stub.lastRequest()->password, QStringLiteral(" segredo ")) << "sent with its blanks";
    EXPECT_TRUE(login->loggedIn());
    EXPECT_EQ(login->result(), QDialog::Accepted);
    EXPECT_FALSE(login->isVisible());
    EXPECT_TRUE(messages.messages().isEmpty());
}

TEST_F(LoginTest, BlankCodeOrPasswordIsAskedForAgain)
{
    // A blank code is checked first: with both fields blank, the message asks for a user and the
    // focus goes to the code field.
    const struct {
        QString code;
        QString password;
        QString message;
        QLineEdit* (LoginWindow::*field)() const;
    } cases[] = {
        {QString(), QStringLiteral("x"), QStringLiteral("Defina um usuário"), &LoginWindow::loginEdit},
        {QStringLiteral("   "), QStringLiteral("   "), QStringLiteral("Defina um usuário"), &LoginWindow::loginEdit},
        {QStringLiteral("12"), QString(), QStringLiteral("Defina uma senha"), &LoginWindow::passwordEdit},
        {QStringLiteral("12"), QStringLiteral(" \t "), QStringLiteral("Defina uma senha"), &LoginWindow::passwordEdit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        messages.clear();
        fillAndPressOK(c.code, c.password);
        expectAttention(c.message);
        // The member pointer calls the case's accessor on the window, giving the field the focus
        // should land on.
        EXPECT_EQ(focused(), ((*login).*c.field)());
        EXPECT_EQ(stub.requestCount(), 0);
        expectStillOpen();
    }
}

TEST_F(LoginTest, TheAnswerDecidesTheOutcome)
{
    // The window's outcome follows the service's answer text: success only when the answer repeats
    // the code exactly as typed, while the id sent is the converted number, so "007" goes out as
    // "7".
    const struct {
        const char* name;
        QString code;
        std::optional<QString> fixedAnswer;  // none: the stub checks the password
        QString sentId;
        std::optional<QString> message;
        bool success;
    } cases[] = {
        {"leading zeros are sent as the number", QStringLiteral("007"), std::nullopt, QStringLiteral("7"), {}, false},
        {"and succeed only when echoed as typed", QStringLiteral("007"), QStringLiteral("007"), QStringLiteral("7"),
         {}, true},
        {"a sign is allowed", QStringLiteral("+7"), QStringLiteral("+7"), QStringLiteral("7"), {}, true},
        {"8 characters are ignored", QStringLiteral("1234"), QStringLiteral("12345678"), QStringLiteral("1234"), {},
         false},
        {"9 characters are shown", QStringLiteral("1234"), QStringLiteral("123456789"), QStringLiteral("1234"),
         QStringLiteral("123456789"), false},
        {"blanks count", QStringLiteral("1234"), QStringLiteral("1234 "), QStringLiteral("1234"), {}, false},
        {"the service's refusal", QStringLiteral("4321"), std::nullopt, QStringLiteral("4321"),
         StubLoginService::rejectionText(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window, because a success hides the previous one.
        openLogin(stub.serverUrl());
        messages.clear();
        // In Normal mode the stub checks the password itself and the fixed text is empty.
        stub.setMode(c.fixedAnswer ? StubLoginService::Mode::FixedText : StubLoginService::Mode::Normal,
                     c.fixedAnswer.value_or(QString()));
        fillAndPressOK(c.code, QStringLiteral("sete"));
        EXPECT_EQ(stub.lastRequest()->employeeId, c.sentId);
        if (c.message) {
            expectAttention(*c.message);
        } else {
            EXPECT_TRUE(messages.messages().isEmpty());
        }
        EXPECT_EQ(login->loggedIn(), c.success);
        // The window hides exactly when the login succeeded.
        EXPECT_EQ(login->isVisible(), !c.success);
        // The fields stay as they were for another try.
        EXPECT_EQ(login->loginEdit()->text(), c.code);
    }
}

TEST_F(LoginTest, EscCancelsFromAnyControl)
{
    // Esc is tried from each control that accepts typing or leads to OK; each case reopens the
    // window, since Esc hides it.
    for (const char* name : {"loginEdit", "passwordEdit", "okButton"}) {
        SCOPED_TRACE(name);
        openLogin(stub.serverUrl());
        control<QWidget>(name)->setFocus();
        type(QStringLiteral("12"));
        press(Qt::Key_Escape);
        EXPECT_TRUE(login->cancelled());
        EXPECT_EQ(login->result(), QDialog::Rejected);
        EXPECT_FALSE(login->isVisible());
        EXPECT_FALSE(login->loggedIn());
    }
    // No control sends a request on Esc, even with a code typed.
    EXPECT_EQ(stub.requestCount(), 0);
}

// Closing the window gives the same Rejected result as Esc, but cancelled() stays false, which
// tells the two apart.
TEST_F(LoginTest, TheCloseBoxIsNotACancel)
{
    login->close();
    EXPECT_FALSE(login->cancelled());
    EXPECT_EQ(login->result(), QDialog::Rejected);
    EXPECT_FALSE(login->isVisible());
    EXPECT_FALSE(login->loggedIn());
}

// Acts from the window's own loop, while the OK click waits for the service: once ready() holds, or
// after ten seconds, so that a wait that never shows still ends.
void whileWaiting(const std::function<bool()>& ready, const std::function<void()>& act)
{
    // The timer and the clock are on the heap because the lambda outlives this function; [=]
    // copies both pointers and both std::function objects into it, so nothing refers to this frame
    // afterwards.
    auto* poll = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, [=] {
        if (!ready() && clock->elapsed() < 10000)
            return;
        // Cleanup comes before act, so a slow act that runs the event loop cannot see the timer
        // fire again.
        poll->stop();
        poll->deleteLater();
        delete clock;
        act();
    });
    // Polls every 20 ms; it must be started before the OK press, because the test resumes only
    // after the window has ended the attempt.
    poll->start(20);
}

TEST_F(LoginTest, AWaitShowsItsSecondsAndAddressAndEscOrCancelarGiveItUp)
{
    const struct {
        const char* name;
        std::function<void(LoginWindow&)> giveUp;
    } cases[] = {
        {"Esc", [](LoginWindow& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
        {"Cancelar", [](LoginWindow& window) { QTest::mouseClick(window.cancelButton(), Qt::LeftButton); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openLogin(stub.serverUrl());
        messages.clear();
        // Thirty seconds is longer than the ten-second fallback in whileWaiting, so no answer can
        // arrive before the test gives up.
        stub.setAnswerDelay(std::chrono::seconds(30));
        const int requestsBefore = stub.requestCount();
        const int answersBefore = stub.answerCount();
        QString statusText;
        bool controlsEnabled = true;
        // Waits for the status to read, for example, "Aguardando o serviço de login: 1 s" followed
        // by the address, then records it and the controls' state before giving up.
        whileWaiting([&] { return waitStatus()->isVisible() && waitStatus()->text().contains(": 1 s"); },
                     [&] {
                         statusText = waitStatus()->text();
                         controlsEnabled = login->loginEdit()->isEnabled() || login->passwordEdit()->isEnabled() ||
                                           login->okButton()->isEnabled();
                         // An impatient Enter asks nothing more.
                         QTest::keyClick(login.get(), Qt::Key_Return);
                         c.giveUp(*login);
                     });
        fillAndPressOK(QStringLiteral("1234"), QStringLiteral(" segredo "));

        EXPECT_EQ(statusText, QStringLiteral("Aguardando o serviço de login: 1 s\n") + stub.serverUrl());
        EXPECT_FALSE(controlsEnabled);
        // One request for the whole case, showing the extra Return added nothing.
        EXPECT_EQ(stub.requestCount() - requestsBefore, 1);
        EXPECT_EQ(stub.answerCount() - answersBefore, 0) << "given up before the service answered";
        // The window stays as it was, for another try.
        EXPECT_TRUE(messages.messages().isEmpty());
        // Giving up a pending call is not cancelling the window.
        EXPECT_FALSE(login->cancelled());
        expectStillOpen();
        EXPECT_FALSE(waitStatus()->isVisible());
        EXPECT_TRUE(codeBanner()->isVisible() || passwordBanner()->isVisible());
        EXPECT_EQ(focused(), login->okButton());
        EXPECT_EQ(login->loginEdit()->text(), QStringLiteral("1234"));

        // With no delay, Return on OK, which kept the focus, retries and logs in.
        stub.setAnswerDelay(std::chrono::milliseconds(0));
        press(Qt::Key_Return);
        EXPECT_TRUE(login->loggedIn());
        EXPECT_FALSE(login->isVisible());
    }
}

TEST_F(LoginTest, TheCloseBoxWhileWaitingGivesUpTheCallAndCloses)
{
    // The close box during a wait ends the call and the window, yet is neither a cancel nor a
    // login.
    stub.setAnswerDelay(std::chrono::seconds(30));
    // Closed once the service has the request: the call given up is one that was made.
    whileWaiting([&] { return waitStatus()->isVisible() && stub.requestCount() == 1; }, [&] { login->close(); });
    fillAndPressOK(QStringLiteral("1234"), QStringLiteral(" segredo "));
    EXPECT_EQ(stub.requestCount(), 1);
    EXPECT_EQ(stub.answerCount(), 0);
    EXPECT_FALSE(login->isVisible());
    EXPECT_FALSE(login->cancelled());
    EXPECT_FALSE(login->loggedIn());
    EXPECT_TRUE(messages.messages().isEmpty());
}

// A port on the stub's address that nobody listens on any more.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port; the probe closes when it goes out of scope, leaving
    // that port with no listener.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(StubHost, 0));
    return probe.serverPort();
}

TEST_F(LoginTest, ErrorsGoToTheGeneralDisplayAndTheWindowStays)
{
    // The dead server shares the stub's address and differs only in port.
    const QString deadServer = QStringLiteral("http://%1:%2").arg(StubHost.toString()).arg(closedPort());
    const struct {
        const char* name;
        QString code;
        StubLoginService::Mode mode;
        QString server;  // empty: the stub
        QString expectedText;  // empty: only the parts below
        QStringList expectedParts;
        int requests;
        // For these cases the message must end with the sentence naming the configuration key the
        // address came from.
        bool namesTheKey = false;  // the service was not reached or gave no answer
    } cases[] = {
        {"letters", QStringLiteral("12a"), StubLoginService::Mode::Normal, {},
         generalErrorText(QStringLiteral("'12a' is not a valid integer value")), {}, 0},
        {"blank around", QStringLiteral(" 12"), StubLoginService::Mode::Normal, {},
         generalErrorText(QStringLiteral("' 12' is not a valid integer value")), {}, 0},
        {"out of range", QStringLiteral("2147483648"), StubLoginService::Mode::Normal, {},
         generalErrorText(QStringLiteral("'2147483648' is not a valid integer value")), {}, 0},
        {"fault", QStringLiteral("1234"), StubLoginService::Mode::Fault, {},
         generalErrorText(QStringLiteral("Serviço em manutenção")), {}, 1},
        {"HTTP 500", QStringLiteral("1234"), StubLoginService::Mode::HttpError, {}, {},
         {QStringLiteral("Falha na comunicação"), QStringLiteral("Internal Server Error")}, 1, true},
        {"nobody listening", QStringLiteral("1234"), StubLoginService::Mode::Normal, deadServer, {},
         {QStringLiteral("Falha na comunicação"), deadServer}, 0, true},
        {"50 MB answer", QStringLiteral("1234"), StubLoginService::Mode::LargeAnswer, {}, {},
         {QStringLiteral("Resposta inválida do serviço de login"), QStringLiteral("a resposta passa de 64 KiB")}, 1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty server in a case means the stub's own address.
        openLogin(c.server.isEmpty() ? stub.serverUrl() : c.server);
        const int requestsBefore = stub.requestCount();
        messages.clear();
        // Every case sets the mode with the same text, which the fault case expects back in its
        // message.
        stub.setMode(c.mode, QStringLiteral("Serviço em manutenção"));
        fillAndPressOK(c.code, QStringLiteral(" segredo "));
        ASSERT_EQ(messages.messages().size(), 1);
        const MessageRequest& message = messages.messages().first();
        // Errors carry an error icon and no owner window, unlike the attention messages.
        EXPECT_EQ(message.icon, MessageIcon::Error);
        EXPECT_EQ(message.owner, nullptr);
        if (!c.expectedText.isEmpty()) {
            EXPECT_EQ(message.text, c.expectedText);
        }
        for (const QString& part : c.expectedParts)
            EXPECT_TRUE(message.text.contains(part)) << message.text.toStdString();
        if (c.namesTheKey) {
            EXPECT_TRUE(message.text.endsWith(
                QStringLiteral("\r\nO endereço do serviço de login vem da chave servidor da seção [ws] do arquivo de "
                               "configuração sistema_quv.ini da pasta %1.")
                    .arg(configFolder())))
                << message.text.toStdString();
        }
        // Short enough for a message box, whatever came over the wire.
        EXPECT_LT(message.text.size(), 1000);
        EXPECT_EQ(stub.requestCount() - requestsBefore, c.requests);
        expectStillOpen();
        EXPECT_EQ(login->loginEdit()->text(), c.code);
    }
}

TEST_F(LoginTest, AServiceAddressTheFileLacksIsExplainedWithTheDefaultUsed)
{
    // The fallback address comes from the build settings.
    const QString defaultServer = QStringLiteral(TESSIVAR_DEFAULT_WS_SERVER);
    const struct {
        const char* name;
        std::optional<QByteArray> content;  // none: no file
        QString problem;
    } cases[] = {
        {"missing file", std::nullopt, QStringLiteral("O arquivo de configuração sistema_quv.ini não existe na pasta %1.")},
        {"no servidor key", QByteArray("[WS]\r\nserver=http://127.0.0.7\r\n"),
         QStringLiteral("Na seção [ws] do arquivo de configuração sistema_quv.ini da pasta %1, falta a chave servidor.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        login.reset();
        // The file is always created, with empty content when the case has none, and then removed
        // to make the missing-file case.
        config.emplace(c.content.value_or(QByteArray()));
        if (!c.content) {
            ASSERT_TRUE(QFile::remove(config->path()));
        }
        showLogin();
        messages.clear();
        fillAndPressOK(QStringLiteral("1234"), QStringLiteral(" segredo "));
        ASSERT_EQ(messages.messages().size(), 1);
        const QString text = messages.messages().first().text;
        // Whatever the default address did, the message says where it came from and why.
        EXPECT_TRUE(text.contains(defaultServer + QStringLiteral("/InstaladorQUV/"))) << text.toStdString();
        const QString explanation = c.problem.arg(configFolder()) +
                                    QStringLiteral(" Foi usado o serviço de login padrão do programa, %1.").arg(defaultServer);
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n") + explanation)) << text.toStdString();
        expectStillOpen();
    }
    // The default address is not the stub, so the stub never receives a request.
    EXPECT_EQ(stub.requestCount(), 0);
}

TEST_F(LoginTest, AFailedAttemptCanBeRepeated)
{
    // A fault answer leaves the window open with its fields and the focus on OK, so a second
    // Return retries.
    stub.setMode(StubLoginService::Mode::Fault, QStringLiteral("Serviço em manutenção"));
    fillAndPressOK(QStringLiteral("1234"), QStringLiteral(" segredo "));
    ASSERT_EQ(messages.messages().size(), 1);
    expectStillOpen();

    stub.setMode(StubLoginService::Mode::Normal);
    press(Qt::Key_Return);
    // Two requests: the failed one and the successful retry.
    EXPECT_EQ(stub.requestCount(), 2);
    EXPECT_TRUE(login->loggedIn());
    EXPECT_FALSE(login->isVisible());
}

TEST(EmployeeId, ConvertsSignedDecimalIntegersOnly)
{
    // Only an optional sign followed by ASCII decimal digits within the qint32 range converts;
    // blanks, a lone sign, a doubled sign, hex, currency, exponents, other scripts' digits and
    // empty text are refused.
    const struct {
        QString text;
        std::optional<qint32> value;
    } cases[] = {
        {QStringLiteral("7"), 7},
        {QStringLiteral("007"), 7},
        {QStringLiteral("+5"), 5},
        {QStringLiteral("-5"), -5},
        {QStringLiteral("2147483647"), std::numeric_limits<qint32>::max()},
        {QStringLiteral("-2147483648"), std::numeric_limits<qint32>::min()},
        {QStringLiteral("00000000000000000000012"), 12},
        {QStringLiteral("2147483648"), std::nullopt},
        {QStringLiteral("-2147483649"), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
        {QStringLiteral(" 12"), std::nullopt},
        {QStringLiteral("12 "), std::nullopt},
        {QStringLiteral("1 2"), std::nullopt},
        {QStringLiteral("+"), std::nullopt},
        {QStringLiteral("--5"), std::nullopt},
        {QStringLiteral("0x10"), std::nullopt},
        {QStringLiteral("$10"), std::nullopt},
        {QStringLiteral("1e3"), std::nullopt},
        {QStringLiteral("١٢"), std::nullopt},  // digits of another script
        {QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        if (c.value) {
            EXPECT_EQ(employeeIdFromText(c.text), *c.value);
            continue;
        }
        // A refused text must throw ProgramError whose message quotes the text as given; a return
        // counts as a failure.
        try {
            employeeIdFromText(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const ProgramError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(c.text));
        }
    }
}

}  // namespace
