/*
 * Tests the connection code against a sandbox scratch database. connectLocal reads the [ip] keys
 * through ProgramConfig, deciphers senha and returns the CodFisica branch code. connectCentral
 * makes up to four attempts, reading the file again each time and calling a CentralRetryPolicy's
 * onAttempt, onFailure and wait hooks around them; recordingPolicy replaces the pauses so most
 * tests never sleep. Further tests cover readServerVersions and serverVersionText, branchDataText,
 * errorText over DbError, ProgramError and other exceptions, and explainedLoginFailure's advice
 * for MySQL 8 logins without TLS.
 */
#include "Cipher.h"
#include "Config.h"
#include "DbError.h"
#include "ProgramError.h"
#include "Sandbox.h"
#include "ServerConnections.h"
#include "ServerSide.h"
#include "Utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using sandbox::ConfigFile;

namespace {

// db is declared before servers, and local and central refer to the two sides of servers, so
// connectBoth fills what they name.
class ConnectionsTest : public testing::Test {
protected:
    // A configuration for the scratch database with some keys replaced.
    QMap<QString, QStringList> configWith(const QString& section, const QString& key, const QString& value)
    {
        // Starts from the sandbox's working configuration for db.
        auto sections = sandbox::configFor(db);
        // operator[] adds the section when the configuration lacks it.
        QStringList& lines = sections[section];
        // Every "key=" line in the section goes, so the replacement is the only one.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const QString& line) { return line.startsWith(key + QLatin1Char('=')); }),
                    lines.end());
        // A null value leaves the key out; an empty but non-null one, as QStringLiteral("") below,
        // writes "key=" with nothing after it.
        if (!value.isNull())
            lines << key + QLatin1Char('=') + value;
        return sections;
    }

    // Returns the text of whatever connectLocal throws, or "connected"; the file lives only for
    // this call.
    std::string localFailure(const QMap<QString, QStringList>& sections)
    {
        ConfigFile file(sections);
        ServerPair central;
        try {
            connectLocal(central, ProgramConfig(file.path()));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "connected";
    }

    void connectBoth(const ProgramConfig& config)
    {
        // connectCentral uses its default policy here, so a failing central would pause for real
        // between attempts.
        connectLocal(servers, config);
        connectCentral(central, config);
    }

    sandbox::ScratchDatabase db{QStringLiteral("con")};
    ServerPair servers;
    ServerSide& local = servers.local;
    ServerSide& central = servers.central;
};

// The vectors and the list are captured by reference and must outlive the policy; wait only
// records the pause, so nothing sleeps.
CentralRetryPolicy recordingPolicy(std::vector<std::chrono::milliseconds>& waits, std::vector<int>& attempts,
                                   QStringList* failures = nullptr)
{
    CentralRetryPolicy policy;
    if (failures)
        policy.onFailure = [failures](int attempt, int total, const QString& error) {
            EXPECT_EQ(total, 4);
            // Failures must arrive numbered 1, 2, 3 and 4 in order, out of a total of 4.
            EXPECT_EQ(attempt, failures->size() + 1);
            failures->append(error);
        };
    policy.onAttempt = [&attempts](int attempt, int total) {
        EXPECT_EQ(total, 4);
        attempts.push_back(attempt);
    };
    policy.wait = [&waits](std::chrono::milliseconds pause) { waits.push_back(pause); };
    return policy;
}

}  // namespace

TEST_F(ConnectionsTest, LocalConnectionUsesTheFileAndKeepsTheBranchCode)
{
    // "17" becomes the file's CodFisica.
    ConfigFile file(sandbox::configFor(db, QStringLiteral("17")));
    ServerPair central;
    const QString codFisica = connectLocal(central, ProgramConfig(file.path()));
    EXPECT_TRUE(central.local.db.isOpen());
    EXPECT_EQ(codFisica, QStringLiteral("17"));
    // Host and database come from the file; the user is root, the port 3306 and the local connect
    // timeout 15 s.
    EXPECT_EQ(central.local.db.params().host, sandbox::localHost());
    EXPECT_EQ(central.local.db.params().database, db.name());
    EXPECT_EQ(central.local.db.params().user, QStringLiteral("root"));
    EXPECT_EQ(central.local.db.params().port, 3306u);
    EXPECT_EQ(central.local.db.params().connectTimeoutSeconds, 15);
    // The connection serves statements as well as queries.
    central.local.exec(QStringLiteral("create table t (a int)"));
    auto query = central.local.open(QStringLiteral("select count(*) from t"));
    EXPECT_EQ(query->text(0), QStringLiteral("0"));
}

TEST_F(ConnectionsTest, LocalFailuresCarryTheirCause)
{
    struct Case {
        const char* what;
        QMap<QString, QStringList> config;
        const char* contains;
    };
    // Each cause's own words reach the caller: the server's for the first three, the decipher
    // error for the last two.
    const Case cases[] = {
        {"wrong password",
         configWith("ip", "senha", cipherText(QStringLiteral("E"), QStringLiteral("errada"), cipherKey())),
         "Access denied"},
        {"missing database", configWith("ip", "database", QStringLiteral("nao_existe")), "Unknown database"},
        {"unreachable host", configWith("ip", "local", sandbox::deadHost()), "Can't connect"},
        {"undecipherable password", configWith("ip", "senha", QStringLiteral("ZZ")),
         "o texto cifrado tem um caractere que não é dígito hexadecimal na posição 1"},
        {"empty password value", configWith("ip", "senha", QStringLiteral("")), "o texto cifrado está vazio"},
    };
    for (const Case& c : cases)
        EXPECT_NE(localFailure(c.config).find(c.contains), std::string::npos) << c.what << ": " << localFailure(c.config);
}

// The branch code comes back only with an open connection.
TEST_F(ConnectionsTest, UndecipherablePasswordStopsBeforeTheHost)
{
    // "0" is too short to decipher, so connectLocal throws before it sets a host, though the user
    // is already root.
    ConfigFile file(configWith("ip", "senha", QStringLiteral("0")));
    ServerPair central;
    EXPECT_THROW(connectLocal(central, ProgramConfig(file.path())), std::runtime_error);
    EXPECT_EQ(central.local.db.params().host, QString());
    EXPECT_EQ(central.local.db.params().user, QStringLiteral("root"));
}

TEST_F(ConnectionsTest, MissingFileUsesTheConnectingDefaults)
{
    ServerPair central;
    EXPECT_THROW(connectLocal(central, ProgramConfig(QStringLiteral("/nonexistent/sistema_quv.ini"))), std::runtime_error);
    EXPECT_EQ(central.local.db.params().host, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(central.local.db.params().database, QStringLiteral("ERRO"));
    EXPECT_EQ(central.local.db.params().password,
              cipherText(QStringLiteral("D"), defaultEncipheredPassword(), cipherKey()));
}

TEST_F(ConnectionsTest, CentralGivesUpAfterFourAttemptsEachFollowedByThePauseAndShowsEachError)
{
    // The default pause between attempts is five seconds.
    EXPECT_EQ(CentralRetryPolicy{}.pause, 5000ms);
    ConfigFile file(configWith("ip", "central", sandbox::deadHost()));
    std::vector<std::chrono::milliseconds> waits;
    std::vector<int> attempts;
    QStringList failures;
    ServerSide central{Side::Central};
    // The client library's own words for a host where nothing listens.
    const QString attemptError = QStringLiteral("servidor central (%1): Can't connect to server on '%1'")
                                     .arg(sandbox::deadHost());
    try {
        connectCentral(central, ProgramConfig(file.path()), recordingPolicy(waits, attempts, &failures));
        FAIL() << "connected to a dead host";
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.startsWith(QStringLiteral("Erro ao conectar no servidor central após 4 tentativas. "
                                                      "Verifique sua conexão.\r\nDetalhes: ") +
                                       attemptError))
            << message.toStdString();
        // The text after "Detalhes: " is exactly the fourth failure's.
        EXPECT_EQ(message.section(QStringLiteral("Detalhes: "), 1), failures.value(3));
    }
    EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3, 4}));
    // A wait follows every attempt, the fourth included, so four 5000 ms pauses are asked for.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>(4, 5000ms)));
    ASSERT_EQ(failures.size(), 4);
    for (const QString& failure : failures)
        EXPECT_TRUE(failure.startsWith(attemptError)) << failure.toStdString();
    // Central attempts use a 60 s connect timeout, against 15 s for the local server.
    EXPECT_EQ(central.db.params().connectTimeoutSeconds, 60);
    EXPECT_EQ(central.db.params().host, sandbox::deadHost());
    EXPECT_FALSE(central.db.isOpen());
}

TEST_F(ConnectionsTest, ConfigurationProblemsAreNamedInTheConnectionErrors)
{
    const ConfigFile sandboxConfig(sandbox::configFor(db));
    QFile source(sandboxConfig.path());
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray good = source.readAll();
    QByteArray withoutLocal = good;
    // Removes the local line; the assertion checks that the line was there, so the case really
    // lacks the key.
    withoutLocal.replace(QStringLiteral("local=%1\r\n").arg(sandbox::localHost()).toLatin1(), "");
    ASSERT_NE(withoutLocal, good);

    ConfigFile file(good);
    const QString folder = QDir::toNativeSeparators(QFileInfo(file.path()).absolutePath());
    // endsWith is the tail of the local error and of the last central failure; for senha it is the
    // whole decipher message, naming the key's place and the tessivar-cipher program.
    const struct {
        const char* name;
        std::optional<QByteArray> content;  // none: the file is removed
        QString endsWith;
        // Only for the missing local key: the central keys are all there, so the central connects.
        bool centralConnects = false;
        // Otherwise the configuration fails before a server is asked.
        bool serverRefuses = true;
    } cases[] = {
        {"missing file", std::nullopt,
         QStringLiteral("\r\nO arquivo de configuração sistema_quv.ini não existe na pasta %1.").arg(folder)},
        {"garbage", QByteArray("\x1f\x8b\x08\x00garbage\r\nlocal=1.2.3.4\r\n"),
         QStringLiteral("\r\nO arquivo de configuração sistema_quv.ini da pasta %1 não tem nenhuma seção entre "
                        "colchetes: não é um arquivo de configuração (falta a seção [ip]).")
             .arg(folder)},
        {"no local key", withoutLocal,
         QStringLiteral("\r\nNa seção [ip] do arquivo de configuração sistema_quv.ini da pasta %1, falta a chave local.")
             .arg(folder),
         true},
        {"senha not cipher text", QByteArray(good).replace("senha=", "senha=0A21$NO"),
         QStringLiteral("Não foi possível decifrar a senha do banco de dados (chave senha da seção [ip] do arquivo "
                        "de configuração sistema_quv.ini da pasta %1): o texto cifrado tem um caractere que não é "
                        "dígito hexadecimal na posição 5. Gere o valor com o programa tessivar-cipher.")
             .arg(folder),
         false, false},
    };
    // One file serves every case, and each ProgramConfig is built after the rewrite or removal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content)
            file.rewrite(*c.content);
        else
            ASSERT_TRUE(QFile::remove(file.path()));
        const ProgramConfig config(file.path());
        ServerPair central;
        try {
            connectLocal(central, config);
            ADD_FAILURE() << "connected";
        } catch (const std::exception& error) {
            // The explanation follows a CRLF after the connection error, except for senha, where
            // it is the whole message.
            EXPECT_TRUE(QString::fromUtf8(error.what()).endsWith(c.endsWith)) << error.what();
        }
        // Every central attempt carries the same explanation, unless the central keys are all there.
        QStringList failures;
        std::vector<std::chrono::milliseconds> waits;
        std::vector<int> attempts;
        if (c.centralConnects) {
            connectCentral(central.central, config, recordingPolicy(waits, attempts, &failures));
            EXPECT_TRUE(central.central.db.isOpen());
            // A central that connects ends the case without checking its failures.
            continue;
        }
        // The last attempt's failure decides the kind: the server's error number, or the program's rule.
        try {
            connectCentral(central.central, config, recordingPolicy(waits, attempts, &failures));
            ADD_FAILURE() << "connected";
        } catch (const DbError& error) {
            // With no file or an unreadable one, the central host falls back to its default, and
            // the server's refusal carries a nonzero error number.
            EXPECT_TRUE(c.serverRefuses) << error.what();
            EXPECT_NE(error.errorNumber(), 0u) << error.what();
        } catch (const ProgramError& error) {
            // A senha that cannot be deciphered fails as ProgramError before any server is asked.
            EXPECT_FALSE(c.serverRefuses) << error.what();
        }
        ASSERT_EQ(failures.size(), 4);
        // The fourth failure carries the same explanation as the local error.
        EXPECT_TRUE(failures.back().endsWith(c.endsWith)) << failures.back().toStdString();
    }
}

TEST_F(ConnectionsTest, CentralRereadsTheFileAtEveryAttemptAndStopsAtTheFirstSuccess)
{
    ConfigFile file(configWith("ip", "central", sandbox::deadHost()));
    std::vector<std::chrono::milliseconds> waits;
    std::vector<int> attempts;
    CentralRetryPolicy policy = recordingPolicy(waits, attempts);
    // During the second pause, the file is rewritten with the working configuration.
    policy.wait = [&](std::chrono::milliseconds pause) {
        waits.push_back(pause);
        if (waits.size() == 2) {
            // good lives only long enough to copy its bytes into file.
            ConfigFile good(sandbox::configFor(db));
            QFile source(good.path());
            ASSERT_TRUE(source.open(QIODevice::ReadOnly));
            file.rewrite(source.readAll());
        }
    };
    ServerSide central{Side::Central};
    connectCentral(central, ProgramConfig(file.path()), policy);
    EXPECT_TRUE(central.db.isOpen());
    // The third attempt reads the new file and succeeds, and no pause follows a success, hence two
    // waits.
    EXPECT_EQ(attempts, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(waits.size(), 2u);
}

TEST_F(ConnectionsTest, CentralPauseReallyWaitsWhenNotReplaced)
{
    ConfigFile file(configWith("ip", "central", sandbox::deadHost()));
    CentralRetryPolicy policy;
    // wait is left unset so the real pause runs, shortened to 50 ms.
    policy.pause = 50ms;
    ServerSide central{Side::Local};
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(connectCentral(central, ProgramConfig(file.path()), policy), std::runtime_error);
    // Four pauses of at least 50 ms take 200 ms or more.
    EXPECT_GE(timer.elapsed(), 4 * 50);
}

TEST(serverVersionText, DigitsPaddedAndGrouped)
{
    const std::pair<const char*, const char*> cases[] = {
        {"001.002.003.4", "1.2.3.4"},  {"2.0.2.2", "0.0.202.2"},     {"", "0.0.0.0"},
        {"abc", "0.0.0.0"},            {"0010020034", "1.2.3.4"},    {"001002003004", "1.2.3.4"},
        {"0010020030045", "1.2.3.4"},  {"v10.200.3-7", "0.102.3.7"}, {"123456789012", "123.456.789.12"},
    };
    for (const auto& [versao, expected] : cases)
        EXPECT_EQ(serverVersionText(QString::fromLatin1(versao)), QString::fromLatin1(expected)) << versao;
}

TEST_F(ConnectionsTest, VersionsComeFromTheBranchRowAndRowOneOfCentral)
{
    // The first list fills the local Filial, the second the central one, as (id, version) rows.
    db.createFilial(QStringLiteral("(1, '009.009.009.9'), (12, '001.002.003.4'), (13, null)"),
                    QStringLiteral("(1, '2.0.2.2'), (12, '5.5.5.5')"));
    ConfigFile file(sandbox::configFor(db));
    const ProgramConfig config(file.path());
    connectBoth(config);

    // The local version comes from the row with id 12, the file's branch code; the central version
    // comes from row 1, not row 12.
    ServerVersions versions = readServerVersions(local, central, config);
    EXPECT_EQ(versions.local, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(versions.central, QStringLiteral("0.0.202.2"));

    for (const char* codLogica : {"13", "99"}) {
        file.rewrite(QStringLiteral("[ip]\r\nlocal=x\r\n[FilialMatriz]\r\nCodLogica=%1\r\n").arg(codLogica).toLatin1());
        EXPECT_EQ(readServerVersions(local, central, config).local, QStringLiteral("0.0.0.0")) << codLogica;
    }
    // A branch code that is not an integer, empty included, is refused as ProgramError, so "1 or
    // 1=1" never reaches a query.
    for (const char* codLogica : {"", "1 or 1=1", "abc"}) {
        file.rewrite(QStringLiteral("[FilialMatriz]\r\nCodLogica=%1\r\n").arg(codLogica).toLatin1());
        EXPECT_THROW(readServerVersions(local, central, config), ProgramError) << codLogica;
    }
    // readServerHeader reads the current file, which has no [ip] section now, so its fields are
    // empty.
    const ServerHeader header = readServerHeader(config);
    EXPECT_EQ(header.ipLocal, QString());
    EXPECT_EQ(header.database, QString());
}

TEST_F(ConnectionsTest, ABranchCodeTheFileLacksIsNamedBeforeAnyQuery)
{
    ConfigFile file(QByteArray("[FilialMatriz]\r\nCodFisica=12\r\n"));
    const QString place = QStringLiteral("Na seção [FilialMatriz] do arquivo de configuração sistema_quv.ini da pasta ") +
                          QDir::toNativeSeparators(QFileInfo(file.path()).absolutePath());
    const struct {
        QByteArray content;
        QString message;
    } cases[] = {
        {"[FilialMatriz]\r\nCodFisica=12\r\n",
         QStringLiteral("O código lógico da filial (FilialMatriz/CodLogica) não é um número inteiro: \"\"\r\n") + place +
             QStringLiteral(", falta a chave CodLogica.")},
        {"[FilialMatriz]\r\nCodLogica=\r\n",
         QStringLiteral("O código lógico da filial (FilialMatriz/CodLogica) não é um número inteiro: \"\"\r\n") + place +
             QStringLiteral(", a chave CodLogica está vazia.")},
        {"[FilialMatriz]\r\nCodLogica=doze\r\n",
         QStringLiteral("O código lógico da filial (FilialMatriz/CodLogica) não é um número inteiro: \"doze\"")},
    };
    // A missing or empty key adds problemWith's explanation after a CRLF; a value that is not a
    // number is only quoted.
    for (const auto& c : cases) {
        file.rewrite(c.content);
        try {
            // Neither side is connected: the code is refused before a statement is sent.
            readServerVersions(local, central, ProgramConfig(file.path()));
            ADD_FAILURE() << c.content.toStdString();
        } catch (const ProgramError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

TEST_F(ConnectionsTest, AnErrorReadsTheSameHoweverItIsCaught)
{
    ConfigFile file(sandbox::configFor(db));
    connectBoth(ProgramConfig(file.path()));
    // Captures whatever work throws as an exception_ptr; if nothing is thrown, a failure is added
    // and an empty pointer returned.
    const auto failureOf = [](const std::function<void()>& work) {
        try {
            work();
        } catch (...) {
            return std::current_exception();
        }
        ADD_FAILURE() << "no error";
        return std::exception_ptr();
    };
    // A table that does not exist gives a server error.
    const std::exception_ptr serverError = failureOf([&] { local.db.exec(QStringLiteral("select * from faltante")); });
    // No configuration file: the branch code is no number, a rule of the program.
    const std::exception_ptr programError = failureOf(
        [&] { readServerVersions(local, central, ProgramConfig(QStringLiteral("/nonexistent/sistema_quv.ini"))); });

    QString serverText, programText;
    try {
        std::rethrow_exception(serverError);
    } catch (const DbError& error) {
        // server() names the side and its host.
        EXPECT_EQ(error.server(), QStringLiteral("servidor local (%1)").arg(sandbox::localHost()));
        serverText = errorText(error);
        // For a DbError, errorText puts the server in a heading and the message after "Detalhes:
        // ".
        EXPECT_EQ(serverText, QStringLiteral("Erro no %1.\r\nDetalhes: %2").arg(error.server(), error.message()));
    }
    try {
        std::rethrow_exception(programError);
    } catch (const ProgramError& error) {
        programText = errorText(error);
        // For a ProgramError, errorText is the message alone.
        EXPECT_EQ(programText, error.message());
    }
    for (const auto& [error, expected] : {std::pair(serverError, serverText), std::pair(programError, programText)}) {
        SCOPED_TRACE(expected.toStdString());
        EXPECT_FALSE(expected.isEmpty());
        // Given the exception_ptr, errorText yields the same text as given the caught exception.
        EXPECT_EQ(errorText(error), expected);
    }
    // Any other std::exception gives its what() text.
    EXPECT_EQ(errorText(std::make_exception_ptr(std::runtime_error("outro erro"))), QStringLiteral("outro erro"));
    // Something that is not an exception gives a fixed text.
    EXPECT_EQ(errorText(std::make_exception_ptr(42)), QStringLiteral("Erro desconhecido"));
}

TEST_F(ConnectionsTest, VersionQueryFailsWithTheServersErrorWithoutFilial)
{
    ConfigFile file(sandbox::configFor(db));
    const ProgramConfig config(file.path());
    connectBoth(config);
    try {
        readServerVersions(local, central, config);
        FAIL();
    } catch (const DbError& error) {
        // 1146 is MySQL's error for a table that does not exist: the scratch database has no
        // Filial.
        EXPECT_EQ(error.errorNumber(), 1146u);
    }
}

TEST_F(ConnectionsTest, BranchDataTextUsesConnectionSettingsAndTheFilesCurrentBranchCode)
{
    ConfigFile file(sandbox::configFor(db, QStringLiteral("12")));
    const ProgramConfig config(file.path());
    connectBoth(config);
    // After connecting, the rewrite changes only Filial_id; IP and Banco come from the open
    // connections' parameters.
    file.rewrite("[FilialMatriz]\r\nCodFisica=34\r\n");
    const QString expected = QStringLiteral(
                                 "-------------------\r\n"
                                 "    Dados Filial   \r\n"
                                 "-------------------\r\n"
                                 "IP: %1\r\n"
                                 "Banco: %3\r\n"
                                 "Filial_id: 34\r\n"
                                 "\r\n"
                                 "-------------------\r\n"
                                 "    Dados Central  \r\n"
                                 "-------------------\r\n"
                                 "IP: %2\r\n"
                                 "Banco: %3")
                                 .arg(sandbox::localHost(), sandbox::centralHost(), db.name());
    EXPECT_EQ(branchDataText(local, central, config), expected);
}

TEST(LoginFailures, MySqlShaLoginWithoutEncryptionSaysWhatToConfigure)
{
    ConfigFile file(QMap<QString, QStringList>{{QStringLiteral("ip"), {QStringLiteral("central=10.0.0.9")}}});
    const ProgramConfig config(file.path());
    ConnectionParams unencrypted;
    unencrypted.host = QStringLiteral("10.0.0.9");
    unencrypted.user = QStringLiteral("root");
    ConnectionParams encrypted = unencrypted;
    // Only tlsRequired differs between the two parameter sets.
    encrypted.tlsRequired = true;
    // The client libraries' own words (2061, CR_AUTH_PLUGIN_ERR): Connector/C built with GnuTLS,
    // Connector/C that could not fetch the server's key, MySQL's libmysqlclient.
    const char* const refusals[] = {
        "RSA Encrytion not supported - caching_sha2_password plugin was built with GnuTLS support",
        "Couldn't read RSA public key from server",
        "Authentication plugin 'caching_sha2_password' reported error: Authentication requires secure connection.",
    };
    // %1 is filled now with the place of the tls/central key; %2 waits for each refusal's own
    // text, which ends the message in parentheses.
    const QString expected =
        QStringLiteral("O servidor central (10.0.0.9) autentica o usuário root com a senha SHA-2 do MySQL 8 "
                       "(caching_sha2_password), que numa conexão sem criptografia só segue cifrada com a chave pública "
                       "do servidor, e a biblioteca cliente do programa não a pôde usar. Exija uma conexão criptografada "
                       "com o valor exigir na %1 (a autoridade que assina o certificado do servidor vai na chave ca da "
                       "mesma seção), ou peça ao administrador do servidor que autentique o usuário com "
                       "mysql_native_password. Nenhum comando foi enviado ao servidor. (%2)")
            .arg(config.whereIs(QStringLiteral("tls"), QStringLiteral("central")));
    for (const char* refusal : refusals) {
        const DbError error(QString::fromLatin1(refusal), 2061);
        const DbError explained = explainedLoginFailure(error, unencrypted, QStringLiteral("central"), config);
        EXPECT_EQ(explained.message(), expected.arg(QLatin1String(refusal)));
        // The explained error keeps the client's error number, 2061.
        EXPECT_EQ(explained.errorNumber(), 2061u);
        // Over TLS the password goes as it is: such an error has another cause, told as it came.
        EXPECT_EQ(explainedLoginFailure(error, encrypted, QStringLiteral("central"), config).message(), error.message());
    }
    // Neither another error number nor another 2061 text is rewritten.
    for (const DbError& other : {DbError(QStringLiteral("Access denied for user 'root'@'10.0.0.1'"), 1045),
                                 DbError(QStringLiteral("Plugin dialog could not be loaded"), 2061)})
        EXPECT_EQ(explainedLoginFailure(other, unencrypted, QStringLiteral("central"), config).message(), other.message());
}
