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

// The TLS pair's addresses and the sandbox folder come from compile definitions, so the test and
// scripts/sandbox agree on them.
const QString TlsLocalHost = QStringLiteral(TESSIVAR_TEST_TLS_LOCAL_HOST);
const QString TlsCentralHost = QStringLiteral(TESSIVAR_TEST_TLS_CENTRAL_HOST);
const QString SandboxBase = QStringLiteral(TESSIVAR_SOURCE_DIR "/build/sandbox");

QString sandboxName() { return QStringLiteral("tls-") + TlsLocalHost; }
QString tlsFolder() { return SandboxBase + QLatin1Char('/') + sandboxName() + QStringLiteral("/tls"); }
QString testAuthority() { return tlsFolder() + QStringLiteral("/ca.pem"); }

// Runs openssl; its error output when it fails.
QString runOpenssl(const QStringList& arguments)
{
    // Stdout and stderr are merged, so readAll returns whatever openssl printed. A timeout after
    // 60 s, a crash or a non-zero exit all count as failure. An empty string means success.
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: ").arg(arguments.join(QLatin1Char(' '))) +
               QString::fromLocal8Bit(openssl.readAll());
    return {};
}

// A certificate of the central TLS server's own key, signed by the test authority for its address,
// valid only between two dates (YYYYMMDDHHMMSSZ); its error when openssl could not make it.
QString writeDatedCertificate(const QTemporaryDir& work, const QString& start, const QString& end, const QString& out)
{
    // Sets up a throwaway openssl ca in the work folder: a settings file, an empty index and a
    // serial. It then makes a request from the central server's existing key and signs it with the
    // test authority. Each call truncates the index, so one work folder serves several
    // certificates. unique_subject = no and the fixed CN let the same subject be signed again.
    const QString folder = work.path();
    QFile settings(folder + QStringLiteral("/ca.cnf"));
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write the openssl settings");
    // subjectAltName names the central host's IP, so a certificate made here passes the address
    // check. That leaves its dates as the only thing wrong with it.
    settings.write(QStringLiteral("[ca]\ndefault_ca = test\n[test]\ndatabase = %1/index.txt\nnew_certs_dir = %1\n"
                                  "serial = %1/serial\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
                                  "[any]\ncommonName = supplied\n[server]\nsubjectAltName = IP:%2\n"
                                  "basicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n")
                       .arg(folder, TlsCentralHost)
                       .toUtf8());
    settings.close();
    QFile index(folder + QStringLiteral("/index.txt"));
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write the certificate index");
    index.close();
    QFile serial(folder + QStringLiteral("/serial"));
    if (!serial.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write the serial file");
    // The first 16 hex digits of a fresh UUID give a 64-bit serial, followed by the newline
    // openssl expects in this file.
    serial.write(QUuid::createUuid().toRfc4122().toHex().left(16) + '\n');
    serial.close();
    const QString request = folder + QStringLiteral("/central.csr");
    QString failure = runOpenssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-key"),
                                  tlsFolder() + QStringLiteral("/central-key.pem"), QStringLiteral("-subj"),
                                  QStringLiteral("/CN=Tessivar sandbox central server"), QStringLiteral("-out"), request});
    // The signing step runs only if the request was made. The first error found is the one
    // returned.
    if (failure.isEmpty())
        failure = runOpenssl({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                              QStringLiteral("-config"), settings.fileName(), QStringLiteral("-extensions"),
                              QStringLiteral("server"), QStringLiteral("-cert"), testAuthority(), QStringLiteral("-keyfile"),
                              tlsFolder() + QStringLiteral("/ca-key.pem"), QStringLiteral("-in"), request,
                              QStringLiteral("-startdate"), start, QStringLiteral("-enddate"), end,
                              QStringLiteral("-out"), out});
    return failure;
}

// Gives the central TLS server another certificate while it runs (FLUSH SSL reads its files
// again), and its own back at the end.
class CentralCertificateSwap {
public:
    // original_ stays empty if the current certificate cannot be read. In that case nothing is
    // installed and the destructor has nothing to restore. swapped_ stays false if the replacement
    // cannot be read or installing it fails.
    explicit CentralCertificateSwap(const QString& replacement)
    {
        QFile current(path());
        if (current.open(QIODevice::ReadOnly))
            original_ = current.readAll();
        QFile other(replacement);
        if (original_.isEmpty() || !other.open(QIODevice::ReadOnly))
            return;
        swapped_ = install(other.readAll());
    }
    ~CentralCertificateSwap()
    {
        // Restores the original whenever it was read, even if the swap itself failed; rewriting
        // the same bytes changes nothing.
        if (!original_.isEmpty())
            install(original_);
    }
    bool swapped() const { return swapped_; }

private:
    static QString path() { return tlsFolder() + QStringLiteral("/central-cert.pem"); }
    // Returns false on a failed open or a short write, without reloading the server. Otherwise a
    // fresh admin session on the central host runs flush ssl, so the running server picks up the
    // new file.
    static bool install(const QByteArray& certificate)
    {
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(certificate) != certificate.size())
            return false;
        file.close();
        Connection admin;
        admin.open(sandbox::params(TlsCentralHost));
        admin.exec(QStringLiteral("flush ssl"));
        return true;
    }

    QByteArray original_;
    bool swapped_ = false;
};

// Runs scripts/sandbox with the TLS pair's name and addresses; its output on failure.
QString runSandbox(const QString& command)
{
    // The script gets the sandbox folder and password through its environment and the pair's name
    // and addresses as arguments. Output from both channels is returned only on failure. A start
    // or stop is allowed up to 180 s.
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
    // Starts the TLS pair once for the whole suite. If that fails, its output is kept and every
    // test's SetUp fails with it instead of attempting connections.
    static void SetUpTestSuite()
    {
        startFailure = runSandbox(QStringLiteral("start"));
        if (!startFailure.isEmpty())
            return;
        // A name unique to this run, tls_ followed by 12 hex digits of a UUID, keeps leftovers of
        // earlier runs from clashing. Both servers get the same database and rows, so either can
        // be reached as local or central.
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
        // If the start failed, nothing was created and nothing is stopped.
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
        // localHost lets a test name another server as local, such as the central TLS server or
        // the ordinary sandbox, with the rest unchanged. The [tls] section is left out entirely
        // when no lines are given.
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
        // The path is the configuration file's folder in native separators, matching how the
        // program names the key in its messages.
        return QStringLiteral("chave %1 da seção [tls] do arquivo de configuração sistema_quv.ini da pasta %2")
            .arg(key, QDir::toNativeSeparators(QFileInfo(file.path()).absolutePath()));
    }

    // The text of the local connection's failure, or nothing when it connected.
    std::optional<QString> localFailure(const ConfigFile& file)
    {
        // Closing first means every call makes a new connection and never reuses one from an
        // earlier case. Any std::exception from connectLocal becomes its text.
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
        // Counts rows only when the general log goes to a table, as the test that calls this
        // arranges. connection_id() excludes the admin session's own truncate and count.
        const ResultSet rows = admin.query(
            QStringLiteral("select count(*) as n from mysql.general_log where thread_id <> connection_id()"));
        return rows.text(0, QStringLiteral("n")).toInt();
    }

    // A session of an administrator over TLS, trusting the test authority.
    static Connection encryptedAdmin(const QString& host)
    {
        // Needed once EncryptedOnly is in force: the server then refuses unencrypted sessions, and
        // the admin must still get in to kill and watch sessions.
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
        // Polls up to 500 times, 10 ms apart, so it waits about 5 s plus the queries' own time
        // before giving up.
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
        // Waits until the session is actually inside select sleep, so the stop or kill that
        // follows lands mid-statement and not before it starts.
        return awaitSessions(admin, QStringLiteral("id = %1 and info like 'select sleep%'").arg(threadId), 1);
    }

    // How many connections the server has seen, ours that failed included.
    static qlonglong connectionsSeen(Connection& admin)
    {
        // The global Connections counter also goes up for attempts that fail in the handshake. The
        // difference between two readings therefore counts attempts, successful or not.
        return admin.query(QStringLiteral("show global status like 'Connections'")).text(0, QStringLiteral("Value")).toLongLong();
    }

    // Static members are shared by every test of the suite. servers is a member of each test, so
    // every test starts with closed connections.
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
        // The old value is kept as the raw bytes the server returned, then written back unchanged.
        before_ = admin_.query(QStringLiteral("select @@global.require_secure_transport")).field(0, 0).copy().value();
        admin_.exec(QStringLiteral("set global require_secure_transport = on"));
    }
    ~EncryptedOnly()
    {
        try {
            // Restores the setting even if the test failed, so later tests can again use
            // unencrypted sessions.
            admin_.exec(QStringLiteral("set global require_secure_transport = ") + QString::fromLatin1(before_));
        } catch (const DbError&) {
            // The server went away; it starts again with its own settings.
        }
    }
    // Copying is disabled: a copy would restore the same setting a second time, through the same
    // borrowed session.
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
    // A relative ca path is resolved against the configuration file's folder. The authority is
    // copied under autoridades there so that ca=autoridades/teste.pem resolves.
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
    // Cases that name no file get their own ConfigFile, made and removed within the iteration. The
    // relative case reuses the file prepared above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ConfigFile> own;
        if (!c.file)
            own.emplace(configWith(c.tls));
        const std::optional<QString> failure = localFailure(c.file ? *c.file : *own);
        ASSERT_FALSE(failure) << failure->toStdString();
        const SessionEncryption encryption = sessionEncryption(servers.local.db);
        EXPECT_EQ(encryption.encrypted(), c.encrypted);
        // The server's reported protocol version starts with TLS exactly when the session is
        // encrypted, and is something else otherwise.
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
    // A self-signed authority valid for one day, made fresh in a temporary folder, so it cannot
    // have signed the sandbox server's certificate.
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
    // The general log goes to a table so loggedOtherSessions can read it with SQL. It is truncated
    // before each case, so each count covers that case alone.
    admin.exec(QStringLiteral("set global log_output = 'TABLE'"));
    admin.exec(QStringLiteral("set global general_log = 1"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigFile file(configWith(c.tls, c.host));
        admin.exec(QStringLiteral("truncate table mysql.general_log"));
        const std::optional<QString> failure = localFailure(file);
        ASSERT_TRUE(failure) << "connected";
        // {ca} in a case's reason becomes the configuration file's text for the ca key. The
        // expected text stops before the TLS library's own error, which is not compared.
        const QString expected = QStringLiteral("O certificado do servidor local (%1) não é confiável: %2. A conexão foi "
                                                "recusada e nenhum comando foi enviado ao servidor. (TLS/SSL error: ")
                                     .arg(c.host, QString(c.why).replace(QLatin1String("{ca}"),
                                                                         whereIs(file, QStringLiteral("ca"))));
        EXPECT_TRUE(failure->startsWith(expected)) << failure->toStdString();
        // A refused handshake leaves the local connection closed, not half open.
        EXPECT_FALSE(servers.local.db.isOpen());
        // The server saw no session of ours at all: no login, no statement.
        EXPECT_EQ(loggedOtherSessions(admin), 0);
    }
    // The log does record a session that does get in, so its silence above means something.
    ConfigFile trusted(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority()}));
    admin.exec(QStringLiteral("truncate table mysql.general_log"));
    // The control case: a trusted session does appear in the log, so a count of zero above cannot
    // come from a log that records nothing.
    ASSERT_FALSE(localFailure(trusted));
    EXPECT_GT(loggedOtherSessions(admin), 0);
    admin.exec(QStringLiteral("set global general_log = 0"));
}

TEST_F(TlsTest, TheCentralServersRefusalIsSaidAfterItsFirstAttempt)
{
    // Another attempt would meet the same certificate: one is enough.
    ConfigFile file(configWith({QStringLiteral("central=exigir"), QStringLiteral("ca=")}));
    // With no pause and onAttempt counting calls, the test sees how many attempts were made
    // without waiting between them. An empty ca means the system's authorities, which did not sign
    // the sandbox certificate.
    CentralRetryPolicy policy;
    policy.pause = 0ms;
    int attempts = 0;
    policy.onAttempt = [&attempts](int, int) { ++attempts; };
    try {
        connectCentral(servers.central, ProgramConfig(file.path()), policy);
        // Reached only if connectCentral returned normally, which this test counts as a failure.
        ADD_FAILURE() << "connected";
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        EXPECT_TRUE(text.startsWith(QStringLiteral("O certificado do servidor central (%1) não é confiável: não foi "
                                                   "assinado por nenhuma autoridade do sistema")
                                        .arg(TlsCentralHost)))
            << text.toStdString();
    }
    EXPECT_EQ(attempts, 1);
    EXPECT_FALSE(servers.central.db.isOpen());
}

TEST_F(TlsTest, ACertificateOutOfItsDatesIsSaidAsSuchAfterOneAttempt)
{
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString checkClock = QStringLiteral("; confira também a data e a hora deste computador");
    // Both date ranges lie well outside the present. The certificate is otherwise valid, so only
    // its dates can cause the refusal.
    const struct {
        const char* name;
        const char* start;
        const char* end;
        QString why;
    } cases[] = {
        {"expired", "20200101000000Z", "20200201000000Z",
         QStringLiteral("venceu (o prazo de validade dele terminou)") + checkClock},
        {"not yet valid", "20990101000000Z", "20991231000000Z",
         QStringLiteral("ainda não é válido (o prazo de validade dele começa numa data futura)") + checkClock},
    };
    Connection admin;
    admin.open(sandbox::params(TlsCentralHost));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString certificate = work.filePath(QLatin1String(c.name) + QStringLiteral(".pem"));
        ASSERT_EQ(writeDatedCertificate(work, QLatin1String(c.start), QLatin1String(c.end), certificate), QString());
        // The swap lasts one iteration. The original certificate is back before the next case
        // starts, and again before the check after the loop.
        const CentralCertificateSwap swap(certificate);
        ASSERT_TRUE(swap.swapped());
        const auto refusal = [&c](const QString& server) {
            return QStringLiteral("O certificado do servidor %1 (%2) não é confiável: %3. A conexão foi recusada e "
                                  "nenhum comando foi enviado ao servidor. (TLS/SSL error: ")
                .arg(server, TlsCentralHost, c.why);
        };

        // The same server reached as the local one.
        ConfigFile asLocal(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority()},
                                      TlsCentralHost));
        // The central server reached through the local path must give the same reason under the
        // local server's name.
        const std::optional<QString> failure = localFailure(asLocal);
        ASSERT_TRUE(failure) << "connected";
        EXPECT_TRUE(failure->startsWith(refusal(QStringLiteral("local")))) << failure->toStdString();

        // As the central one, through the main window's start-up: one box, after one attempt.
        MessageRecorder messages;
        ConfigFile file(configWith({QStringLiteral("local=exigir"), QStringLiteral("central=exigir"),
                                    QStringLiteral("ca=") + testAuthority()}));
        // The admin session was opened before this reading, so the difference counts only the
        // window's attempts on the central server. Exactly one means no retry followed the
        // refusal.
        const qlonglong before = connectionsSeen(admin);
        // The local key points at the local TLS server, which trusts the test authority. The
        // central server is the only one that fails.
        MainWindow window(servers, ProgramConfig(file.path()), MainWindowSettings::withRetryPause(1ms));
        window.startUp();
        EXPECT_EQ(connectionsSeen(admin) - before, 1);
        // Then the versions cannot be read, as after any failed start.
        ASSERT_EQ(messages.texts().size(), 2) << messages.texts().join(QStringLiteral("\n")).toStdString();
        EXPECT_EQ(messages.texts().back(), QStringLiteral("Não conectado ao servidor."));
        EXPECT_TRUE(messages.texts().front().startsWith(QStringLiteral("Erro ao conectar com o servidor central!\r\n"
                                                                       "Detalhes: ") +
                                                        refusal(QStringLiteral("central"))))
            << messages.texts().front().toStdString();
        EXPECT_TRUE(window.terminationRequested());
    }
    // Its own certificate back, the server is trusted again.
    ConfigFile trusted(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority()},
                                  TlsCentralHost));
    // After the last swap the original certificate is back, and the same server is trusted again.
    EXPECT_FALSE(localFailure(trusted));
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
    // Files with the PEM markers around bodies that are no certificate.
    QFile authorityFile(testAuthority());
    ASSERT_TRUE(authorityFile.open(QIODevice::ReadOnly));
    const QByteArray authority = authorityFile.readAll();
    // The authority is split into lines after trimming, and more than four are required. This way
    // the first four lines, the BEGIN marker and three body lines, are a strict cut of the
    // certificate.
    const QList<QByteArray> authorityLines = authority.trimmed().split('\n');
    ASSERT_GT(authorityLines.size(), 4);
    const auto writeFile = [&folder](const char* name, const QByteArray& content) {
        const QString path = folder.filePath(QLatin1String(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        return path;
    };
    const QString notBase64 = writeFile("marcas.pem", "-----BEGIN CERTIFICATE-----\nisto n\xc3\xa3o \xc3\xa9 um "
                                                      "certificado\n-----END CERTIFICATE-----\n");
    // The first lines of the body, then the end marker.
    const QString cut = writeFile("cortado.pem", authorityLines.mid(0, 4).join('\n') + "\n-----END CERTIFICATE-----\n");
    // A whole authority, then the cut one: named by the line its marker is on.
    const QString second = writeFile("segundo.pem", authority + authorityLines.mid(0, 4).join('\n') +
                                                        "\n-----END CERTIFICATE-----\n");
    const int secondLine = static_cast<int>(authority.count('\n')) + 1;
    // Every line of the trimmed authority except the last, the END marker.
    const QString unended = writeFile("sem-fim.pem", authorityLines.mid(0, authorityLines.size() - 1).join('\n') + '\n');
    const QString unreadable = QStringLiteral(" ({ca}) tem um certificado no formato PEM que não pode ser lido: o que "
                                              "começa na linha %1 ");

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
        {{QStringLiteral("local=exigir"), QStringLiteral("ca=") + notBase64},
         QStringLiteral("O arquivo ") + QDir::toNativeSeparators(notBase64) + unreadable.arg(1) +
             QStringLiteral("não está em base64.")},
        {{QStringLiteral("local=exigir"), QStringLiteral("ca=") + cut},
         QStringLiteral("O arquivo ") + QDir::toNativeSeparators(cut) + unreadable.arg(1) +
             QStringLiteral("não é um certificado inteiro (foi cortado ou alterado).")},
        {{QStringLiteral("local=exigir"), QStringLiteral("ca=") + second},
         QStringLiteral("O arquivo ") + QDir::toNativeSeparators(second) + unreadable.arg(secondLine) +
             QStringLiteral("não é um certificado inteiro (foi cortado ou alterado).")},
        {{QStringLiteral("local=exigir"), QStringLiteral("ca=") + unended},
         QStringLiteral("O arquivo ") + QDir::toNativeSeparators(unended) + unreadable.arg(1) +
             QStringLiteral("não termina com a linha -----END CERTIFICATE-----.")},
    };
    // Each case is an invalid setting, so the configuration is rejected before any connection and
    // no server is involved.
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
    // central=desligado gives an unencrypted central session next to the encrypted local one, so
    // each label can be checked against its own server.
    ConfigFile file(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority(),
                                QStringLiteral("central=desligado")}));
    MainWindow window(servers, ProgramConfig(file.path()), MainWindowSettings::withRetryPause(1ms));
    window.startUp();
    EXPECT_EQ(messages.texts(), QStringList());
    // What each server says of its session.
    const SessionEncryption local = sessionEncryption(servers.local.db);
    // The label and tooltip are compared with what the server itself reports for the session, not
    // with fixed text.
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
    // While this lives, a replacement session can only get in if it is encrypted. A successful
    // query below therefore proves the new session used TLS.
    const EncryptedOnly encryptedOnly(admin);
    ASSERT_FALSE(localFailure(file));
    Connection& local = servers.local.db;
    const std::uint64_t first = local.sessionNumber();
    // The kill is repeated twice to show the replacement happens every time, not just once.
    for (std::uint64_t ended = 1; ended <= 2; ++ended) {
        SCOPED_TRACE(ended);
        const unsigned long thread = local.threadId();
        admin.exec(QStringLiteral("kill connection %1").arg(thread));
        // Waits until the killed session is gone from the process list, so the next query meets a
        // dead session rather than racing the kill.
        ASSERT_TRUE(awaitSessions(admin, QStringLiteral("id = %1").arg(thread), 0));
        EXPECT_EQ(local.query(QStringLiteral("select versao from filial where filial_id = 12")).text(0, QStringLiteral("versao")),
                  QStringLiteral("001.002.003.4"));
        // The session number rises by exactly one per kill, so each kill cost exactly one new
        // session.
        EXPECT_EQ(local.sessionNumber(), first + ended);
        EXPECT_NE(local.threadId(), thread);
        EXPECT_TRUE(sessionEncryption(local).encrypted());
    }
}

// Under exigir, a statement in flight ended two ways. A stop ends only the statement, through a
// second session encrypted as well (the server takes no other), and leaves the session as it was.
// A KILL of the session fails the statement as a lost connection, as an unencrypted one does (the
// TLS layer names it otherwise), so the next statement runs in a new encrypted session instead of
// failing once more.
TEST_F(TlsTest, AStatementEndedUnderTlsLeavesAnEncryptedSession)
{
    struct Case {
        const char* end;
        bool stopped;  // else the server killed the session
    };
    // Each case makes its own configuration, admin session and EncryptedOnly, so the killed
    // session of the second case cannot affect the first.
    for (const Case& c : {Case{"a stop", true}, Case{"the session killed", false}}) {
        SCOPED_TRACE(c.end);
        ConfigFile file(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + testAuthority()}));
        Connection admin = encryptedAdmin(TlsLocalHost);
        const EncryptedOnly encryptedOnly(admin);
        ASSERT_FALSE(localFailure(file));
        Connection& local = servers.local.db;
        const unsigned long thread = local.threadId();
        const std::uint64_t session = local.sessionNumber();
        // The sleep runs on another thread through run, which returns a future. This leaves the
        // test free to stop or kill it while it runs.
        auto sleeping = servers.local.run([](Connection& db) { db.exec(QStringLiteral("select sleep(20)")); });
        ASSERT_TRUE(awaitSleep(admin, thread));
        if (c.stopped)
            servers.local.cancelRunning();
        else
            admin.exec(QStringLiteral("kill connection %1").arg(thread));
        try {
            // get rethrows the statement's error. If no error comes, the statement was not ended
            // as intended.
            sleeping.get();
            ADD_FAILURE() << "the statement ran to its end";
        } catch (const DbError& error) {
            // A stop reports a cancellation and not a lost connection; a kill reports the reverse,
            // naming the local server and its address.
            EXPECT_EQ(error.cancelled(), c.stopped) << error.what();
            EXPECT_EQ(error.connectionLost(), !c.stopped) << error.what();
            if (!c.stopped)
                EXPECT_EQ(error.server(), QStringLiteral("servidor local (%1)").arg(TlsLocalHost));
        }
        // Called in both cases before the next statement is sent on the same connection.
        local.clearCancel();
        EXPECT_EQ(local.query(QStringLiteral("select versao from filial where filial_id = 12")).text(0, QStringLiteral("versao")),
                  QStringLiteral("001.002.003.4"));
        // A stop keeps the same session and thread id, while a kill costs exactly one new session.
        // Either way the session that answers is encrypted.
        EXPECT_EQ(local.sessionNumber(), session + (c.stopped ? 0 : 1));
        if (c.stopped)
            EXPECT_EQ(local.threadId(), thread);
        EXPECT_TRUE(sessionEncryption(local).encrypted());
    }
}

}  // namespace

namespace {

TEST_F(TlsTest, ABrokenAuthorityFileIsNamedWhenTheProgramStarts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The body between the markers contains a character that is not base64, so the file cannot be
    // read from its first block on.
    const QString broken = folder.filePath(QStringLiteral("autoridades.pem"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("-----BEGIN CERTIFICATE-----\nMIIBroken*body\n-----END CERTIFICATE-----\n");
    file.close();
    MessageRecorder messages;
    ConfigFile config(configWith({QStringLiteral("local=exigir"), QStringLiteral("ca=") + broken}));
    MainWindow window(servers, ProgramConfig(config.path()), MainWindowSettings::withRetryPause(1ms));
    // Start-up fails on the local connection. The exact list shows that only two boxes appear, the
    // reason first and then the report that the versions cannot be read, and the window asks to
    // end the program.
    window.startUp();
    // Then the versions cannot be read, as after any failed start.
    EXPECT_EQ(messages.texts(),
              QStringList({QStringLiteral("Erro ao conectar com o servidor local!\r\nDetalhes: O arquivo %1 (%2) tem um "
                                          "certificado no formato PEM que não pode ser lido: o que começa na linha 1 não "
                                          "está em base64.")
                               .arg(QDir::toNativeSeparators(broken), whereIs(config, QStringLiteral("ca"))),
                           QStringLiteral("Não conectado ao servidor.")}));
    EXPECT_TRUE(window.terminationRequested());
}

}  // namespace
