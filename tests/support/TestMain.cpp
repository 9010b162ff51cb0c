#include "WindowEvents.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Tests never need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Waits keep the windows alive, as in the program.
    keepWindowsAliveWhileWaiting();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
