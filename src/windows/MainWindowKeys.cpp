// The main window's keys: each runs the menu item that shows it, F4 moves between the grids, Esc
// stops the running work or closes the window.
#include "MainWindow.h"

#include "DataGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc is the close command of the key map, never a silent reject.
    if (event->key() != Qt::Key_Escape)
        QDialog::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The title-bar close ends the program without a question, but not in the middle of a run.
    if (busy_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

bool MainWindow::runKeyCommand(QKeyEvent* event)
{
    if (busy_) {
        // While a run works only Esc counts: it stops the run, like the panel's "Cancelar".
        if (event->key() == Qt::Key_Escape)
            cancelRunningWork();
        return true;
    }
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrlAlone = modifiers == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_F4:
        (localGrid->hasFocus() ? centralGrid : localGrid)->setFocus();
        return true;
    case Qt::Key_Escape:
        runWindowCommand([this] { confirmClose(); });
        return true;
    case Qt::Key_F1:
    case Qt::Key_F8:
    case Qt::Key_F12:
        // Inert keys: nothing, and no control gets them either.
        return true;
    default:
        break;
    }
    // The other keys run the menu item that shows them; function keys with any modifiers,
    // letters with Ctrl alone.
    struct KeyCommand {
        int key;
        QAction* action;
        bool ctrlLetter;
    };
    const KeyCommand commands[] = {
        {Qt::Key_F2, filtersAction, false},           {Qt::Key_F3, updateAction, false},
        {Qt::Key_F5, markCentralAction, false},      {Qt::Key_F6, markAllCentralAction, false},
        {Qt::Key_F7, unmarkAllCentralAction, false}, {Qt::Key_F9, markLocalAction, false},
        {Qt::Key_F10, markAllLocalAction, false},  {Qt::Key_F11, unmarkAllLocalAction, false},
        {Qt::Key_B, branchDataAction, true},         {Qt::Key_D, verifyAction, true},
    };
    for (const KeyCommand& command : commands) {
        if (command.key == event->key() && (!command.ctrlLetter || ctrlAlone)) {
            command.action->trigger();
            return true;
        }
    }
    return false;
}
