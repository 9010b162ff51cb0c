#pragma once
// The whole life of the program: login, then the main window, then the end.

#include "MainWindow.h"

class ProgramConfig;
class ServerPair;

enum class EntryOutcome {
    LoginAbandoned,    // cancelled or closed: no database was touched
    StartupFailed,     // a connection failed: the main window closed as soon as it would start
    MainWindowClosed,  // a normal working session
};

EntryOutcome runEntrySequence(ServerPair& servers, const ProgramConfig& config,
                              const MainWindowSettings& settings = {});
