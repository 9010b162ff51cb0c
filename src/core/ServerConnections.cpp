/*
 * Opens the local and central MySQL connections from the program's configuration and reads what
 * the main window shows about them. Both connections are set up by configure: port 3306, user
 * root, the deciphered password, and the host and database read from the "ip" section. The local
 * server gets one attempt with a 15-second timeout. The central server is retried as its policy
 * says, with a 60-second timeout and a pause after each failure. ReadServerVersions needs both
 * connections already open, while ReadServerHeader and BranchDataText only read the configuration
 * and the connection parameters.
 */
#include "ServerConnections.h"

#include "Cipher.h"
#include "Config.h"
#include "Query.h"
#include "ServerSide.h"
#include "Utils.h"

#include <QStringList>

#include <thread>

namespace {

const QString Ip = QStringLiteral("ip");
const QString FilialMatriz = QStringLiteral("FilialMatriz");
constexpr int LocalConnectTimeoutSeconds = 15;
constexpr int CentralConnectTimeoutSeconds = 60;

// Sets the parameters in the order the connection holder takes them, so that a password that
// cannot be deciphered leaves the host and database unset, as they were never reached.
void configure(Connection& connection, const ProgramConfig& config, const QString& hostKey, int timeoutSeconds)
{
    ConnectionParams params;
    params.port = 3306;
    params.connectTimeoutSeconds = timeoutSeconds;
    params.user = QStringLiteral("root");
    connection.setParams(params);
    params.password = CipherText(QStringLiteral("D"), config.read(Ip, QStringLiteral("senha"), defaultEncipheredPassword()),
                                 cipherKey());
    params.database = config.read(Ip, QStringLiteral("database"), QStringLiteral("ERRO"));
    params.host = config.read(Ip, hostKey, QStringLiteral("0.0.0.0"));
    connection.setParams(params);
}

}  // namespace

void ConnectLocal(ServerPair& servers, const ProgramConfig& config)
{
    Connection& db = servers.local.DB;
    configure(db, config, QStringLiteral("local"), LocalConnectTimeoutSeconds);
    // CodFisica is read before the open, so it is set even when the connection fails and this
    // function throws.
    servers.CodFisica = config.read(FilialMatriz, QStringLiteral("CodFisica"), {});
    db.open();
    // Checking isOpen turns an open that failed without throwing into a DbError.
    if (!db.isOpen())
        throw DbError(QStringLiteral("Erro ao conectar no servidor local."));
}

void ConnectCentral(ServerSide& dm, const ProgramConfig& config, const CentralRetryPolicy& policy)
{
    // The counter goes up only at the end of the loop body, so even the last failed attempt is
    // followed by a pause before the throw.
    for (int failed = 0; failed < CentralRetryPolicy::Attempts;) {
        if (policy.onAttempt)
            policy.onAttempt(failed + 1, CentralRetryPolicy::Attempts);
        try {
            // Each attempt reads the configuration and deciphers the password again; an exception
            // from either one is caught below and counts as a failed attempt.
            configure(dm.DB, config, QStringLiteral("central"), CentralConnectTimeoutSeconds);
            dm.DB.open();
            if (dm.DB.isOpen())
                return;
        } catch (const std::exception&) {
            // Each failed attempt's own text is not shown; only the final message is.
        }
        // A wait callback lets the caller decide how the pause passes; without one, this thread
        // sleeps for the full pause.
        if (policy.wait)
            policy.wait(policy.pause);
        else
            std::this_thread::sleep_for(policy.pause);
        ++failed;
    }
    throw DbError(QStringLiteral("Erro ao conectar no servidor central após 4 tentativas. Verifique sua conexão."));
}

ServerHeader ReadServerHeader(const ProgramConfig& config)
{
    // These defaults are empty, unlike configure's, so a missing entry shows up blank.
    return {config.read(Ip, QStringLiteral("local"), {}), config.read(Ip, QStringLiteral("central"), {}),
            config.read(Ip, QStringLiteral("database"), {})};
}

ServerVersions ReadServerVersions(ServerSide& local, ServerSide& central, const ProgramConfig& config)
{
    const QString codLogica = config.read(FilialMatriz, QStringLiteral("CodLogica"), {});
    bool isNumber = false;
    // Both checks together let "12" or "-5" through, while " 12" fails the trimmed comparison and
    // "12 or 1=1" fails the number check.
    codLogica.toLongLong(&isNumber);
    // Only a whole number may go into the statement.
    if (!isNumber || codLogica.trimmed() != codLogica)
        throw DbError(QStringLiteral("O código lógico da filial (FilialMatriz/CodLogica) não é um número inteiro: \"%1\"")
                          .arg(codLogica));

    Query& localQuery = local.QAux;
    localQuery.clearSql();
    localQuery.addSql(QStringLiteral("select versao from filial where filial_id = ") + codLogica);
    localQuery.open();
    Query& centralQuery = central.QAux;
    centralQuery.clearSql();
    // The central version is always read from filial_id 1.
    centralQuery.addSql(QStringLiteral("select versao from filial where filial_id = 1 "));
    centralQuery.open();

    ServerVersions versions{ServerVersionText(localQuery.text(QStringLiteral("versao"))),
                            ServerVersionText(centralQuery.text(QStringLiteral("versao")))};
    // Both queries are closed only after their texts have been copied into the result.
    localQuery.close();
    centralQuery.close();
    return versions;
}

QString BranchDataText(const ServerSide& local, const ServerSide& central, const ProgramConfig& config)
{
    const QString rule = QStringLiteral("-------------------");
    const QStringList lines{
        rule,
        QStringLiteral("    Dados Filial   "),
        rule,
        QStringLiteral("IP: ") + local.DB.params().host,
        QStringLiteral("Banco: ") + local.DB.params().database,
        QStringLiteral("Filial_id: ") + config.read(FilialMatriz, QStringLiteral("CodFisica"), {}),
        QString(),
        rule,
        QStringLiteral("    Dados Central  "),
        rule,
        QStringLiteral("IP: ") + central.DB.params().host,
        QStringLiteral("Banco: ") + central.DB.params().database,
    };
    // The lines are joined with CR LF.
    return lines.join(QStringLiteral("\r\n"));
}
