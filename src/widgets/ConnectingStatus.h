#pragma once
// A small window that says what start-up is doing while the servers are being reached, so the
// technician is not left with an empty screen for minutes.

#include <QWidget>

#include <chrono>

class QLabel;

class ConnectingStatus : public QWidget {
    Q_OBJECT
public:
    explicit ConnectingStatus(QWidget* parent = nullptr);

    // Shows the text and paints it at once.
    void say(const QString& text);

    // Waits without taking user input, keeping this window painted.
    static void waitPainted(std::chrono::milliseconds duration);

private:
    QLabel* label_;
};
