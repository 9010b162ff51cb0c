#pragma once
// Client side of the remote login service IInstallQUV (SOAP 1.1, RPC style, SOAP encoding).

#include <QString>

#include <chrono>
#include <memory>

class ProgramConfig;
class QNetworkAccessManager;

// A call that gets no answer within this time is abandoned with an error.
inline constexpr std::chrono::milliseconds LoginCallTimeout{60000};

class IInstallQUV {
public:
    virtual ~IInstallQUV() = default;
    // Blocks until the service answers; windows keep painting but take no input meanwhile.
    // Throws std::runtime_error with the fault's text or a description of the transport failure.
    virtual QString GetLoginFuncionarioQUV(qint32 iFuncionario_id, const QString& sSenha) = 0;
};

// The service's server: key "servidor" of section "ws" (scheme, host, optional port), or the
// build's default server when the key is missing or empty.
QString loginServer(const ProgramConfig& config);
// The service's SOAP endpoint on that server.
QString loginEndpoint(const ProgramConfig& config);

// useWsdl: the address is a service description whose IInstallQUVservice/IInstallQUVPort names
// the endpoint (read on the first call). An empty address means the endpoint (or description)
// on the server of the configuration file beside the executable. Without a transport the proxy
// creates one and owns it; a transport passed in stays the caller's.
std::unique_ptr<IInstallQUV> CreateServiceProxy(bool useWsdl = false, const QString& address = {},
                                                QNetworkAccessManager* transport = nullptr,
                                                std::chrono::milliseconds timeout = LoginCallTimeout);
