/*
 * Runs the program's one pass: a modal login, then the main window only if the login succeeded,
 * mapping each way out to an EntryOutcome.
 */
#include "EntrySequence.h"

#include "Config.h"
#include "LoginWindow.h"

#include <memory>

EntryOutcome runEntrySequence(ServerPair& servers, const ProgramConfig& config,
                              const MainWindowSettings& settings)
{
    auto login = std::make_unique<LoginWindow>(config);
    login->exec();
    if (!login->loggedIn())
        return EntryOutcome::LoginAbandoned;

    auto main = std::make_unique<MainWindow>(servers, config, settings);
    main->startUp();
    // The login window is gone before the main window shows.
    login.reset();
    // If startUp asked for termination, the main window's loop is never entered.
    if (main->terminationRequested())
        return EntryOutcome::StartupFailed;
    main->exec();
    return EntryOutcome::MainWindowClosed;
}
