/*
 * Forwards TCP bytes between the program and a sandbox server through a loopback port, with the
 * relay object running on its own QThread. The constructor listens before moving the relay, so the
 * port is known up front. Each accepted connection opens a paired socket to the server and pumps
 * data both ways. forget() runs forgetAll on the relay thread and waits for it, dropping every
 * open pair.
 */
#include "SilentRelay.h"

#include "Sandbox.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace {

// Lives in the relay's thread: every accepted flow is paired with one toward the server.
class RelayServer : public QTcpServer {
public:
    RelayServer(const QString& serverHost, quint16 serverPort) : serverHost_(serverHost), serverPort_(serverPort) {}

    void forgetAll()
    {
        for (const Flow& flow : flows_) {
            // Cutting all of the program socket's signals stops pumping and disconnect forwarding,
            // so that socket stays open but silent until the relay itself is deleted.
            if (flow.program)
                flow.program->disconnect();
            if (flow.server) {
                flow.server->disconnect();
                // abort closes the server side at once, without flushing pending bytes.
                flow.server->abort();
            }
        }
        flows_.clear();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* program = new QTcpSocket(this);
        program->setSocketDescriptor(descriptor);
        auto* server = new QTcpSocket(this);
        server->connectToHost(serverHost_, serverPort_);
        const auto pump = [](QTcpSocket* from, QTcpSocket* to) {
            QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] {
                // Until the server side connects, bytes stay buffered in the program socket; the
                // connected handler below flushes them.
                if (to->state() == QAbstractSocket::ConnectedState)
                    to->write(from->readAll());
            });
        };
        pump(program, server);
        pump(server, program);
        // Bytes the program sent before the server's side was up.
        connect(server, &QTcpSocket::connected, program, [program, server] { server->write(program->readAll()); });
        connect(server, &QTcpSocket::disconnected, program, &QTcpSocket::disconnectFromHost);
        connect(program, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        flows_.push_back({program, server});
    }

private:
    struct Flow {
        QPointer<QTcpSocket> program;
        QPointer<QTcpSocket> server;
    };
    QString serverHost_;
    quint16 serverPort_;
    std::vector<Flow> flows_;
};

}  // namespace

SilentRelay::SilentRelay(const QString& serverHost, quint16 serverPort)
{
    auto* relay = new RelayServer(serverHost, serverPort);
    if (!relay->listen(QHostAddress::LocalHost)) {
        delete relay;
        throw std::runtime_error("the relay cannot listen on a loopback port");
    }
    port_ = relay->serverPort();
    // After the move, every socket and signal is handled on thread_.
    relay->moveToThread(&thread_);
    relay_ = relay;
    // Deletes the relay, and every socket parented to it, when the thread stops.
    QObject::connect(&thread_, &QThread::finished, relay_, &QObject::deleteLater);
    thread_.start();
}

SilentRelay::~SilentRelay()
{
    thread_.quit();
    thread_.wait();
}

ConnectionParams SilentRelay::params(const QString& database) const
{
    ConnectionParams p = sandbox::params(QStringLiteral("127.0.0.1"), database);
    p.port = port_;
    return p;
}

void SilentRelay::forget()
{
    // BlockingQueuedConnection makes forget return only after forgetAll has run on the relay
    // thread.
    QMetaObject::invokeMethod(relay_, [relay = static_cast<RelayServer*>(relay_)] { relay->forgetAll(); },
                              Qt::BlockingQueuedConnection);
}
