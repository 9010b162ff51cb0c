#pragma once
// Acts on modal windows from inside their own event loops: waits until a window of the wanted
// class is the active modal one and has the activation, then runs the action on it once.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

template <typename Window>
void whenModal(std::function<void(Window*)> action, int timeoutMs = 20000)
{
    auto* timer = new QTimer(qApp);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, action, timeoutMs] {
        *waited += 10;
        // Acting before the window is also the active one would let it become active after it
        // has closed, and the next window's focus changes would go nowhere.
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (window && QApplication::activeWindow() == window) {
            timer->stop();
            timer->deleteLater();
            action(window);
        } else if (*waited > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}
