#include "ServerConnections.h"

#include "Cipher.h"
#include "Config.h"
#include "PemCertificates.h"
#include "ProgramError.h"
#include "ResultSet.h"
#include "ServerSide.h"
#include "Utils.h"
#include "Worker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace {

const QString Ip = QStringLiteral("ip");
const QString Tls = QStringLiteral("tls");
const QString Ca = QStringLiteral("ca");
// The client library's CR_SSL_CONNECTION_ERROR: the TLS handshake failed.
constexpr unsigned TlsHandshakeError = 2026;
const QString FilialMatriz = QStringLiteral("FilialMatriz");
const QString Senha = QStringLiteral("senha");
const QString Database = QStringLiteral("database");
constexpr int LocalConnectTimeoutSeconds = 15;
constexpr int CentralConnectTimeoutSeconds = 60;

// The database password; one that cannot be deciphered is named with where it comes from.
QString databasePassword(const ProgramConfig& config)
{
    try {
        return cipherText(QStringLiteral("D"), config.read(Ip, Senha, defaultEncipheredPassword()), cipherKey());
    } catch (const CipherError& error) {
        if (!config.contains(Ip, Senha))
            throw ProgramError(QStringLiteral("Não foi possível decifrar a senha padrão do programa: %1. %2")
                                         .arg(QString::fromUtf8(error.what()), config.problemWith(Ip, {Senha})));
        throw ProgramError(QStringLiteral("Não foi possível decifrar a senha do banco de dados (%1): %2. "
                                                "Gere o valor com o programa tessivar-cipher.")
                                     .arg(config.whereIs(Ip, Senha), QString::fromUtf8(error.what())));
    }
}

// Sets the parameters in the order the connection holder takes them, so that a password that
// cannot be deciphered, or a [tls] setting that is not valid, leaves the host and database unset,
// as they were never reached.
void configure(Connection& connection, const ProgramConfig& config, const QString& hostKey, int timeoutSeconds)
{
    ConnectionParams params;
    params.port = 3306;
    params.connectTimeoutSeconds = timeoutSeconds;
    params.user = QStringLiteral("root");
    connection.setParams(params);
    params.password = databasePassword(config);
    const TlsSetting tls = tlsSetting(config, hostKey);
    params.tlsRequired = tls.required;
    params.tlsAuthorities = tls.authorities;
    params.database = config.read(Ip, Database, QStringLiteral("ERRO"));
    params.host = config.read(Ip, hostKey, QStringLiteral("0.0.0.0"));
    connection.setParams(params);
}

// What a failed TLS handshake says of its cause, in the client library's words: OpenSSL's
// verification texts, or the English texts the library gives for Windows' (Schannel) codes.
enum class TlsCause {
    NoTls,
    WrongAddress,
    Expired,
    NotYetValid,
    OutOfValidity,
    Revoked,
    BadSignature,
    NotForServers,
    UnknownAuthority,
    OtherCertificate,
    Handshake,
};

TlsCause tlsCauseOf(const QString& detail)
{
    // In this order: "certificate" is in most texts, so it comes last.
    static const struct {
        TlsCause cause;
        const char* words[5];
    } causes[] = {
        {TlsCause::NoTls, {"does not support"}},
        // The library checks the name or address only once the authorities have vouched for the
        // certificate.
        {TlsCause::WrongAddress,
         {"Validation of SSL server certificate", "hostname mismatch", "IP address mismatch", "CN name does not match",
          "target principal name"}},
        {TlsCause::Expired, {"has expired"}},
        {TlsCause::NotYetValid, {"not yet valid"}},
        {TlsCause::OutOfValidity, {"validity period"}},
        {TlsCause::Revoked, {"revoked"}},
        {TlsCause::BadSignature, {"signature"}},
        {TlsCause::NotForServers, {"purpose", "usage"}},
        {TlsCause::UnknownAuthority,
         {"issuer", "self-signed", "self signed", "not trusted", "unknown ca"}},
        {TlsCause::OtherCertificate, {"certificate"}},
    };
    for (const auto& entry : causes)
        for (const char* word : entry.words)
            if (word && detail.contains(QLatin1String(word), Qt::CaseInsensitive))
                return entry.cause;
    return TlsCause::Handshake;
}

// A failed TLS handshake said in the technician's words: why the certificate is not trusted (the
// authorities, this address, its dates), or a server that offers no TLS. The library's own text
// follows in parentheses. Other errors pass unchanged.
struct ExplainedFailure {
    DbError error;
    bool lasting = false;  // another attempt would meet the same refusal
};

ExplainedFailure explainedTlsFailure(const DbError& error, const ConnectionParams& params, const QString& serverKey,
                                    const ProgramConfig& config)
{
    if (!params.tlsRequired || error.errorNumber() != TlsHandshakeError)
        return {error};
    const QString server = QStringLiteral("servidor %1 (%2)").arg(serverKey, params.host);
    const QString detail = error.message();
    const QString nothingSent = QStringLiteral("A conexão foi recusada e nenhum comando foi enviado ao servidor.");
    const QString checkClock = QStringLiteral("; confira também a data e a hora deste computador");
    const TlsCause cause = tlsCauseOf(detail);
    QString why;
    switch (cause) {
    case TlsCause::NoTls:
    case TlsCause::Handshake:
        break;
    case TlsCause::WrongAddress:
        why = QStringLiteral("não foi emitido para o endereço %1").arg(params.host);
        break;
    case TlsCause::Expired:
        why = QStringLiteral("venceu (o prazo de validade dele terminou)") + checkClock;
        break;
    case TlsCause::NotYetValid:
        why = QStringLiteral("ainda não é válido (o prazo de validade dele começa numa data futura)") + checkClock;
        break;
    case TlsCause::OutOfValidity:
        why = QStringLiteral("está fora do prazo de validade") + checkClock;
        break;
    case TlsCause::Revoked:
        why = QStringLiteral("foi revogado pela autoridade que o emitiu");
        break;
    case TlsCause::BadSignature:
        why = QStringLiteral("a assinatura dele não confere");
        break;
    case TlsCause::NotForServers:
        why = QStringLiteral("não foi emitido para identificar um servidor");
        break;
    case TlsCause::UnknownAuthority:
        why = QStringLiteral("não foi assinado por nenhuma autoridade ") +
              (params.tlsAuthorities.isEmpty()
                   ? QStringLiteral("do sistema (a %1 está vazia)").arg(config.whereIs(Tls, Ca))
                   : QStringLiteral("do arquivo %1 (%2)")
                         .arg(QDir::toNativeSeparators(params.tlsAuthorities), config.whereIs(Tls, Ca)));
        break;
    case TlsCause::OtherCertificate:
        why = QStringLiteral("foi recusado na verificação");
        break;
    }
    QString message;
    if (cause == TlsCause::NoTls)
        message = QStringLiteral("O %1 não aceita conexões criptografadas (TLS), que a %2 exige. %3")
                      .arg(server, config.whereIs(Tls, serverKey), nothingSent);
    else if (cause == TlsCause::Handshake)
        message = QStringLiteral("A conexão criptografada (TLS) com o %1 falhou. %2").arg(server, nothingSent);
    else
        message = QStringLiteral("O certificado do %1 não é confiável: %2. %3").arg(server, why, nothingSent);
    return {DbError(message + QStringLiteral(" (") + detail + QLatin1Char(')'), error.errorNumber(), error.sql()),
            cause != TlsCause::Handshake};
}

// Why a connection failed, in the technician's words where the library's are not enough.
ExplainedFailure explainedFailure(const DbError& error, const ConnectionParams& params, const QString& serverKey,
                                  const ProgramConfig& config)
{
    if (!params.tlsRequired && isUnencryptedShaLoginRefused(error))
        return {explainedLoginFailure(error, params, serverKey, config), true};
    return explainedTlsFailure(error, params, serverKey, config);
}

// A failed connection's error, followed by what the configuration file lacks for it: a default
// or empty value in its place is then the likely cause.
QString withConfigurationProblem(const QString& error, const ProgramConfig& config, const QString& hostKey)
{
    const QString problem = config.problemWith(Ip, {hostKey, Database, Senha});
    return problem.isEmpty() ? error : error + QStringLiteral("\r\n") + problem;
}

// A central refusal that another attempt would meet again: the server offers no TLS, or its
// certificate is not trusted. Four attempts of it would only make the technician wait.
class LastingRefusal : public DbError {
public:
    explicit LastingRefusal(const DbError& error) : DbError(error) {}
};

// One central attempt on a thread of its own. An abandoned attempt ends at its own time-out and
// closes what it opened; it shares nothing else with the program.
struct BackgroundConnect {
    Connection connection;
    std::exception_ptr failure;
    std::atomic<bool> done{false};
};

// True when the connection is open; false when the technician gave up before the attempt ended.
bool connectCentralOnce(ServerSide& side, const ProgramConfig& config, const CentralRetryPolicy& policy)
{
    configure(side.db, config, QStringLiteral("central"), CentralConnectTimeoutSeconds);
    auto attempt = std::make_shared<BackgroundConnect>();
    attempt->connection.setServerName(QStringLiteral("servidor ") + side.label());
    attempt->connection.setParams(side.db.params());
    std::thread([attempt] {
        try {
            attempt->connection.open();
        } catch (...) {
            attempt->failure = std::current_exception();
        }
        attempt->done = true;
    }).detach();

    const auto done = [&attempt] { return attempt->done.load(); };
    if (policy.waitForAttempt)
        policy.waitForAttempt(done);
    else
        awaitKeepingWindowAlive(done);
    if (!attempt->done)
        return false;
    if (attempt->failure) {
        try {
            std::rethrow_exception(attempt->failure);
        } catch (const DbError& error) {
            const ExplainedFailure failure =
                explainedFailure(error, attempt->connection.params(), QStringLiteral("central"), config);
            if (failure.lasting)
                throw LastingRefusal(failure.error);
            throw failure.error;
        }
    }
    side.db = std::move(attempt->connection);
    if (!side.db.isOpen())
        throw ProgramError(QStringLiteral("Erro ao conectar no servidor central."));
    return true;
}

// The technician's stop is a cancelled DbError, as a stopped statement is: callers tell both apart
// from failures the same way.
DbError centralCancelled(int attempt, const QString& lastError)
{
    QString message = QStringLiteral("Conexão com o servidor central cancelada pelo usuário na tentativa %1 de %2.")
                          .arg(attempt)
                          .arg(CentralRetryPolicy::Attempts);
    if (!lastError.isEmpty())
        message += QStringLiteral("\r\nDetalhes: ") + lastError;
    return DbError(message, 0, {}, true);
}

}  // namespace

DbError explainedLoginFailure(const DbError& error, const ConnectionParams& params, const QString& serverKey,
                              const ProgramConfig& config)
{
    if (params.tlsRequired || !isUnencryptedShaLoginRefused(error))
        return error;
    const QString message =
        QStringLiteral("O servidor %1 (%2) autentica o usuário %3 com a senha SHA-2 do MySQL 8 (caching_sha2_password), "
                       "que numa conexão sem criptografia só segue cifrada com a chave pública do servidor, e a "
                       "biblioteca cliente do programa não a pôde usar. Exija uma conexão criptografada com o valor "
                       "exigir na %4 (a autoridade que assina o certificado do servidor vai na chave %5 da mesma "
                       "seção), ou peça ao administrador do servidor que autentique o usuário com "
                       "mysql_native_password. Nenhum comando foi enviado ao servidor.")
            .arg(serverKey, params.host, params.user, config.whereIs(Tls, serverKey), Ca);
    return DbError(message + QStringLiteral(" (") + error.message() + QLatin1Char(')'), error.errorNumber(), error.sql());
}

QString connectLocal(ServerPair& servers, const ProgramConfig& config)
{
    Connection& db = servers.local.db;
    configure(db, config, QStringLiteral("local"), LocalConnectTimeoutSeconds);
    const QString codFisica = config.read(FilialMatriz, QStringLiteral("CodFisica"), {});
    try {
        db.open();
    } catch (const DbError& failure) {
        const DbError error = explainedFailure(failure, db.params(), QStringLiteral("local"), config).error;
        throw DbError(withConfigurationProblem(error.message(), config, QStringLiteral("local")), error.errorNumber(),
                      error.sql())
            .fromServer(failure.server(), failure.connectionLost());
    }
    if (!db.isOpen())
        throw ProgramError(QStringLiteral("Erro ao conectar no servidor local."));
    return codFisica;
}

void connectCentral(ServerSide& side, const ProgramConfig& config, const CentralRetryPolicy& policy)
{
    const auto stopped = [&policy] { return policy.cancelled && policy.cancelled(); };
    QString lastError;
    // Whether the last attempt failed on the server (with its error number) or on the program's
    // side, the configuration.
    bool lastFailedOnServer = false;
    unsigned lastErrorNumber = 0;
    for (int attempt = 1; attempt <= CentralRetryPolicy::Attempts; ++attempt) {
        if (policy.onAttempt)
            policy.onAttempt(attempt, CentralRetryPolicy::Attempts);
        try {
            if (connectCentralOnce(side, config, policy))
                return;
            throw centralCancelled(attempt, lastError);
        } catch (const LastingRefusal& refusal) {
            throw DbError(withConfigurationProblem(refusal.message(), config, QStringLiteral("central")),
                          refusal.errorNumber());
        } catch (const DbError& error) {
            if (error.cancelled())
                throw;
            const QString text =
                error.server().isEmpty() ? error.message() : error.server() + QStringLiteral(": ") + error.message();
            lastError = withConfigurationProblem(text, config, QStringLiteral("central"));
            lastFailedOnServer = true;
            lastErrorNumber = error.errorNumber();
        } catch (const ProgramError& error) {
            lastError = error.message();
            lastFailedOnServer = false;
        }
        if (stopped())
            throw centralCancelled(attempt, lastError);
        if (policy.onFailure)
            policy.onFailure(attempt, CentralRetryPolicy::Attempts, lastError);
        if (policy.wait)
            policy.wait(policy.pause);
        else
            std::this_thread::sleep_for(policy.pause);
        if (stopped())
            throw centralCancelled(attempt, lastError);
    }
    const QString message =
        QStringLiteral("Erro ao conectar no servidor central após %1 tentativas. Verifique sua conexão.\r\nDetalhes: %2")
            .arg(CentralRetryPolicy::Attempts)
            .arg(lastError);
    if (lastFailedOnServer)
        throw DbError(message, lastErrorNumber);
    throw ProgramError(message);
}

TlsSetting tlsSetting(const ProgramConfig& config, const QString& serverKey)
{
    const QString value = config.read(Tls, serverKey, {});
    const QString mode = value.toLower();
    if (mode.isEmpty() || mode == QLatin1String("desligado"))
        return {};
    if (mode != QLatin1String("exigir"))
        throw ProgramError(QStringLiteral("O valor \"%1\" da %2 não é válido: use desligado ou exigir.")
                               .arg(value, config.whereIs(Tls, serverKey)));
    const QString named = config.read(Tls, Ca, {});
    if (named.isEmpty())
        return {true, {}};
    const QString path = QFileInfo(config.filePath()).absoluteDir().absoluteFilePath(named);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ProgramError(QStringLiteral("O arquivo de autoridades %1 (%2) não pode ser lido: %3.")
                               .arg(QDir::toNativeSeparators(path), config.whereIs(Tls, Ca), file.errorString()));
    // Authorities no larger than a system's bundle of them; the library reads the file itself.
    const QString problem = pemCertificatesProblem(file.read(4 * 1024 * 1024));
    if (!problem.isEmpty())
        throw ProgramError(QStringLiteral("O arquivo %1 (%2) %3.")
                               .arg(QDir::toNativeSeparators(path), config.whereIs(Tls, Ca), problem));
    return {true, path};
}

SessionEncryption sessionEncryption(Connection& db)
{
    const ResultSet rows =
        db.query(QStringLiteral("show session status where Variable_name in ('Ssl_version', 'Ssl_cipher')"));
    SessionEncryption encryption;
    for (int row = 0; row < rows.rowCount(); ++row) {
        const QString name = rows.text(row, QStringLiteral("Variable_name")).toLower();
        (name == QLatin1String("ssl_cipher") ? encryption.cipher : encryption.version) =
            rows.text(row, QStringLiteral("Value"));
    }
    return encryption;
}

ServerHeader readServerHeader(const ProgramConfig& config)
{
    return {config.read(Ip, QStringLiteral("local"), {}), config.read(Ip, QStringLiteral("central"), {}),
            config.read(Ip, Database, {})};
}

ServerVersions readServerVersions(ServerSide& local, ServerSide& central, const ProgramConfig& config)
{
    const QString codLogica = config.read(FilialMatriz, QStringLiteral("CodLogica"), {});
    bool isNumber = false;
    codLogica.toLongLong(&isNumber);
    // Only a whole number may go into the statement.
    if (!isNumber || codLogica.trimmed() != codLogica) {
        QString message = QStringLiteral("O código lógico da filial (FilialMatriz/CodLogica) não é um número inteiro: \"%1\"")
                              .arg(codLogica);
        const QString problem = config.problemWith(FilialMatriz, {QStringLiteral("CodLogica")});
        if (!problem.isEmpty())
            message += QStringLiteral("\r\n") + problem;
        throw ProgramError(message);
    }

    // No row reads as an empty version.
    const auto versao = [](const ResultSet& rows) {
        return rows.isEmpty() ? QString() : rows.text(0, QStringLiteral("versao"));
    };
    return {serverVersionText(versao(local.db.query(QStringLiteral("select versao from filial where filial_id = ") + codLogica))),
            serverVersionText(versao(central.db.query(QStringLiteral("select versao from filial where filial_id = 1 "))))};
}

QString branchDataText(const ServerSide& local, const ServerSide& central, const ProgramConfig& config)
{
    const QString rule = QStringLiteral("-------------------");
    const QStringList lines{
        rule,
        QStringLiteral("    Dados Filial   "),
        rule,
        QStringLiteral("IP: ") + local.db.params().host,
        QStringLiteral("Banco: ") + local.db.params().database,
        QStringLiteral("Filial_id: ") + config.read(FilialMatriz, QStringLiteral("CodFisica"), {}),
        QString(),
        rule,
        QStringLiteral("    Dados Central  "),
        rule,
        QStringLiteral("IP: ") + central.db.params().host,
        QStringLiteral("Banco: ") + central.db.params().database,
    };
    return lines.join(QStringLiteral("\r\n"));
}
