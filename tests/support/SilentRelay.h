#pragma once
// A relay between the program and a sandbox server, on a loopback port of its own, that can
// forget the flows it carries as a NAT device does: toward the server it closes them, toward the
// program it keeps them open and silent. New flows after that are carried again.

#include "Query.h"

#include <QString>
#include <QThread>

class SilentRelay {
public:
    explicit SilentRelay(const QString& serverHost, quint16 serverPort = 3306);
    ~SilentRelay();
    SilentRelay(const SilentRelay&) = delete;
    SilentRelay& operator=(const SilentRelay&) = delete;

    // Where the program connects to reach the server through the relay.
    ConnectionParams params(const QString& database) const;
    // Every flow open now goes silent.
    void forget();

private:
    QThread thread_;
    QObject* relay_ = nullptr;
    quint16 port_ = 0;
};
