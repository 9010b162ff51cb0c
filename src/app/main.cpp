#include "Config.h"
#include "EntrySequence.h"
#include "MessageBoxes.h"
#include "ServerSide.h"
#include "WindowEvents.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The back-office font size every window is laid out for.
    QFont font = QApplication::font();
    font.setPixelSize(11);
    QApplication::setFont(font);
    installMessageBoxes();
    keepWindowsAliveWhileWaiting();
    // Created before the login; they close both connections when the program ends.
    ServerPair servers;
    runEntrySequence(servers, ProgramConfig::besideExecutable());
    return 0;
}
