// The login service client against the stub service over real HTTP on loopback.

#include "BuildSettings.h"
#include "Config.h"
#include "QtPrinters.h"
#include "Sandbox.h"
#include "StubLoginService.h"
#include "LoginServiceClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString SoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString SoapEncodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString XsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString XsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString ServiceNs = QStringLiteral("urn:InstallQUVIntf-IInstallQUV");
const QString SoapPath = QStringLiteral("/InstaladorQUV/InstallQUV.dll/soap/IInstallQUV");

// The stub and the refused-port probe both bind this loopback address, so the closed port comes
// from the same address the client dials.
const QHostAddress StubHost(QStringLiteral("127.0.0.6"));

// A port on the stub's address that nobody listens on any more.
quint16 closedPort()
{
    // Port 0 lets the system pick a free port; the probe is destroyed on return, closing the
    // listener, so a connection to that port is refused.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(StubHost, 0));
    return probe.serverPort();
}

// What a request envelope says, read by namespace and in document order.
struct RequestEnvelope {
    QString envelopeName;  // qualified, "prefix:local"
    QString envelopeNs;
    QMap<QString, QString> declarations;  // every prefix declared anywhere → namespace
    QString bodyName;
    QString bodyNs;
    QString encodingStyleName;
    QString encodingStyle;
    QString operationName;
    QString operationNs;
    QStringList parameterNames;
    QStringList parameterNamespaces;
    QStringList parameterTypes;  // xsi:type resolved to "{namespace}local"
    // XsiNs when the parameter's type attribute is in the xsi namespace, otherwise empty, so a
    // type attribute under another namespace is told apart.
    QStringList parameterTypeAttributeNs;
    QStringList parameterValues;
    // Empty when the reader met no error.
    QString parseError;
};

// Follows one path only: the first element as envelope, its first child as body, the body's first
// child as operation, and each child of the operation as a parameter, in order. Elements after the
// operation are not read.
RequestEnvelope readRequestEnvelope(const QByteArray& body)
{
    RequestEnvelope result;
    QXmlStreamReader xml(body);
    // Moves to the next start element within the current one and records its qualified name and
    // namespace; declarations on every entered element go into one map, and a prefix declared
    // again replaces the earlier namespace.
    const auto enterElement = [&](QString& name, QString& ns) {
        if (!xml.readNextStartElement())
            return false;
        name = xml.qualifiedName().toString();
        ns = xml.namespaceUri().toString();
        for (const QXmlStreamNamespaceDeclaration& declaration : xml.namespaceDeclarations())
            result.declarations.insert(declaration.prefix().toString(), declaration.namespaceUri().toString());
        return true;
    };
    // The body is only read if an envelope was found; on a missing element the result keeps empty
    // fields and the reader's error, if any.
    if (enterElement(result.envelopeName, result.envelopeNs) && enterElement(result.bodyName, result.bodyNs)) {
        // encodingStyle is matched by local name under any prefix; its qualified name is kept so
        // the test can check the prefix.
        for (const QXmlStreamAttribute& attribute : xml.attributes())
            if (attribute.name() == u"encodingStyle") {
                result.encodingStyleName = attribute.qualifiedName().toString();
                result.encodingStyle = attribute.value().toString();
            }
        if (enterElement(result.operationName, result.operationNs)) {
            QString name, ns;
            while (enterElement(name, ns)) {
                result.parameterNames << name;
                result.parameterNamespaces << ns;
                const QString type = xml.attributes().value(XsiNs, QStringLiteral("type")).toString();
                const QString typePrefix = type.section(u':', 0, 0);
                result.parameterTypes << QStringLiteral("{%1}%2").arg(result.declarations.value(typePrefix),
                                                                     type.section(u':', 1));
                result.parameterTypeAttributeNs << (xml.attributes().hasAttribute(XsiNs, QStringLiteral("type"))
                                                        ? XsiNs
                                                        : QString());
                // readElementText reads the value and leaves the reader on the parameter's end
                // element, so the next enterElement finds the next parameter or stops at the
                // operation's end.
                result.parameterValues << xml.readElementText();
            }
        }
    }
    result.parseError = xml.errorString();
    return result;
}

class SoapTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The stub listens on StubHost; the user 1234 with password "segredo" is the login the
        // tests make.
        ASSERT_TRUE(stub.listen(StubHost)) << stub.errorString().toStdString();
        stub.addUser(1234, QStringLiteral("segredo"));
    }

    // A new proxy is made for each call, with the description mode off; an empty address means the
    // stub's own endpoint.
    QString call(qint32 employeeId, const QString& password, const QString& address = {},
                 std::chrono::milliseconds timeout = LoginCallTimeout)
    {
        const QString endpoint = address.isEmpty() ? stub.endpointUrl() : address;
        return createServiceProxy(false, endpoint, nullptr, timeout)->loginEmployee(employeeId, password);
    }

    // The error text of a call that must fail with the given kind of login error.
    template <class Error>
    QString failureOf(const QString& address = {}, std::chrono::milliseconds timeout = LoginCallTimeout)
    {
        try {
            const QString result = call(1234, QStringLiteral("segredo"), address, timeout);
            ADD_FAILURE() << "the call returned " << result.toStdString();
        } catch (const Error& error) {
            return error.message();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "another kind of error: " << error.what();
        }
        return {};
    }

    StubLoginService stub;
};

TEST_F(SoapTest, OneHttpPostWithTheSoapActionAndContentType)
{
    call(1234, QStringLiteral("segredo"));
    ASSERT_EQ(stub.requestCount(), 1);
    const RecordedRequest& request = *stub.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(QString::fromLatin1(request.path), SoapPath);
    EXPECT_EQ(request.header("SOAPAction"), "\"urn:InstallQUVIntf-IInstallQUV#GetLoginFuncionarioQUV\"");
    EXPECT_EQ(request.header("Content-Type"), "text/xml; charset=\"utf-8\"");
    // Content-Length must match the bytes actually sent.
    EXPECT_EQ(request.header("Content-Length").toLongLong(), request.body.size());
    // The service's path is the one the README gives the people who run it: a rename in the code
    // must never reach what the peer expects.
    QFile readme(QStringLiteral(TESSIVAR_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // The README must name the path as "`<servidor>` followed by the path", in backquotes.
    EXPECT_TRUE(readme.readAll().contains("`<servidor>" + request.path + "`"));
}

TEST_F(SoapTest, EnvelopeCarriesTheArgumentsExactly)
{
    // The cases keep padding spaces and a tab, carry non-ASCII text and XML markup characters that
    // must be escaped, and use both ends of the qint32 range.
    const struct {
        qint32 employeeId;
        QString password;
    } cases[] = {
        {1234, QStringLiteral("  segredo  ")},
        {7, QStringLiteral("sênha ção ü € 日本")},
        {std::numeric_limits<qint32>::min(), QStringLiteral("<&>\"' ]]> &amp;")},
        {std::numeric_limits<qint32>::max(), QStringLiteral("\tx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        call(c.employeeId, c.password);
        const QByteArray body = stub.lastRequest()->body;
        // Decoding and re-encoding leaves the bytes unchanged only if the body is valid UTF-8.
        ASSERT_EQ(QString::fromUtf8(body).toUtf8(), body) << "the body is UTF-8";
        const RequestEnvelope envelope = readRequestEnvelope(body);
        EXPECT_EQ(envelope.parseError, QString());
        EXPECT_EQ(envelope.envelopeName, QStringLiteral("SOAP-ENV:Envelope"));
        EXPECT_EQ(envelope.envelopeNs, SoapEnvelopeNs);
        EXPECT_EQ(envelope.declarations.value(QStringLiteral("SOAP-ENV")), SoapEnvelopeNs);
        EXPECT_EQ(envelope.declarations.value(QStringLiteral("SOAP-ENC")), SoapEncodingNs);
        EXPECT_EQ(envelope.declarations.value(QStringLiteral("xsd")), XsdNs);
        EXPECT_EQ(envelope.declarations.value(QStringLiteral("xsi")), XsiNs);
        EXPECT_EQ(envelope.bodyName, QStringLiteral("SOAP-ENV:Body"));
        EXPECT_EQ(envelope.bodyNs, SoapEnvelopeNs);
        EXPECT_EQ(envelope.encodingStyleName, QStringLiteral("SOAP-ENV:encodingStyle"));
        EXPECT_EQ(envelope.encodingStyle, SoapEncodingNs);
        // The operation is compared by local name only, so any prefix passes, as long as its
        // namespace is ServiceNs.
        EXPECT_EQ(envelope.operationName.section(u':', -1), QStringLiteral("GetLoginFuncionarioQUV"));
        EXPECT_EQ(envelope.operationNs, ServiceNs);
        EXPECT_EQ(envelope.parameterNames, (QStringList{"iFuncionario_id", "sSenha"}));
        // Parameters must be unqualified: empty namespace.
        EXPECT_EQ(envelope.parameterNamespaces, (QStringList{QString(), QString()}));
        EXPECT_EQ(envelope.parameterTypes, (QStringList{"{" + XsdNs + "}int", "{" + XsdNs + "}string"}));
        EXPECT_EQ(envelope.parameterTypeAttributeNs, (QStringList{XsiNs, XsiNs}));
        EXPECT_EQ(envelope.parameterValues, (QStringList{QString::number(c.employeeId), c.password}));
        // The stub's own decoding of the password must also give back the exact text sent.
        EXPECT_EQ(stub.lastRequest()->password, c.password);
    }
}

TEST_F(SoapTest, TheServicesAnswerIsReturned)
{
    // A wrong case, a leading space or an unknown id each gets the stub's rejection text, which
    // the client returns as an answer, not an error.
    const struct {
        qint32 employeeId;
        QString password;
        QString expected;
    } cases[] = {
        {1234, QStringLiteral("segredo"), QStringLiteral("1234")},
        {1234, QStringLiteral("Segredo"), StubLoginService::rejectionText()},
        {1234, QStringLiteral(" segredo"), StubLoginService::rejectionText()},
        {4321, QStringLiteral("segredo"), StubLoginService::rejectionText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(call(c.employeeId, c.password), c.expected);
    }
}

TEST_F(SoapTest, AnyAnswerTextComesBackUnchanged)
{
    // Texts that look like numbers, carry padding, are empty or hold XML markup characters come
    // back as given.
    for (const QString& text : {QStringLiteral("12345678"), QStringLiteral("  7  "), QString(),
                                QStringLiteral("Usuário bloqueado: procure o suporte <TI> & cia")}) {
        SCOPED_TRACE(text.toStdString());
        stub.setMode(StubLoginService::Mode::FixedText, text);
        EXPECT_EQ(call(1234, QStringLiteral("segredo")), text);
    }
}

TEST_F(SoapTest, AnswersAreReadByNamespaceNotByPrefix)
{
    // Other prefixes than the client's own, a default namespace for the response, and an
    // unqualified "return" via xmlns="": the answer is found only if names are matched by
    // namespace URI.
    stub.setMode(StubLoginService::Mode::RawBody,
                 QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                "<soap:Body><GetLoginFuncionarioQUVResponse xmlns=\"urn:InstallQUVIntf-IInstallQUV\">"
                                "<return xmlns=\"\">4321</return></GetLoginFuncionarioQUVResponse>"
                                "</soap:Body></soap:Envelope>"));
    EXPECT_EQ(call(1234, QStringLiteral("segredo")), QStringLiteral("4321"));
}

// Wraps the given content in a minimal envelope and body, for answers written by hand.
QString envelopeAround(const QString& bodyContent)
{
    return QStringLiteral("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<SOAP-ENV:Body>%1</SOAP-ENV:Body></SOAP-ENV:Envelope>")
        .arg(bodyContent);
}

TEST_F(SoapTest, ASoapFaultBecomesAnErrorWithItsFaultString)
{
    // The last case has no faultstring, and the error then carries the faultcode text.
    const struct {
        StubLoginService::Mode mode;
        QString modeText;
        QString expected;
    } cases[] = {
        // The usual form: HTTP status 500 with the fault as body.
        {StubLoginService::Mode::Fault, QStringLiteral("Funcionário inativo"), QStringLiteral("Funcionário inativo")},
        {StubLoginService::Mode::RawBody,
         envelopeAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode>"
                        "<faultstring>Senha expirada</faultstring></SOAP-ENV:Fault>"),
         QStringLiteral("Senha expirada")},
        {StubLoginService::Mode::RawBody,
         envelopeAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode></SOAP-ENV:Fault>"),
         QStringLiteral("SOAP-ENV:Server")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        stub.setMode(c.mode, c.modeText);
        EXPECT_EQ(failureOf<LoginServiceFault>(), c.expected);
    }
}

TEST_F(SoapTest, TransportFailuresAndUnusableAnswersBecomeErrors)
{
    // The refused address uses the stub's host, a port with no listener and the usual path.
    const QString refused = QStringLiteral("http://%1:%2%3").arg(StubHost.toString()).arg(closedPort()).arg(SoapPath);
    const struct {
        const char* name;
        StubLoginService::Mode mode;
        QString modeText;
        QString address;
        QStringList expectedParts;
    } cases[] = {
        {"HTTP 500 without a fault", StubLoginService::Mode::HttpError, {}, {},
         {QStringLiteral("Falha na comunicação com o serviço de login"), QStringLiteral("Internal Server Error")}},
        {"not XML", StubLoginService::Mode::RawBody, QStringLiteral("isto não é XML"), {},
         {QStringLiteral("Resposta inválida do serviço de login")}},
        {"not an envelope", StubLoginService::Mode::RawBody, QStringLiteral("<html><body>ok</body></html>"), {},
         {QStringLiteral("Resposta inválida do serviço de login"), QStringLiteral("envelope")}},
        {"no return element", StubLoginService::Mode::RawBody,
         envelopeAround("<NS1:GetLoginFuncionarioQUVResponse xmlns:NS1=\"urn:InstallQUVIntf-IInstallQUV\"/>"), {},
         {QStringLiteral("Resposta inválida do serviço de login"), QStringLiteral("\"return\"")}},
        {"connection refused", StubLoginService::Mode::Normal, {}, refused,
         {QStringLiteral("Falha na comunicação com o serviço de login"), refused, QStringLiteral("refused")}},
        {"address without a scheme", StubLoginService::Mode::Normal, {}, QStringLiteral("127.0.0.6:8085"),
         {QStringLiteral("Endereço inválido do serviço de login"), QStringLiteral("127.0.0.6:8085")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.setMode(c.mode, c.modeText);
        const QString failure = failureOf<LoginTransportError>(c.address);
        // Each expected part must appear anywhere in the message, in any case.
        for (const QString& part : c.expectedParts)
            EXPECT_TRUE(failure.contains(part, Qt::CaseInsensitive)) << failure.toStdString();
    }
}

TEST_F(SoapTest, ACallWithoutAnswerIsAbandonedAtTheTimeout)
{
    stub.setMode(StubLoginService::Mode::Silent);
    // Silent mode never answers; a 300 ms timeout keeps the wait short.
    const QString failure = failureOf<LoginTransportError>({}, 300ms);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("O serviço de login em %1 não respondeu").arg(stub.endpointUrl())))
        << failure.toStdString();
    // The request did reach the stub once, so the error comes from the missing answer, not from
    // the connection.
    EXPECT_EQ(stub.requestCount(), 1);

    // Nothing of the abandoned call is left to disturb the next one.
    stub.setMode(StubLoginService::Mode::Normal);
    EXPECT_EQ(call(1234, QStringLiteral("segredo")), QStringLiteral("1234"));
}

TEST_F(SoapTest, AnAnswerLongerThan64KiBIsRefusedWithinASecond)
{
    const QString refusal =
        QStringLiteral("Resposta inválida do serviço de login em %1: a resposta passa de 64 KiB").arg(stub.endpointUrl());
    // 60,000 one-byte characters fit under 64 KiB (65,536 bytes) with the envelope around them;
    // 70,000 do not.
    const struct {
        const char* name;
        StubLoginService::Mode mode;
        QString modeText;
        QString expectedFailure;  // empty: the answer is read
    } cases[] = {
        {"60,000 characters", StubLoginService::Mode::FixedText, QString(60000, u'y'), {}},
        {"70,000 characters", StubLoginService::Mode::FixedText, QString(70000, u'y'), refusal},
        {"50 MB with its length", StubLoginService::Mode::LargeAnswer, {}, refusal},
        {"50 MB ended by closing", StubLoginService::Mode::LargeAnswerUnannounced, {}, refusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.setMode(c.mode, c.modeText);
        if (c.expectedFailure.isEmpty()) {
            EXPECT_EQ(call(1234, QStringLiteral("segredo")), c.modeText);
            continue;
        }
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(failureOf<LoginTransportError>(), c.expectedFailure);
        // Refusal must come within a second, so the 50 MB answers are not read to their end.
        EXPECT_LT(clock.elapsed(), 1000);
    }
    // The refused exchanges leave nothing behind that disturbs the next call.
    stub.setMode(StubLoginService::Mode::Normal);
    EXPECT_EQ(call(1234, QStringLiteral("segredo")), QStringLiteral("1234"));
}

TEST_F(SoapTest, APassedTransportIsUsedAndStaysTheCallers)
{
    // The caller's manager outlives both proxies; finished counting one more per round shows each
    // call went through it and that destroying a proxy leaves it usable.
    QNetworkAccessManager transport;
    QSignalSpy finished(&transport, &QNetworkAccessManager::finished);
    for (int round = 1; round <= 2; ++round) {
        auto proxy = createServiceProxy(false, stub.endpointUrl(), &transport);
        EXPECT_EQ(proxy->loginEmployee(1234, QStringLiteral("segredo")), QStringLiteral("1234"));
        proxy.reset();
        EXPECT_EQ(finished.count(), round);
    }
}

TEST_F(SoapTest, TheDescriptionModeFindsTheEndpointInTheServiceDescription)
{
    // In description mode the address given is the service description, not the endpoint.
    auto proxy = createServiceProxy(true, stub.descriptionUrl());
    EXPECT_EQ(proxy->loginEmployee(1234, QStringLiteral("segredo")), QStringLiteral("1234"));
    EXPECT_EQ(stub.lastRequest()->method, "POST");
    EXPECT_EQ(QString::fromLatin1(stub.lastRequest()->path), SoapPath);
    // Two requests: the description fetch and the POST to the endpoint found in it.
    EXPECT_EQ(stub.requestCount(), 2);

    // The description is read once per proxy.
    EXPECT_EQ(proxy->loginEmployee(1234, QStringLiteral("errada")), StubLoginService::rejectionText());
    EXPECT_EQ(stub.requestCount(), 3);
}

TEST_F(SoapTest, AWatchedCallSaysEachSecondItWaitsAndCanBeGivenUp)
{
    // The stub waits 30 seconds before answering, so only the watch can end the call.
    stub.setAnswerDelay(30s);
    LoginCallWatch watch;
    QList<std::pair<int, QString>> reports;
    // waiting reports the seconds waited so far and the server address; abandoning at 2 gives
    // reports for seconds 0, 1 and 2 only.
    QObject::connect(&watch, &LoginCallWatch::waiting, [&](int seconds, const QString& address) {
        reports.append({seconds, address});
        if (seconds == 2)
            watch.abandon();
    });
    auto proxy = createServiceProxy(false, stub.endpointUrl(), nullptr, LoginCallTimeout, &watch);
    try {
        proxy->loginEmployee(1234, QStringLiteral("segredo"));
        ADD_FAILURE() << "the call returned";
    } catch (const LoginCallAbandoned& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("A chamada ao serviço de login em %1 foi interrompida.").arg(stub.serverUrl()));
    }
    const QList<std::pair<int, QString>> expected{{0, stub.serverUrl()}, {1, stub.serverUrl()}, {2, stub.serverUrl()}};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(stub.requestCount(), 1);
    // No answer was sent: the call ended before the stub's delay ran out.
    EXPECT_EQ(stub.answerCount(), 0);

    // A watch given up ends every later call of its proxy at once; a new one lets them through.
    EXPECT_THROW(proxy->loginEmployee(1234, QStringLiteral("segredo")), LoginCallAbandoned);
    // The abandoned watch throws before any request is sent, so the count stays at 1.
    EXPECT_EQ(stub.requestCount(), 1);
    stub.setAnswerDelay(0ms);
    LoginCallWatch fresh;
    EXPECT_EQ(createServiceProxy(false, stub.endpointUrl(), nullptr, LoginCallTimeout, &fresh)
                  ->loginEmployee(1234, QStringLiteral("segredo")),
              QStringLiteral("1234"));
}

TEST(LoginEndpoint, ComesFromTheConfigurationOrTheBuildDefault)
{
    const QString defaultServer = QStringLiteral(TESSIVAR_DEFAULT_WS_SERVER);
    const struct {
        QByteArray content;
        QString server;
    } cases[] = {
        {"[ws]\r\nservidor=http://127.0.0.6:8085\r\n", QStringLiteral("http://127.0.0.6:8085")},
        {"[WS]\r\nServidor=https://login.example.com/\r\n", QStringLiteral("https://login.example.com")},
        {"[ws]\r\nservidor=\r\n", defaultServer},
        {"[ip]\r\nservidor=http://elsewhere\r\n", defaultServer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        sandbox::ConfigFile file(c.content);
        EXPECT_EQ(loginEndpoint(ProgramConfig(file.path())), c.server + SoapPath);
    }
}

TEST_F(SoapTest, TheConfiguredEndpointReachesTheService)
{
    // The configuration points at the stub's server address, and the path appended by
    // loginEndpoint must be the one the stub then receives.
    sandbox::ConfigFile file(QMap<QString, QStringList>{{"ws", {"servidor=" + stub.serverUrl()}}});
    EXPECT_EQ(call(1234, QStringLiteral("segredo"), loginEndpoint(ProgramConfig(file.path()))),
              QStringLiteral("1234"));
    EXPECT_EQ(QString::fromLatin1(stub.lastRequest()->path), SoapPath);
}

}  // namespace
