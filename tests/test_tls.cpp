// Encrypted connections, against a pair of sandbox servers of this test's own, started by
// scripts/sandbox --tls with certificates of a test authority (each naming its server's address).

#include "Children.h"
#include "Cipher.h"
#include "Config.h"
#include "MainWindow.h"
#include "MessageRecorder.h"
#include "ResultSet.h"
#include "Sandbox.h"
#include "ServerConnections.h"
#include "ServerSide.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using sandbox::ConfigFile;

namespace {

const QString TlsLocalHost = QStringLiteral(TESSIVAR_TEST_TLS_LOCAL_HOST);
const QString TlsCentralHost = QStringLiteral(TESSIVAR_TEST_TLS_CENTRAL_HOST);
const QString SandboxBase = QStringLiteral(TESSIVAR_SOURCE_DIR "/build/sandbox");

QString sandboxName() { return QStringLiteral("tls-") + TlsLocalHost; }
QString testAuthority() { return SandboxBase + QLatin1Char('/') + sandboxName() + QStringLiteral("/tls/ca.pem"); }

// Runs scripts/sandbox with the TLS pair's name and addresses; its output on failure.
QString runSandbox(const QString& command)
{
    QProcess script;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSIVAR_SANDBOX_DIR"), SandboxBase);
    environment.insert(QStringLiteral("TESSIVAR_SANDBOX_PASSWORD"), sandbox::password());
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"), {QStringLiteral(TESSIVAR_SOURCE_DIR "/scripts/sandbox"), command,
                                          QStringLiteral("--name"), sandboxName(), QStringLiteral("--tls"),
                                          QStringLiteral("--local-ip"), TlsLocalHost, QStringLiteral("--central-ip"),
                                          TlsCentralHost});
    if (!script.waitForFinished(180000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0)
        return QStringLiteral("sandbox %1 failed: ").arg(command) + QString::fromLocal8Bit(script.readAll());
    return {};
}

class TlsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        startFailure = runSandbox(QStringLiteral("start"));
        if (!startFailure.isEmpty())
            return;
        database = QStringLiteral("tls_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        for (const QString& host : {TlsLocalHost, TlsCentralHost}) {
            Connection admin;
            admin.open(sandbox::params(host));
            admin.exec(QStringLiteral("create database `%1`").arg(database));
            admin.exec(QStringLiteral("create table `%1`.filial (filial_id int primary key, versao varchar(20))").arg(database));
            admin.exec(QStringLiteral("insert into `%1`.filial values (1, '2.0.2.2'), (12, '001.002.003.4')").arg(database));
        }
    }

    static void TearDownTestSuite()
    {
        if (!startFailure.isEmpty())
            return;
        for (const QString& host : {TlsLocalHost, TlsCentralHost}) {
            Connection admin;
            admin.open(sandbox::params(host));
            admin.exec(QStringLiteral("drop database if exists `%1`").arg(database));
        }
        runSandbox(QStringLiteral("stop"));
    }

    void SetUp() override { ASSERT_TRUE(startFailure.isEmpty()) << startFailure.toStdString(); }

    // Both servers of the TLS pair, with the given [tls] lines.
    QMap<QString, QStringList> configWith(const QStringList& tlsLines, const QString& localHost = TlsLocalHost) const
    {
        QMap<QString, QStringList> sections{
            {QStringLiteral("ip"),
             {QStringLiteral("local=") + localHost, QStringLiteral("central=") + TlsCentralHost,
              QStringLiteral("database=") + database,
              QStringLiteral("senha=") + cipherText(QStringLiteral("E"), sandbox::password(), cipherKey())}},
            {QStringLiteral("FilialMatriz"), {QStringLiteral("CodFisica=12"), QStringLiteral("CodLogica=12")}},
        };
        if (!tlsLines.isEmpty())
            sections.insert(QStringLiteral("tls"), tlsLines);
        return sections;
    }

    // "chave ... da seção [tls] do arquivo de configuração sistema_quv.ini da pasta ..." of the file.
    static QString whereIs(const ConfigFile& file, const QString& key)
    {
        return QStringLiteral("chave %1 da seção [tls] do arquivo de configuração sistema_quv.ini da pasta %2")
            .arg(key, QDir::toNativeSeparators(QFileInfo(file.path()).absolutePath()));
    }

    // The text of the local connection's failure, or nothing when it connected.
    std::optional<QString> localFailure(const ConfigFile& file)
    {
        servers.local.db.close();
        try {
            connectLocal(servers, ProgramConfig(file.path()));
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return std::nullopt;
    }

    // What the local TLS server's general log holds of sessions other than the reading one.
    static int loggedOtherSessions(Connection& admin)
    {
        const ResultSet rows = admin.query(
            QStringLiteral("select count(*) as n from mysql.general_log where thread_id <> connection_id()"));
        return rows.text(0, QStringLiteral("n")).toInt();
    }

    // A session of an administrator over TLS, trusting the test authority.
    static Connection encryptedAdmin(const QString& host)
    {
        ConnectionParams params = sandbox::params(host);
        params.tlsRequired = true;
        params.tlsAuthorities = testAuthority();
        Connection admin;
        admin.open(params);
        return admin;
    }

    // Until the server lists that many sessions matching the condition; false when it never does.
    static bool awaitSessions(Connection& admin, const QString& condition, int count)
    {
        const QString sql = QStringLiteral("select count(*) from information_schema.processlist where ") + condition;
        for (int poll = 0; poll < 500; ++poll) {
            if (admin.query(sql).field(0, 0).copy()->toInt() == count)
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    // Until the session runs its sleep.
    static bool awaitSleep(Connection& admin, unsigned long threadId)
    {
        return awaitSessions(admin, QStringLiteral("id = %1 and info like 'select sleep%'").arg(threadId), 1);
    }

    static inline QString startFailure;
    static inline QString database;
    ServerPair servers;
};

// While it lives, the server refuses every session that is not encrypted: any session of the
// program that gets in is encrypted.
class EncryptedOnly {
public:
    explicit EncryptedOnly(Connection& admin) : admin_(admin)
    {
        before_ = admin_.query(QStringLiteral("select @@global.require_secure_transport")).field(0, 0).copy().value();
        admin_.exec(QStringLiteral("set global require_secure_transport = on"));
    }
    ~EncryptedOnly()
    {
        try {
            admin_.exec(QStringLiteral("set global require_secure_transport = ") + QString::fromLatin1(before_));
        } catch (const DbError&) {
            // The server went away; it starts again with its own settings.
        }
    }
    EncryptedOnly(const EncryptedOnly&) = delete;
    EncryptedOnly& operator=(const EncryptedOnly&) = delete;

private:
    Connection& admin_;
    QByteArray before_;
};

TEST_F(TlsTest, ExigirConnectsEncryptedAndDesligadoAsBefore)
{
    // The authority named by a path relative to the program's folder (the configuration's).
    ConfigFile relative(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=autoridades/teste.pem")}));
    const QString folder = QFileInfo(relative.path()).absolutePath();
    ASSERT_TRUE(QDir(folder).mkpath(QStringLiteral("autoridades")));
    ASSERT_TRUE(QFile::copy(testAuthority(), folder + QStringLiteral("/autoridades/teste.pem")));

    const struct {
        const char* name;
        const ConfigFile* file;
        QStringList tls;  // when no file is given
        bool encrypted;
    } cases[] = {
        {"exigir with the authority's absolute path", nullptr,
         {QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority()}, true},
        {"EXIGIR in capitals", nullptr, {QStringLiteral("local=EXIGIR"), QStringLiteral("ca=") + testAuthority()}, true},
        {"relative path", &relative, {}, true},
        {"desligado", nullptr, {QStringLiteral("local=desligado"), QStringLiteral("ca=") + testAuthority()}, false},
        {"no [tls] section", nullptr, {}, false},
        {"only the other server's key", nullptr, {QStringLiteral("central=exigir")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ConfigFile> own;
        if (!c.file)
            own.emplace(configWith(c.tls));
        const std::optional<QString> failure = localFailure(c.file ? *c.file : *own);
        ASSERT_FALSE(failure) << failure->toStdString();
        const SessionEncryption encryption = sessionEncryption(servers.local.db);
        EXPECT_EQ(encryption.encrypted(), c.encrypted);
        EXPECT_EQ(encryption.version.startsWith(QLatin1String("TLS")), c.encrypted) << encryption.version.toStdString();
        // The session answers statements, encrypted or not.
        EXPECT_EQ(servers.local.db.query(QStringLiteral("select versao from filial where filial_id = 12"))
                      .text(0, QStringLiteral("versao")),
                  QStringLiteral("001.002.003.4"));
    }
}

TEST_F(TlsTest, ARefusedCertificateIsSaidAndNoStatementIsSent)
{
    // Another authority, which never signed the server's certificate.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString otherAuthority = other.filePath(QStringLiteral("outra.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Outra autoridade"), QStringLiteral("-keyout"),
                   other.filePath(QStringLiteral("outra-key.pem")), QStringLiteral("-out"), otherAuthority});
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();

    // The same server reached by an address its certificate does not name: "127.N" is 127.0.0.N.
    const QString otherAddress = QStringLiteral("127.") + TlsLocalHost.section(QLatin1Char('.'), 3);
    const struct {
        const char* name;
        QStringList tls;
        QString host;
        QString why;  // {ca}: the configuration file's "chave ca ..." text
    } cases[] = {
        {"another authority", {QStringLiteral("local=exigir"), QStringLiteral("ca=") + otherAuthority}, TlsLocalHost,
         QStringLiteral("não foi assinado por nenhuma autoridade do arquivo ") + otherAuthority +
             QStringLiteral(" ({ca})")},
        {"the system's authorities", {QStringLiteral("local=exigir"), QStringLiteral("ca=")}, TlsLocalHost,
         QStringLiteral("não foi assinado por nenhuma autoridade do sistema (a {ca} está vazia)")},
        {"another address", {QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority()}, otherAddress,
         QStringLiteral("não foi emitido para o endereço ") + otherAddress},
    };

    Connection admin;
    admin.open(sandbox::params(TlsLocalHost));
    admin.exec(QStringLiteral("set global log_output = 'TABLE'"));
    admin.exec(QStringLiteral("set global general_log = 1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigFile file(configWith(c.tls, c.host));
        admin.exec(QStringLiteral("truncate table mysql.general_log"));
        const std::optional<QString> failure = localFailure(file);
        ASSERT_TRUE(failure) << "connected";
        const QString expected = QStringLiteral("O certificado do servidor local (%1) não é confiável: %2. A conexão foi "
                                                "recusada e nenhum comando foi enviado ao servidor. (TLS/SSL error: ")
                                     .arg(c.host, QString(c.why).replace(QLatin1String("{ca}"),
                                                                         whereIs(file, QStringLiteral("ca"))));
        EXPECT_TRUE(failure->startsWith(expected)) << failure->toStdString();
        EXPECT_FALSE(servers.local.db.isOpen());
        // The server saw no session of ours at all: no login, no statement.
        EXPECT_EQ(loggedOtherSessions(admin), 0);
    }
    // The log does record a session that does get in, so its silence above means something.
    ConfigFile trusted(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority()}));
    admin.exec(QStringLiteral("truncate table mysql.general_log"));
    ASSERT_FALSE(localFailure(trusted));
    EXPECT_GT(loggedOtherSessions(admin), 0);
    admin.exec(QStringLiteral("set global general_log = 0"));
}

TEST_F(TlsTest, TheCentralServersRefusalReachesItsFinalMessage)
{
    ConfigFile file(configWith({QStringLiteral("central=exigir"), QStringLiteral("ca=")}));
    CentralRetryPolicy policy;
    policy.pause = 0ms;
    try {
        connectCentral(servers.central, ProgramConfig(file.path()), policy);
        ADD_FAILURE() << "connected";
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("Erro ao conectar no servidor central após 4 tentativas. Verifique "
                                                   "sua conexão.\r\nDetalhes: O certificado do servidor central (%1) "
                                                   "não é confiável: não foi assinado por nenhuma autoridade do sistema")
                                        .arg(TlsCentralHost)))
            << text.toStdString();
    }
    EXPECT_FALSE(servers.central.db.isOpen());
}

TEST_F(TlsTest, AServerWithoutTlsIsRefusedWhenTlsIsRequired)
{
    // The ordinary sandbox servers offer no TLS.
    ConfigFile file(configWith({QStringLiteral("local=exigir")}, sandbox::localHost()));
    const std::optional<QString> failure = localFailure(file);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("O servidor local (%1) não aceita conexões criptografadas (TLS), que a "
                                                   "%2 exige. A conexão foi recusada e nenhum comando foi enviado ao "
                                                   "servidor. (")
                                        .arg(sandbox::localHost(), whereIs(file, QStringLiteral("local")))))
        << failure->toStdString();
}

TEST_F(TlsTest, ASettingThatIsNotValidNamesItsKey)
{
    QTemporaryDir folder;
    const QString garbage = folder.filePath(QStringLiteral("lixo.pem"));
    QFile garbageFile(garbage);
    ASSERT_TRUE(garbageFile.open(QIODevice::WriteOnly));
    garbageFile.write("isto não é um certificado\n");
    garbageFile.close();
    const QString missing = folder.filePath(QStringLiteral("nao-existe.pem"));

    const struct {
        QStringList tls;
        QString message;  // {local}, {ca}: the file's "chave local ..." and "chave ca ..."
    } cases[] = {
        {{QStringLiteral("local=sim")}, QStringLiteral("O valor \"sim\" da {local} não é válido: use desligado ou exigir.")},
        {{QStringLiteral("local=exigir"), QStringLiteral("ca=") + missing},
         QStringLiteral("O arquivo de autoridades ") + QDir::toNativeSeparators(missing) +
             QStringLiteral(" ({ca}) não pode ser lido: ")},
        {{QStringLiteral("local=exigir"), QStringLiteral("ca=") + garbage},
         QStringLiteral("O arquivo ") + QDir::toNativeSeparators(garbage) +
             QStringLiteral(" ({ca}) não contém nenhum certificado de autoridade no formato PEM.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tls.join(QLatin1Char(' ')).toStdString());
        ConfigFile file(configWith(c.tls));
        const std::optional<QString> failure = localFailure(file);
        ASSERT_TRUE(failure);
        const QString expected = QString(c.message)
                                     .replace(QLatin1String("{local}"), whereIs(file, QStringLiteral("local")))
                                     .replace(QLatin1String("{ca}"), whereIs(file, QStringLiteral("ca")));
        EXPECT_TRUE(failure->startsWith(expected)) << failure->toStdString();
        // Nothing was tried: the host was never set.
        EXPECT_TRUE(servers.local.db.params().host.isEmpty());
    }
}

TEST_F(TlsTest, TheMainWindowShowsWhichConnectionIsEncrypted)
{
    MessageRecorder messages;
    ConfigFile file(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority(),
                                QStringLiteral("central=desligado")}));
    MainWindow window(servers, ProgramConfig(file.path()), MainWindowSettings::withRetryPause(1ms));
    window.startUp();
    EXPECT_EQ(messages.texts(), QStringList());
    // What each server says of its session.
    const SessionEncryption local = sessionEncryption(servers.local.db);
    ASSERT_TRUE(local.version.startsWith(QLatin1String("TLS"))) << local.version.toStdString();
    EXPECT_EQ(child<QLabel>(&window, "localEncryptionLabel")->text(), local.version);
    EXPECT_EQ(child<QLabel>(&window, "localEncryptionLabel")->toolTip(),
              QStringLiteral("Conexão criptografada (%1, %2).").arg(local.version, local.cipher));
    EXPECT_FALSE(sessionEncryption(servers.central.db).encrypted());
    EXPECT_EQ(child<QLabel>(&window, "centralEncryptionLabel")->text(), QStringLiteral("nenhuma"));
    EXPECT_EQ(child<QLabel>(&window, "localVersionLabel")->text(), QStringLiteral("1.2.3.4"));
}

// Under exigir, a session the server ended while it sat idle (an administrator's KILL) is
// replaced before the next statement without a word, by an encrypted one, as often as it happens.
TEST_F(TlsTest, AnIdleEncryptedSessionTheServerEndedIsReplacedByAnEncryptedOne)
{
    ConfigFile file(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority()}));
    Connection admin = encryptedAdmin(TlsLocalHost);
    const EncryptedOnly encryptedOnly(admin);
    ASSERT_FALSE(localFailure(file));
    Connection& local = servers.local.db;
    const std::uint64_t first = local.sessionNumber();
    for (std::uint64_t ended = 1; ended <= 2; ++ended) {
        SCOPED_TRACE(ended);
        const unsigned long thread = local.threadId();
        admin.exec(QStringLiteral("kill connection %1").arg(thread));
        ASSERT_TRUE(awaitSessions(admin, QStringLiteral("id = %1").arg(thread), 0));
        EXPECT_EQ(local.query(QStringLiteral("select versao from filial where filial_id = 12")).text(0, QStringLiteral("versao")),
                  QStringLiteral("001.002.003.4"));
        EXPECT_EQ(local.sessionNumber(), first + ended);
        EXPECT_NE(local.threadId(), thread);
        EXPECT_TRUE(sessionEncryption(local).encrypted());
    }
}

// Under exigir, a stop ends the statement in flight through a second session, encrypted as well
// (the server takes no other), and leaves the session itself as it was.
TEST_F(TlsTest, AStopOverTlsEndsOnlyTheStatement)
{
    ConfigFile file(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority()}));
    Connection admin = encryptedAdmin(TlsLocalHost);
    const EncryptedOnly encryptedOnly(admin);
    ASSERT_FALSE(localFailure(file));
    Connection& local = servers.local.db;
    const unsigned long thread = local.threadId();
    const std::uint64_t session = local.sessionNumber();
    auto sleeping = servers.local.run([](Connection& db) { db.exec(QStringLiteral("select sleep(20)")); });
    ASSERT_TRUE(awaitSleep(admin, thread));
    servers.local.cancelRunning();
    try {
        sleeping.get();
        ADD_FAILURE() << "the statement ran to its end";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.cancelled()) << error.what();
        EXPECT_FALSE(error.connectionLost()) << error.what();
    }
    local.clearCancel();
    // The same session, still encrypted, answers the next statement.
    EXPECT_EQ(local.query(QStringLiteral("select versao from filial where filial_id = 12")).text(0, QStringLiteral("versao")),
              QStringLiteral("001.002.003.4"));
    EXPECT_EQ(local.threadId(), thread);
    EXPECT_EQ(local.sessionNumber(), session);
    EXPECT_TRUE(sessionEncryption(local).encrypted());
}

// Under exigir, a session the server ends while a statement runs fails that statement as a lost
// connection, as an unencrypted one does (the TLS layer names it otherwise), so the next
// statement runs in a new encrypted session instead of failing once more.
TEST_F(TlsTest, AnEncryptedSessionEndedDuringAStatementIsLostAndReplaced)
{
    ConfigFile file(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority()}));
    Connection admin = encryptedAdmin(TlsLocalHost);
    const EncryptedOnly encryptedOnly(admin);
    ASSERT_FALSE(localFailure(file));
    Connection& local = servers.local.db;
    const unsigned long thread = local.threadId();
    const std::uint64_t session = local.sessionNumber();
    auto sleeping = servers.local.run([](Connection& db) { db.exec(QStringLiteral("select sleep(20)")); });
    ASSERT_TRUE(awaitSleep(admin, thread));
    admin.exec(QStringLiteral("kill connection %1").arg(thread));
    try {
        sleeping.get();
        ADD_FAILURE() << "the statement outlived its session";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.connectionLost()) << error.what();
        EXPECT_FALSE(error.cancelled()) << error.what();
        EXPECT_EQ(error.server(), QStringLiteral("servidor local (%1)").arg(TlsLocalHost));
    }
    EXPECT_EQ(local.query(QStringLiteral("select versao from filial where filial_id = 12")).text(0, QStringLiteral("versao")),
              QStringLiteral("001.002.003.4"));
    EXPECT_EQ(local.sessionNumber(), session + 1);
    EXPECT_TRUE(sessionEncryption(local).encrypted());
}

}  // namespace
