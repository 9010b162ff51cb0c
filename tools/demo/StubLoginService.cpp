/*
 * Runs a small HTTP server that answers SOAP login calls and a GET for the service description.
 * Each accepted socket is read through readFrom, which waits until parseHttpRequest sees the whole
 * head and body, pulls the login arguments out of the body, records the request and answers either
 * at once or after answerDelay_. respond picks the answer from the method, path and mode_, builds
 * the envelope with the XML writer helpers, and writeHttpResponse sends it and asks to close the
 * connection. addUser and setMode change passwords_, mode_ and modeText_ between requests, and
 * every later answer reads them.
 */
#include "StubLoginService.h"

#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

namespace {

// The wire format is written out here on its own, independent of the program's client.
const QString SoapEnvelopeNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
const QString SoapEncodingNs = QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/");
const QString XsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");
const QString XsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString ServiceNs = QStringLiteral("urn:InstallQUVIntf-IInstallQUV");
const QString WsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString WsdlSoapNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");

const QByteArray SoapPath = "/InstaladorQUV/InstallQUV.dll/soap/IInstallQUV";
const QByteArray DescriptionPath = "/InstaladorQUV/InstallQUV.dll/wsdl/IInstallQUV";

// A complete request, or nothing while its head or body is still arriving.
std::optional<RecordedRequest> parseHttpRequest(const QByteArray& data)
{
    // The head ends at the first blank line, so without "\r\n\r\n" the head is still incomplete.
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    // Splitting on '\n' leaves a trailing '\r' on each line, which the trimmed() calls below
    // remove.
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    // value() gives an empty array when the request line has fewer words, so a short line yields
    // an empty method or path rather than an out-of-range access.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    RecordedRequest request;
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    // Starts at 1 to skip the request line. Lines with no colon, or with one as their first
    // character, are dropped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    // A missing or non-numeric Content-Length gives 0, so the body is taken as empty. Example:
    // with the head ending at offset 100 and Content-Length 20, at least 100 + 4 + 20 = 124 bytes
    // must have arrived.
    const qsizetype bodyLength = request.header("Content-Length").toLongLong();
    if (data.size() < headEnd + 4 + bodyLength)
        return std::nullopt;
    request.body = data.mid(headEnd + 4, bodyLength);
    return request;
}

// Arguments count only after the operation element in ServiceNs has been seen. They are matched by
// local name alone, and a repeated one overwrites the earlier value. Malformed XML clears both
// arguments, so Normal mode treats the request as unreadable.
void readLoginArguments(RecordedRequest& request)
{
    QXmlStreamReader xml(request.body);
    bool inOperation = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"GetLoginFuncionarioQUV" && xml.namespaceUri() == ServiceNs)
            inOperation = true;
        else if (inOperation && xml.name() == u"iFuncionario_id")
            request.employeeId = xml.readElementText();
        else if (inOperation && xml.name() == u"sSenha")
            request.password = xml.readElementText();
    }
    if (xml.hasError()) {
        request.employeeId.reset();
        request.password.reset();
    }
}

// The callback writes only the content of Body. writeEndDocument closes every element still open,
// including Body and Envelope.
QByteArray soapEnvelope(const std::function<void(QXmlStreamWriter&)>& writeBodyContent)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.writeStartDocument();
    xml.writeNamespace(SoapEnvelopeNs, QStringLiteral("SOAP-ENV"));
    xml.writeNamespace(XsdNs, QStringLiteral("xsd"));
    xml.writeNamespace(XsiNs, QStringLiteral("xsi"));
    xml.writeNamespace(SoapEncodingNs, QStringLiteral("SOAP-ENC"));
    xml.writeStartElement(SoapEnvelopeNs, QStringLiteral("Envelope"));
    xml.writeStartElement(SoapEnvelopeNs, QStringLiteral("Body"));
    xml.writeAttribute(SoapEnvelopeNs, QStringLiteral("encodingStyle"), SoapEncodingNs);
    writeBodyContent(xml);
    xml.writeEndDocument();
    return document;
}

// The element name carries the literal "NS1:" prefix, and the namespace declared right after it
// makes that prefix resolve to ServiceNs.
QByteArray loginResponse(const QString& result)
{
    return soapEnvelope([&result](QXmlStreamWriter& xml) {
        xml.writeStartElement(QStringLiteral("NS1:GetLoginFuncionarioQUVResponse"));
        xml.writeNamespace(ServiceNs, QStringLiteral("NS1"));
        xml.writeStartElement(QStringLiteral("return"));
        xml.writeAttribute(XsiNs, QStringLiteral("type"), QStringLiteral("xsd:string"));
        xml.writeCharacters(result);
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

// The answer built around a stand-in character, which is then replaced by the long text: writing
// 50 MB through the XML writer would take the stub longer than the client needs to refuse it.
QByteArray largeLoginResponse(qsizetype textBytes)
{
    // None of the namespaces or names written before the result text contain '#', so the first '#'
    // is the text itself. That single byte becomes textBytes bytes of 'x'.
    QByteArray document = loginResponse(QStringLiteral("#"));
    return document.replace(document.indexOf('#'), 1, QByteArray(textBytes, 'x'));
}

QByteArray soapFault(const QString& faultString)
{
    return soapEnvelope([&faultString](QXmlStreamWriter& xml) {
        xml.writeStartElement(SoapEnvelopeNs, QStringLiteral("Fault"));
        xml.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("SOAP-ENV:Server"));
        xml.writeTextElement(QStringLiteral("faultstring"), faultString);
        xml.writeEndElement();
    });
}

// Holds only definitions, service, port and the soap:address whose location is the endpoint.
// writeEndDocument closes the open elements.
QByteArray serviceDescription(const QString& endpoint)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(WsdlNs);
    xml.writeNamespace(WsdlSoapNs, QStringLiteral("soap"));
    xml.writeStartElement(WsdlNs, QStringLiteral("definitions"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("IInstallQUVservice"));
    xml.writeStartElement(WsdlNs, QStringLiteral("service"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("IInstallQUVservice"));
    xml.writeStartElement(WsdlNs, QStringLiteral("port"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("IInstallQUVPort"));
    xml.writeEmptyElement(WsdlSoapNs, QStringLiteral("address"));
    xml.writeAttribute(QStringLiteral("location"), endpoint);
    xml.writeEndDocument();
    return document;
}

// Without a declared length the body ends where the connection is closed.
void writeHttpResponse(QTcpSocket* socket, const QByteArray& status, const QByteArray& contentType,
                       const QByteArray& body, bool declareLength = true)
{
    // Content-Length counts the body's bytes. When declareLength is false the header is left out
    // and the disconnect marks the end of the body. "Connection: close" is sent in both cases.
    const QByteArray length = declareLength ? "\r\nContent-Length: " + QByteArray::number(body.size()) : QByteArray();
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + length + "\r\nConnection: close\r\n\r\n");
    socket->write(body);
    socket->disconnectFromHost();
}

const QByteArray XmlContentType = "text/xml; charset=\"utf-8\"";

}  // namespace

// A linear search in arrival order, so the first of several headers with that name wins.
QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// server_ has this object as its parent, so it is destroyed with it.
StubLoginService::StubLoginService(QObject* parent) : QObject(parent), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &StubLoginService::acceptConnections);
}

StubLoginService::~StubLoginService() = default;

// Returns false when binding fails; errorString() then gives the reason.
bool StubLoginService::listen(const QHostAddress& address, quint16 port) { return server_->listen(address, port); }

QString StubLoginService::errorString() const { return server_->errorString(); }

QString StubLoginService::serverUrl() const
{
    return QStringLiteral("http://%1:%2").arg(server_->serverAddress().toString()).arg(server_->serverPort());
}

QString StubLoginService::endpointUrl() const { return serverUrl() + QString::fromLatin1(SoapPath); }

QString StubLoginService::descriptionUrl() const { return serverUrl() + QString::fromLatin1(DescriptionPath); }

// Adding the same code again replaces its earlier password.
void StubLoginService::addUser(qint32 employeeId, const QString& password) { passwords_.insert(employeeId, password); }

// The text is used only by FixedText, Fault and RawBody.
void StubLoginService::setMode(Mode mode, const QString& text)
{
    mode_ = mode;
    modeText_ = text;
}

QString StubLoginService::rejectionText() { return QStringLiteral("Usuário ou senha inválidos."); }

void StubLoginService::acceptConnections()
{
    // Drains every pending connection, since one newConnection signal may stand for several. Each
    // socket deletes itself once disconnected.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void StubLoginService::readFrom(QTcpSocket* socket)
{
    // The request stays in the socket's buffer until all of it has arrived.
    std::optional<RecordedRequest> request = parseHttpRequest(socket->peek(socket->bytesAvailable()));
    if (!request)
        return;
    // The request is consumed only now that it is complete. Any bytes after it in the buffer are
    // discarded along with it.
    socket->readAll();
    readLoginArguments(*request);
    // Counts every complete request, including those that are later answered late, never answered,
    // or answered with 404.
    ++requestCount_;
    lastRequest_ = request;
    if (answerDelay_.count() == 0) {
        respond(socket, *request);
        return;
    }
    // The socket may be deleted on disconnect during the delay. The QPointer then reads null, and
    // the request is copied into the lambda because the local copy is gone by then.
    QPointer<QTcpSocket> client(socket);
    QTimer::singleShot(answerDelay_, this, [this, client, request = *request] {
        if (client && client->state() == QAbstractSocket::ConnectedState)
            respond(client, request);
    });
}

void StubLoginService::respond(QTcpSocket* socket, const RecordedRequest& request)
{
    // Counted before routing, so description and 404 answers count too. In Silent mode nothing is
    // ever counted.
    if (mode_ != Mode::Silent)
        ++answerCount_;
    // The description is served in every mode, Silent included.
    if (request.method == "GET" && request.path == DescriptionPath) {
        writeHttpResponse(socket, "200 OK", XmlContentType, serviceDescription(endpointUrl()));
        return;
    }
    // Any other method or path besides the description gets a 404.
    if (request.method != "POST" || request.path != SoapPath) {
        writeHttpResponse(socket, "404 Not Found", "text/plain", "not found");
        return;
    }
    switch (mode_) {
    case Mode::Normal:
        // A body without both arguments gets a SOAP fault instead of a login answer.
        if (!request.employeeId || !request.password)
            writeHttpResponse(socket, "500 Internal Server Error", XmlContentType,
                              soapFault(QStringLiteral("Requisição de login ilegível")));
        else
            writeHttpResponse(socket, "200 OK", XmlContentType, loginResponse(answerFor(request)));
        break;
    case Mode::FixedText:
        writeHttpResponse(socket, "200 OK", XmlContentType, loginResponse(modeText_));
        break;
    case Mode::Fault:
        writeHttpResponse(socket, "500 Internal Server Error", XmlContentType, soapFault(modeText_));
        break;
    case Mode::HttpError:
        writeHttpResponse(socket, "500 Internal Server Error", "text/html",
                          "<html><body><h1>500 Internal Server Error</h1></body></html>");
        break;
    case Mode::RawBody:
        writeHttpResponse(socket, "200 OK", XmlContentType, modeText_.toUtf8());
        break;
    case Mode::LargeAnswer:
    case Mode::LargeAnswerUnannounced:
        // Only LargeAnswer declares the length; LargeAnswerUnannounced relies on the disconnect.
        writeHttpResponse(socket, "200 OK", XmlContentType, largeLoginResponse(LargeAnswerBytes),
                          mode_ == Mode::LargeAnswer);
        break;
    // Nothing is written, so the socket stays open until the client closes it.
    case Mode::Silent:
        break;
    }
}

QString StubLoginService::answerFor(const RecordedRequest& request) const
{
    // The service only sees the number, so it answers it in its plain decimal form.
    bool isNumber = false;
    // The code must parse as an integer, so "0042" matches user 42 and the answer is "42". The
    // password comparison is exact.
    const qint32 employeeId = request.employeeId->toInt(&isNumber);
    if (isNumber && passwords_.contains(employeeId) && passwords_.value(employeeId) == *request.password)
        return QString::number(employeeId);
    return rejectionText();
}
