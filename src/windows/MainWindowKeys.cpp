// The main window's keys: each runs the menu item that shows it, F4 moves between the grids, Esc
// stops the running work or closes the window. The footer's "Atalhos" legend and the menu's
// shortcut texts are written from the same map.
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

void MainWindow::buildKeyMap()
{
    const auto menu = [this](QAction* MainWindow::*action) { return [this, action] { (this->*action)->trigger(); }; };
    const int general = static_cast<int>(KeyLegend::General);
    const int central = static_cast<int>(KeyLegend::Central);
    const int local = static_cast<int>(KeyLegend::Local);
    const int other = static_cast<int>(KeyLegend::Other);
    const int none = static_cast<int>(KeyLegend::None);
    // The legend's columns list their keys in this order.
    keys_.add({Qt::Key_F2, false, menu(&MainWindow::filtersAction), general, "F2", "Configurações", "filtersAction"})
        .add({Qt::Key_F3, false, menu(&MainWindow::updateAction), general, "F3", "Atualiza Lojas Leram", "updateAction"})
        .add({Qt::Key_F4, false, [this] { (localGrid->hasFocus() ? centralGrid : localGrid)->setFocus(); }, general, "F4",
              "Alterna Foco "})
        .add({Qt::Key_F5, false, menu(&MainWindow::markCentralAction), central, "F5", "Marca / Desmarca (Central)",
              "markCentralAction"})
        .add({Qt::Key_F6, false, menu(&MainWindow::markAllCentralAction), central, "F6", "Marca Todos (Central)",
              "markAllCentralAction"})
        .add({Qt::Key_F7, false, menu(&MainWindow::unmarkAllCentralAction), central, "F7", "Desmarca Todos (Central)",
              "unmarkAllCentralAction"})
        .add({Qt::Key_F9, false, menu(&MainWindow::markLocalAction), local, "F9  ", "Marca / Desmarca (Local)",
              "markLocalAction"})
        .add({Qt::Key_F10, false, menu(&MainWindow::markAllLocalAction), local, "F10", "Marca Todos (Local)",
              "markAllLocalAction"})
        .add({Qt::Key_F11, false, menu(&MainWindow::unmarkAllLocalAction), local, "F11", "Desmarca Todos (Local)",
              "unmarkAllLocalAction"})
        .add({Qt::Key_B, true, menu(&MainWindow::branchDataAction), other, "CTRL + B", "Dados Filial", "branchDataAction"})
        .add({Qt::Key_D, true, menu(&MainWindow::verifyAction), other, "CTRL + D", "Verifica Divergências", "verifyAction"})
        .add({Qt::Key_Escape, false, [this] { runWindowCommand([this] { confirmClose(); }, RunUse::None); }, other, "ESC", "Fechar"})
        // Inert keys: nothing, and no control gets them either.
        .add({Qt::Key_F1, false, {}, none, "F1"})
        .add({Qt::Key_F8, false, {}, none, "F8"})
        .add({Qt::Key_F12, false, {}, none, "F12"});
}

QString MainWindow::keysLegendText(KeyLegend legend) const { return keys_.legend(static_cast<int>(legend)); }

bool MainWindow::runKeyCommand(QKeyEvent* event)
{
    if (busy_) {
        // While a run works only Esc counts: it stops the run, like the panel's "Cancelar".
        if (event->key() == Qt::Key_Escape)
            cancelRunningWork();
        return true;
    }
    return keys_.run(*event);
}
