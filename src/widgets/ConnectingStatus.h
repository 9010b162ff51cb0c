#pragma once
// A small window that says what start-up is doing while the servers are being reached, so the
// technician is not left with an empty screen for minutes. While the central server is tried it
// shows each attempt's error and offers "Cancelar" (or Esc).

#include "ServerConnections.h"

#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QPushButton;

class ConnectingStatus : public QWidget {
    Q_OBJECT
public:
    explicit ConnectingStatus(QWidget* parent = nullptr);

    // Shows the text and paints it at once; nothing to cancel meanwhile.
    void say(const QString& text);

    // The central attempts reported in this window and waited for with "Cancelar" offered.
    CentralRetryPolicy centralRetryPolicy(std::chrono::milliseconds pause);
    bool cancelled() const { return cancelled_; }

    QLabel* detailsLabel;
    QPushButton* cancelButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showText(const QString& text, bool cancellable);
    // Keeps the window painted and its Cancelar answering until ready() or a cancel.
    void waitUntil(const std::function<bool()>& ready);

    QLabel* label_;
    bool cancelled_ = false;
};
