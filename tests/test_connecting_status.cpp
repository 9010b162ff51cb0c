// The start-up status window while the central server is tried: each attempt's error in sight,
// and Cancelar (or Esc) stopping the attempts without waiting for a time-out.

#include "Cipher.h"
#include "Config.h"
#include "ConnectingStatus.h"
#include "Sandbox.h"
#include "ServerConnections.h"
#include "ServerSide.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// A configuration whose central server is the given host.
std::unique_ptr<sandbox::ConfigFile> configWithCentral(const QString& host)
{
    return std::make_unique<sandbox::ConfigFile>(QMap<QString, QStringList>{
        {QStringLiteral("ip"),
         {QStringLiteral("central=") + host, QStringLiteral("database=mysql"),
          QStringLiteral("senha=") + cipherText(QStringLiteral("E"), sandbox::password(), cipherKey())}},
    });
}

// A server that takes connections on port 3306 and never greets them, as a frozen server does: a
// client waits for it until its connect time-out (60 s for the central server).
class FrozenServer {
public:
    FrozenServer()
    {
        for (int last = 200; last < 255 && !server_.isListening(); ++last)
            server_.listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(last)), 3306);
    }
    bool listening() const { return server_.isListening(); }
    QString host() const { return server_.serverAddress().toString(); }

private:
    QTcpServer server_;
};

// The client library's own words for a host where nothing listens.
QString deadHostError()
{
    return QStringLiteral("servidor central (%1): Can't connect to server on '%1'").arg(sandbox::deadHost());
}

}  // namespace

TEST(ConnectingStatus, EachCentralAttemptShowsItsOwnError)
{
    const auto file = configWithCentral(sandbox::deadHost());
    ConnectingStatus status;
    CentralRetryPolicy policy = status.centralRetryPolicy(1ms);
    QStringList shown;
    policy.onFailure = [&, show = policy.onFailure](int attempt, int attempts, const QString& error) {
        show(attempt, attempts, error);
        EXPECT_TRUE(status.isVisible());
        EXPECT_TRUE(status.cancelButton->isVisible());
        shown << status.detailsLabel->text();
    };
    ServerSide central{Side::Central};
    try {
        connectCentral(central, ProgramConfig(file->path()), policy);
        FAIL() << "connected to a dead host";
    } catch (const DbError& error) {
        EXPECT_FALSE(error.cancelled());
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Erro ao conectar no servidor central após 4 tentativas. "
                                                              "Verifique sua conexão.\r\nDetalhes: ") +
                                               deadHostError()))
            << error.what();
    }
    ASSERT_EQ(shown.size(), 4);
    for (int attempt = 1; attempt <= 4; ++attempt)
        EXPECT_TRUE(shown[attempt - 1].startsWith(
            QStringLiteral("A tentativa %1 de 4 falhou: ").arg(attempt) + deadHostError()))
            << shown[attempt - 1].toStdString();

    // What start-up does next cannot be cancelled: the button goes, and so does the old error.
    status.say(QStringLiteral("Lendo as versões dos servidores..."));
    EXPECT_FALSE(status.cancelButton->isVisible());
    EXPECT_FALSE(status.detailsLabel->isVisible());
}

TEST(ConnectingStatus, CancelStopsTheAttemptsAtOnce)
{
    FrozenServer frozen;
    ASSERT_TRUE(frozen.listening());
    const struct {
        const char* name;
        QString host;
        std::chrono::milliseconds pause;
        bool byEsc;
        QString expected;
    } cases[] = {
        // The first attempt waits for a greeting that never comes.
        {"Cancelar while the attempt waits", frozen.host(), 1ms, false,
         QStringLiteral("Conexão com o servidor central cancelada pelo usuário na tentativa 1 de 4.")},
        // The first attempt fails at once; the cancel comes in the pause after it.
        {"Esc in the pause", sandbox::deadHost(), 60000ms, true,
         QStringLiteral("Conexão com o servidor central cancelada pelo usuário na tentativa 1 de 4.\r\nDetalhes: ") +
             deadHostError()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = configWithCentral(c.host);
        ConnectingStatus status;
        CentralRetryPolicy policy = status.centralRetryPolicy(c.pause);
        int attempts = 0;
        policy.onAttempt = [&, say = policy.onAttempt](int attempt, int total) {
            say(attempt, total);
            ++attempts;
            // The technician acts a moment later, while the program waits.
            QTimer::singleShot(300ms, &status, [&status, byEsc = c.byEsc] {
                if (byEsc)
                    QTest::keyClick(&status, Qt::Key_Escape);
                else
                    QTest::mouseClick(status.cancelButton, Qt::LeftButton);
            });
        };
        ServerSide central{Side::Central};
        QElapsedTimer clock;
        clock.start();
        try {
            connectCentral(central, ProgramConfig(file->path()), policy);
            ADD_FAILURE() << "connected";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.cancelled());
            EXPECT_TRUE(error.message().startsWith(c.expected)) << error.what();
        }
        // Far below the 60 s that either wait would last without the cancel.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_EQ(attempts, 1);
        EXPECT_TRUE(status.cancelled());
        EXPECT_FALSE(central.db.isOpen());
    }
}
