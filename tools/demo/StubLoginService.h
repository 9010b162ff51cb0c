#pragma once
// A small stand-in for the remote login service: a minimal HTTP/1.1 server that answers
// GetLoginFuncionarioQUV from a table of employee codes and passwords. It records the last
// request so that tests can check what went over the wire, and it can be told to misbehave.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QList<std::pair<QByteArray, QByteArray>> headers;  // as received, in order
    QByteArray body;
    // The login arguments found in the body; empty when it held no readable login request.
    std::optional<QString> employeeId;
    std::optional<QString> password;

    // The value of the first header of that name (names compared without case), or a null array.
    QByteArray header(const QByteArray& name) const;
};

class StubLoginService : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Normal,     // check the code and password against the table
        FixedText,  // answer the given text whatever was asked
        Fault,      // HTTP 500 carrying a SOAP fault with the given fault string
        HttpError,  // HTTP 500 with an HTML page
        RawBody,    // HTTP 200 with the given text as the whole body
        Silent,     // read the request and never answer
        // HTTP 200 with a well-formed answer whose text is LargeAnswerBytes long: with its
        // Content-Length, or without one, ended by closing the connection.
        LargeAnswer,
        LargeAnswerUnannounced,
    };
    static constexpr qsizetype LargeAnswerBytes = 50 * 1024 * 1024;

    explicit StubLoginService(QObject* parent = nullptr);
    ~StubLoginService() override;

    // Port 0 picks a free one.
    bool listen(const QHostAddress& address, quint16 port = 0);
    QString errorString() const;
    // "http://host:port", the value for key "servidor" of section "ws".
    QString serverUrl() const;
    QString endpointUrl() const;
    QString descriptionUrl() const;

    void addUser(qint32 employeeId, const QString& password);
    void setMode(Mode mode, const QString& text = {});
    // Each answer leaves this long after its request has arrived, as from a slow service.
    void setAnswerDelay(std::chrono::milliseconds delay) { answerDelay_ = delay; }
    static QString rejectionText();

    int requestCount() const { return requestCount_; }
    // Requests answered so far (a request whose client has gone is never answered).
    int answerCount() const { return answerCount_; }
    const std::optional<RecordedRequest>& lastRequest() const { return lastRequest_; }

private:
    void acceptConnections();
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const RecordedRequest& request);
    QString answerFor(const RecordedRequest& request) const;

    QTcpServer* server_;
    QHash<qint32, QString> passwords_;
    Mode mode_ = Mode::Normal;
    QString modeText_;
    std::chrono::milliseconds answerDelay_{0};
    int requestCount_ = 0;
    int answerCount_ = 0;
    std::optional<RecordedRequest> lastRequest_;
};
