/*
 * Calls the remote login operation over HTTP with SOAP envelopes and turns the answer into a
 * string or a typed exception. createServiceProxy builds a ServiceProxy that holds either the
 * endpoint or the address of a service description; with a description, the first call fetches it
 * and caches the endpoint it names. Each call writes the request body and sends it through
 * transfer, which blocks in a nested event loop with a deadline, a size limit and an optional
 * LoginCallWatch. readSoapAnswer then decides between a result, a fault and an unusable answer.
 * callLoginService builds the endpoint from the configuration and adds to any transport error
 * where that server address came from.
 */
#include "LoginServiceClient.h"

#include "BuildSettings.h"
#include "Config.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <optional>
#include <utility>

namespace {

const QString SoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString SoapEncodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString XsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString XsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString ServiceNs = QStringLiteral("urn:InstallQUVIntf-IInstallQUV");

const QString SoapPath = QStringLiteral("/InstaladorQUV/InstallQUV.dll/soap/IInstallQUV");
const QString DescriptionPath = QStringLiteral("/InstaladorQUV/InstallQUV.dll/wsdl/IInstallQUV");
const QString DescriptionService = QStringLiteral("IInstallQUVservice");
const QString DescriptionPort = QStringLiteral("IInstallQUVPort");

const QString LoginOperation = QStringLiteral("GetLoginFuncionarioQUV");

// The login rule needs a short text: the employee code, or a sentence explaining a refusal, in an
// envelope well under a kilobyte. 64 KiB leaves room for verbose servers and their faults; a
// longer answer is no answer to this call, and reading it whole would only tie up the window.
constexpr qint64 MaxAnswerBytes = 64 * 1024;
// A service description lists every operation of the interface, so it may be longer.
constexpr qint64 MaxDescriptionBytes = 1024 * 1024;

// Accepts only a strictly parsed http or https URL that names a host, with the scheme compared
// without regard to case; anything else, such as a relative path or an address with no host,
// throws invalidAddress with the text as given.
QUrl checkedAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        throw LoginTransportError::invalidAddress(address);
    return url;
}

// Seconds for messages, with up to six significant digits in Brazilian Portuguese number format:
// 60000 ms gives "60" and 1500 ms gives "1,5".
QString secondsText(std::chrono::milliseconds duration)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(duration.count() / 1000.0, 'g', 6);
}

// What transfer hands back: the body and Qt's error state. Status codes are not examined, so
// callers decide by the error and the body.
struct HttpReply {
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;
};

// The address a waiting technician recognises: the server, without the service's long path.
QString serverOf(const QUrl& url) { return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString(); }

// One blocking HTTP exchange. The nested loop keeps windows painted and sockets served; keyboard
// and mouse input stays queued until the call is over, unless a watch lets the technician give up.
// A body longer than maxBytes is refused as soon as it is announced or passed, without reading
// the rest.
HttpReply transfer(QNetworkAccessManager& transport, const QNetworkRequest& request,
                   const std::optional<QByteArray>& postBody, std::chrono::milliseconds timeout, qint64 maxBytes,
                   LoginCallWatch* watch)
{
    // A call on a watch that is already abandoned fails before any request leaves.
    if (watch && watch->isAbandoned())
        throw LoginCallAbandoned(serverOf(request.url()));
    // The reply is owned here and deleted whenever transfer returns or throws.
    std::unique_ptr<QNetworkReply> reply(postBody ? transport.post(request, *postBody) : transport.get(request));
    // Qt then holds no more than this much unread.
    reply->setReadBufferSize(maxBytes);
    HttpReply result;
    bool tooLong = false;
    // Marks the answer as too long and aborts only once; abort makes the reply finish, which ends
    // the wait loop.
    const auto refuse = [&] {
        if (!tooLong) {
            tooLong = true;
            reply->abort();
        }
    };
    // Reads at most one byte past the limit, which is enough to detect an oversized body. With
    // maxBytes 65536 and 65000 bytes held, it asks for 537; if all 537 arrive, the body holds
    // 65537 bytes and refuse runs.
    const auto take = [&] {
        if (tooLong)
            return;
        result.body += reply->read(maxBytes + 1 - result.body.size());
        if (result.body.size() > maxBytes)
            refuse();
    };
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // Refuses as soon as the headers announce a Content-Length over the limit, before any body is
    // read; a missing header reads as 0 and leaves the check to take.
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)
            refuse();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, take);
    // The loop ends on whichever comes first: the reply finishing, the deadline firing, or, with a
    // watch, abandonment.
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeout);
    QTimer ticker;
    QElapsedTimer waited;
    // With a watch, an immediate report of 0 is followed by a precise one-second ticker that
    // reports elapsed seconds rounded to the nearest second (1499 ms gives 1, 1500 ms gives 2),
    // together with the server.
    if (watch) {
        QObject::connect(watch, &LoginCallWatch::abandoned, &loop, &QEventLoop::quit);
        QObject::connect(&ticker, &QTimer::timeout, watch, [&] {
            emit watch->waiting(static_cast<int>((waited.elapsed() + 500) / 1000), serverOf(request.url()));
        });
        ticker.setTimerType(Qt::PreciseTimer);
        waited.start();
        ticker.start(1000);
        emit watch->waiting(0, serverOf(request.url()));
    }
    const auto abandoned = [watch] { return watch && watch->isAbandoned(); };
    // The loop runs only while there is still something to wait for. A watched call lets user
    // input through so the technician can reach a cancel control; an unwatched one keeps input
    // queued.
    if (!reply->isFinished() && !abandoned())
        loop.exec(watch ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    // Abandonment is checked first, so a call that was given up fails as abandoned even if its
    // reply finished meanwhile.
    if (abandoned()) {
        reply->abort();
        throw LoginCallAbandoned(serverOf(request.url()));
    }
    // A reply still unfinished here means the deadline fired; the message gives the timeout in
    // seconds.
    if (!reply->isFinished()) {
        reply->abort();
        throw LoginTransportError::noAnswer(request.url(), secondsText(timeout));
    }
    // Reads whatever is still buffered after the last readyRead, so the body is complete before
    // the size check below.
    take();
    if (tooLong)
        throw LoginTransportError::invalidAnswer(request.url(),
                                                 QStringLiteral("a resposta passa de %1 KiB").arg(maxBytes / 1024));
    // HTTP and network errors are returned rather than thrown, so a SOAP fault sent with an error
    // status can still be read from the body.
    result.error = reply->error();
    result.errorText = reply->errorString();
    return result;
}

// Writes one RPC parameter element with an xsi:type attribute naming the given schema type, and
// the value as escaped text.
void writeTypedValue(QXmlStreamWriter& xml, const QString& name, const QString& type, const QString& value)
{
    xml.writeStartElement(name);
    xml.writeAttribute(XsiNs, QStringLiteral("type"), type);
    xml.writeCharacters(value);
    xml.writeEndElement();
}

// Namespaces declared before the first element land on Envelope, and writeEndDocument closes the
// operation, Body and Envelope elements still open. The code goes as decimal text typed int, and
// the password as a string parameter.
QByteArray loginRequestBody(qint32 employeeId, const QString& password)
{
    QByteArray body;
    QXmlStreamWriter xml(&body);
    xml.writeStartDocument();
    xml.writeNamespace(SoapEnvelopeNs, QStringLiteral("SOAP-ENV"));
    xml.writeNamespace(XsdNs, QStringLiteral("xsd"));
    xml.writeNamespace(XsiNs, QStringLiteral("xsi"));
    xml.writeNamespace(SoapEncodingNs, QStringLiteral("SOAP-ENC"));
    xml.writeStartElement(SoapEnvelopeNs, QStringLiteral("Envelope"));
    xml.writeStartElement(SoapEnvelopeNs, QStringLiteral("Body"));
    xml.writeAttribute(SoapEnvelopeNs, QStringLiteral("encodingStyle"), SoapEncodingNs);
    // Declared on the operation element itself, as RPC-style servers usually expect it.
    xml.writeStartElement(QStringLiteral("NS1:") + LoginOperation);
    xml.writeNamespace(ServiceNs, QStringLiteral("NS1"));
    writeTypedValue(xml, QStringLiteral("iFuncionario_id"), QStringLiteral("xsd:int"), QString::number(employeeId));
    writeTypedValue(xml, QStringLiteral("sSenha"), QStringLiteral("xsd:string"), password);
    xml.writeEndDocument();
    return body;
}

// The SOAPAction header is the service namespace and the operation joined by '#' inside double
// quotes; the body is announced as UTF-8 XML, matching what loginRequestBody writes.
QNetworkRequest soapRequest(const QUrl& endpoint, const QString& operation)
{
    QNetworkRequest request(endpoint);
    request.setRawHeader("SOAPAction", '"' + (ServiceNs + u'#' + operation).toUtf8() + '"');
    request.setRawHeader("Content-Type", "text/xml; charset=\"utf-8\"");
    return request;
}

// kind decides which exception loginEmployee throws, or none for Result.
struct SoapAnswer {
    enum Kind { Result, Fault, Invalid } kind;
    QString text;  // the result, the fault's text or why the answer is unusable
};

// Reads "<operation>Response/return" or a SOAP fault. Envelope and fault are recognised by their
// namespace, never by prefix.
SoapAnswer readSoapAnswer(const QByteArray& body, const QString& operation)
{
    // The first element must be Envelope in the envelope namespace; a parse error before it is
    // reported in place of the generic message.
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || xml.name() != u"Envelope" || xml.namespaceUri() != SoapEnvelopeNs)
        return {SoapAnswer::Invalid,
                xml.hasError() ? xml.errorString() : QStringLiteral("a resposta não é um envelope SOAP")};
    const QString responseName = operation + QStringLiteral("Response");
    bool inFault = false;
    bool inResponse = false;
    QString faultString;
    QString faultCode;
    std::optional<QString> result;
    // Elements other than Fault are matched by local name only. inResponse is cleared at the
    // response's end tag, so a return outside the response is ignored, and only the first return
    // inside it is kept.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == responseName)
            inResponse = false;
        if (token != QXmlStreamReader::StartElement)
            continue;
        // inFault is never cleared, so a fault anywhere in the envelope wins over a result;
        // faultstring and faultcode count only after the Fault start tag.
        if (xml.name() == u"Fault" && xml.namespaceUri() == SoapEnvelopeNs)
            inFault = true;
        else if (inFault && xml.name() == u"faultstring")
            faultString = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (inFault && xml.name() == u"faultcode")
            faultCode = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.name() == responseName)
            inResponse = true;
        else if (inResponse && xml.name() == u"return" && !result)
            result = xml.readElementText();
    }
    // A malformed document ends here as Invalid with the parser's message. So does a return
    // holding child elements, because the default readElementText mode makes the reader fail on
    // them.
    if (xml.hasError())
        return {SoapAnswer::Invalid, xml.errorString()};
    // The faultstring is preferred; an empty or absent one falls back to the faultcode, which may
    // itself be empty.
    if (inFault)
        return {SoapAnswer::Fault, faultString.isEmpty() ? faultCode : faultString};
    if (!result)
        return {SoapAnswer::Invalid, QStringLiteral("falta o elemento \"return\" de %1").arg(responseName)};
    return {SoapAnswer::Result, *result};
}

// The endpoint named by the description's service and port (the "location" of its address).
QString endpointInDescription(const QByteArray& description)
{
    QXmlStreamReader xml(description);
    bool inService = false;
    bool inPort = false;
    // Tracks the service named DescriptionService and, inside it, the port named DescriptionPort;
    // the first address element within that port gives the location. Names are compared by local
    // name, so prefixed elements match too.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        const bool isService = xml.name() == u"service";
        const bool isPort = xml.name() == u"port";
        if (token == QXmlStreamReader::EndElement) {
            // An end tag of service or port clears the matching flag; any other end tag leaves
            // both flags unchanged.
            inService = inService && !isService;
            inPort = inPort && !isPort;
        } else if (token == QXmlStreamReader::StartElement) {
            const auto nameAttribute = xml.attributes().value(QStringLiteral("name"));
            // A service or port with another name clears its flag, so a later port of an unrelated
            // service is not used.
            if (isService)
                inService = nameAttribute == DescriptionService;
            else if (isPort)
                inPort = inService && nameAttribute == DescriptionPort;
            else if (inPort && xml.name() == u"address")
                return xml.attributes().value(QStringLiteral("location")).toString();
        }
    }
    // Empty when no such address exists or its location attribute is missing; endpoint() treats
    // empty as an unusable description.
    return {};
}

// Keeps the transport, timeout and watch for all of its calls and resolves its endpoint lazily.
class ServiceProxy final : public LoginServiceClient {
public:
    // Member order matters: ownTransport_ is declared before transport_, so it already exists when
    // transport_ takes its pointer. The address fills either description_ or endpoint_, and an
    // empty endpoint_ is what makes endpoint() read the description.
    ServiceProxy(bool addressIsDescription, QString address, QNetworkAccessManager* transport,
                    std::chrono::milliseconds timeout, LoginCallWatch* watch)
        : ownTransport_(transport ? nullptr : std::make_unique<QNetworkAccessManager>()),
          transport_(transport ? transport : ownTransport_.get()),
          timeout_(timeout),
          watch_(watch)
    {
        (addressIsDescription ? description_ : endpoint_) = std::move(address);
    }

    QString loginEmployee(qint32 employeeId, const QString& password) override
    {
        // The address is checked on every call, including an endpoint taken from a description,
        // which is fetched here first if the endpoint is not yet known.
        const QUrl url = checkedAddress(endpoint());
        const HttpReply reply =
            transfer(*transport_, soapRequest(url, LoginOperation), loginRequestBody(employeeId, password), timeout_,
                     MaxAnswerBytes, watch_);
        // A fault usually comes with HTTP status 500; its own text explains it better.
        const SoapAnswer answer = readSoapAnswer(reply.body, LoginOperation);
        // The checks run in order: a fault wins even over an HTTP error, a transport error wins
        // over an unparsable body, and only then is a bad envelope blamed.
        if (answer.kind == SoapAnswer::Fault)
            throw LoginServiceFault(answer.text);
        if (reply.error != QNetworkReply::NoError)
            throw LoginTransportError::communication(url, reply.errorText);
        if (answer.kind == SoapAnswer::Invalid)
            throw LoginTransportError::invalidAnswer(url, answer.text);
        return answer.text;
    }

private:
    // Fetches the description at most until it succeeds and caches the endpoint. A failed fetch,
    // or a description without the address, leaves endpoint_ empty, so the next call tries again.
    const QString& endpoint()
    {
        if (endpoint_.isEmpty()) {
            const QUrl url = checkedAddress(description_);
            const HttpReply reply =
                transfer(*transport_, QNetworkRequest(url), std::nullopt, timeout_, MaxDescriptionBytes, watch_);
            if (reply.error != QNetworkReply::NoError)
                throw LoginTransportError::communication(url, reply.errorText);
            endpoint_ = endpointInDescription(reply.body);
            if (endpoint_.isEmpty())
                throw LoginTransportError::invalidAnswer(
                    url, QStringLiteral("a descrição não indica o endereço de %1/%2").arg(DescriptionService, DescriptionPort));
        }
        return endpoint_;
    }

    // Set only when the proxy created its own transport; transport_ points either to it or to the
    // caller's manager.
    std::unique_ptr<QNetworkAccessManager> ownTransport_;
    QNetworkAccessManager* transport_;
    std::chrono::milliseconds timeout_;
    // May be null; it is not deleted here.
    LoginCallWatch* watch_;
    QString description_;
    QString endpoint_;
};

}  // namespace

// std::exchange makes abandon idempotent: only the first call sets the flag and emits abandoned.
// transfer checks the flag before, during and after waiting.
void LoginCallWatch::abandon()
{
    if (std::exchange(abandoned_, true))
        return;
    emit abandoned();
}

QString loginServer(const ProgramConfig& config)
{
    // Trailing slashes are removed so that appending a path that starts with '/' leaves a single
    // separator; a server ending in two slashes loses both.
    QString server = config.read(QStringLiteral("ws"), QStringLiteral("servidor"), QString());
    if (server.isEmpty())
        server = QStringLiteral(TESSIVAR_DEFAULT_WS_SERVER);
    while (server.endsWith(u'/'))
        server.chop(1);
    return server;
}

QString loginEndpoint(const ProgramConfig& config) { return loginServer(config) + SoapPath; }

// Builds a sentence for error messages: the key's location in the file when problemWith finds
// nothing wrong, otherwise the problem followed by the build's default server.
QString loginServerOrigin(const ProgramConfig& config)
{
    const QString section = QStringLiteral("ws");
    const QString key = QStringLiteral("servidor");
    const QString problem = config.problemWith(section, {key});
    if (problem.isEmpty())
        return QStringLiteral("O endereço do serviço de login vem da %1.").arg(config.whereIs(section, key));
    return problem + QStringLiteral(" Foi usado o serviço de login padrão do programa, %1.")
                         .arg(QStringLiteral(TESSIVAR_DEFAULT_WS_SERVER));
}

QString callLoginService(const ProgramConfig& config, qint32 employeeId, const QString& password,
                         LoginCallWatch* watch)
{
    // The proxy lives only for this call and owns its own transport. Only transport errors get the
    // address origin appended; faults and abandonment propagate unchanged.
    try {
        return createServiceProxy(false, loginEndpoint(config), nullptr, LoginCallTimeout, watch)
            ->loginEmployee(employeeId, password);
    } catch (const LoginTransportError& error) {
        throw error.withAddressOrigin(loginServerOrigin(config));
    }
}

// An empty address reads the configuration beside the executable when the proxy is created, and
// appends the description path or the SOAP path according to useWsdl.
std::unique_ptr<LoginServiceClient> createServiceProxy(bool useWsdl, const QString& address,
                                                QNetworkAccessManager* transport, std::chrono::milliseconds timeout,
                                                LoginCallWatch* watch)
{
    QString location = address;
    if (location.isEmpty())
        location = loginServer(ProgramConfig::besideExecutable()) + (useWsdl ? DescriptionPath : SoapPath);
    return std::make_unique<ServiceProxy>(useWsdl, std::move(location), transport, timeout, watch);
}
