#pragma once
// Client side of the remote login service LoginServiceClient (SOAP 1.1, RPC style, SOAP encoding).

#include "LoginError.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class ProgramConfig;
class QNetworkAccessManager;

// A call that gets no answer within this time is abandoned with an error.
inline constexpr std::chrono::milliseconds LoginCallTimeout{60000};

// A caller's view of a call in flight, so that a window can say what it waits for and let the
// technician give up. A watched call serves the window's keyboard and mouse meanwhile: the caller
// keeps its own controls from starting another call.
class LoginCallWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isAbandoned() const { return abandoned_; }
    // Ends the call in flight at once; it fails with LoginCallAbandoned, whatever arrives later.
    void abandon();

signals:
    // When a request leaves (0 s) and then every second, with the address it went to.
    void waiting(int seconds, const QString& address);
    void abandoned();

private:
    bool abandoned_ = false;
};

class LoginServiceClient {
public:
    virtual ~LoginServiceClient() = default;
    // Blocks until the service answers; windows keep painting but take no input meanwhile.
    // Throws LoginServiceFault with the fault's text, LoginTransportError describing the transport
    // failure or the unusable answer (one longer than 64 KiB included), or LoginCallAbandoned.
    virtual QString loginEmployee(qint32 employeeId, const QString& password) = 0;
};

// The service's server: key "servidor" of section "ws" (scheme, host, optional port), or the
// build's default server when the key is missing or empty.
QString loginServer(const ProgramConfig& config);
// The service's SOAP endpoint on that server.
QString loginEndpoint(const ProgramConfig& config);
// Where that server comes from, for messages: the key in the configuration file, or the build's
// default because the file, its section or the key is missing or the key is empty.
QString loginServerOrigin(const ProgramConfig& config);

// loginEmployee on the configured service through a fresh proxy. When the service cannot
// be reached or gives no answer, the LoginTransportError also says where its address came from.
QString callLoginService(const ProgramConfig& config, qint32 employeeId, const QString& password,
                         LoginCallWatch* watch = nullptr);

// useWsdl: the address is a service description whose IInstallQUVservice/IInstallQUVPort names
// the endpoint (read on the first call). An empty address means the endpoint (or description)
// on the server of the configuration file beside the executable. Without a transport the proxy
// creates one and owns it; a transport passed in stays the caller's. A watch, when given, sees
// every request of the proxy's calls.
std::unique_ptr<LoginServiceClient> createServiceProxy(bool useWsdl = false, const QString& address = {},
                                                QNetworkAccessManager* transport = nullptr,
                                                std::chrono::milliseconds timeout = LoginCallTimeout,
                                                LoginCallWatch* watch = nullptr);
