/*
 * Installs a pump that handles events for up to 10 ms each call, leaving out user input unless
 * asked.
 */
#include "WindowEvents.h"

#include "Worker.h"

#include <QCoreApplication>
#include <QEventLoop>

void keepWindowsAliveWhileWaiting()
{
    setEventPump([](bool acceptInput) {
        QCoreApplication::processEvents(acceptInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents, 10);
    });
}
