// Demonstration login service: tessivar-login-stub --listen 127.0.0.6:8085 --user 1234:segredo ...
// [--delay-ms 30000] (each answer that much later, as from a slow service). Runs until it is killed.

#include "StubLoginService.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

// Starts a demonstration login service from command-line options and keeps it running. `--listen`
// becomes a host and port, each `--user` becomes a code and password, and `--delay-ms` becomes the
// answer delay; these configure a `StubLoginService` before it listens. The service then prints
// its URL and hands control to the Qt event loop. Any malformed option stops the program with exit
// status 2 and a message on stderr, before anything listens.
struct ListenAddress {
    QHostAddress host;
    quint16 port = 0;
};

std::optional<ListenAddress> parseListenAddress(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    bool portIsNumber = false;
    const uint port = text.mid(colon + 1).toUInt(&portIsNumber);
    ListenAddress address{QHostAddress(text.left(colon)), static_cast<quint16>(port)};
    if (colon <= 0 || !portIsNumber || port > 65535 || address.host.isNull())
        return std::nullopt;
    return address;
}

// "code:password"; the password may itself contain ":".
bool addUser(StubLoginService& service, const QString& entry)
{
    // Splits at the first colon: "1234:a:b" gives code 1234 and password "a:b", and "1234:" gives
    // an empty password.
    const qsizetype colon = entry.indexOf(u':');
    bool codeIsNumber = false;
    const qint32 code = entry.left(colon).toInt(&codeIsNumber);
    if (colon <= 0 || !codeIsNumber)
        return false;
    service.addUser(code, entry.mid(colon + 1));
    return true;
}

int failUsage(const QString& message)
{
    std::fprintf(stderr, "tessivar-login-stub: %s\n", qPrintable(message));
    // `main` returns this value directly as the exit status.
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serviço de login de demonstração (GetLoginFuncionarioQUV)."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Endereço e porta."),
                                          QStringLiteral("host:porta"), QStringLiteral("127.0.0.6:8085"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Código e senha de um funcionário."),
                                        QStringLiteral("código:senha"));
    const QCommandLineOption delayOption(QStringLiteral("delay-ms"),
                                         QStringLiteral("Atraso de cada resposta, em milissegundos."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOption(listenOption);
    parser.addOption(userOption);
    parser.addOption(delayOption);
    // `--help` and unknown options end the process here, inside the parser.
    parser.process(app);

    const std::optional<ListenAddress> address = parseListenAddress(parser.value(listenOption));
    if (!address)
        return failUsage(QStringLiteral("--listen espera host:porta, por exemplo 127.0.0.6:8085"));
    bool delayIsNumber = false;
    // A negative value such as "-5" fails `toUInt` and is refused rather than wrapped.
    const uint delay = parser.value(delayOption).toUInt(&delayIsNumber);
    if (!delayIsNumber)
        return failUsage(QStringLiteral("--delay-ms espera um número de milissegundos"));
    StubLoginService service;
    service.setAnswerDelay(std::chrono::milliseconds(delay));
    // `--user` may be repeated; the first bad entry aborts startup.
    for (const QString& entry : parser.values(userOption))
        if (!addUser(service, entry))
            return failUsage(QStringLiteral("--user espera código:senha, com um código inteiro"));
    if (!service.listen(address->host, address->port))
        return failUsage(QStringLiteral("não foi possível escutar em %1: %2")
                             .arg(parser.value(listenOption), service.errorString()));

    std::printf("Serviço de login escutando em %s\n", qPrintable(service.serverUrl()));
    // Flushes so that a reader on a pipe sees the line before `exec` blocks.
    std::fflush(stdout);
    return app.exec();
}
