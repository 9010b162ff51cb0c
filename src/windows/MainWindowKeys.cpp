// The main window's keys: each runs the menu item that shows it, F4 moves between the grids, Esc
// stops the running work or closes the window. The footer's "Atalhos" legend is written from the
// same table.
#include "MainWindow.h"

#include "DataGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>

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

// Every key of the window, once: what it runs, how the "Atalhos" legend names it and, for a key
// that runs a menu item, the shortcut that item shows. The legend's columns list their keys in
// this order.
struct MainWindow::KeyBinding {
    int key;
    // A letter that counts only with Ctrl alone; function keys count with any modifiers.
    bool ctrlLetter;
    KeyLegend legend;
    const char* keyName;
    const char* caption;
    // The menu item the key triggers; when none, run says what the key does.
    QAction* MainWindow::*action;
    std::function<void(MainWindow&)> run = {};
};

const std::vector<MainWindow::KeyBinding>& MainWindow::keyBindings()
{
    const auto nothing = [](MainWindow&) {};
    static const std::vector<KeyBinding> bindings = {
        {Qt::Key_F2, false, KeyLegend::General, "F2", "Configurações", &MainWindow::filtersAction},
        {Qt::Key_F3, false, KeyLegend::General, "F3", "Atualiza Lojas Leram", &MainWindow::updateAction},
        {Qt::Key_F4, false, KeyLegend::General, "F4", "Alterna Foco ", nullptr,
         [](MainWindow& window) {
             (window.localGrid->hasFocus() ? window.centralGrid : window.localGrid)->setFocus();
         }},
        {Qt::Key_F5, false, KeyLegend::Central, "F5", "Marca / Desmarca (Central)", &MainWindow::markCentralAction},
        {Qt::Key_F6, false, KeyLegend::Central, "F6", "Marca Todos (Central)", &MainWindow::markAllCentralAction},
        {Qt::Key_F7, false, KeyLegend::Central, "F7", "Desmarca Todos (Central)", &MainWindow::unmarkAllCentralAction},
        {Qt::Key_F9, false, KeyLegend::Local, "F9  ", "Marca / Desmarca (Local)", &MainWindow::markLocalAction},
        {Qt::Key_F10, false, KeyLegend::Local, "F10", "Marca Todos (Local)", &MainWindow::markAllLocalAction},
        {Qt::Key_F11, false, KeyLegend::Local, "F11", "Desmarca Todos (Local)", &MainWindow::unmarkAllLocalAction},
        {Qt::Key_B, true, KeyLegend::Other, "CTRL + B", "Dados Filial", &MainWindow::branchDataAction},
        {Qt::Key_D, true, KeyLegend::Other, "CTRL + D", "Verifica Divergências", &MainWindow::verifyAction},
        {Qt::Key_Escape, false, KeyLegend::Other, "ESC", "Fechar", nullptr,
         [](MainWindow& window) { window.runWindowCommand([&window] { window.confirmClose(); }); }},
        // Inert keys: nothing, and no control gets them either.
        {Qt::Key_F1, false, KeyLegend::None, "F1", "", nullptr, nothing},
        {Qt::Key_F8, false, KeyLegend::None, "F8", "", nullptr, nothing},
        {Qt::Key_F12, false, KeyLegend::None, "F12", "", nullptr, nothing},
    };
    return bindings;
}

QString MainWindow::shortcutText(QAction* MainWindow::*action)
{
    for (const KeyBinding& binding : keyBindings())
        if (binding.action == action)
            return QKeySequence(binding.ctrlLetter ? QKeyCombination(Qt::ControlModifier, Qt::Key(binding.key))
                                                   : QKeyCombination(Qt::Key(binding.key)))
                .toString(QKeySequence::NativeText);
    return {};
}

QString MainWindow::keysLegendText(KeyLegend legend)
{
    QStringList lines;
    for (const KeyBinding& binding : keyBindings())
        if (binding.legend == legend)
            lines << QString::fromUtf8(binding.keyName) + QStringLiteral(" - ") + QString::fromUtf8(binding.caption);
    return lines.join(QStringLiteral("\r\n"));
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
    for (const KeyBinding& binding : keyBindings()) {
        if (binding.key == event->key() && (!binding.ctrlLetter || ctrlAlone)) {
            if (binding.action)
                (this->*binding.action)->trigger();
            else
                binding.run(*this);
            return true;
        }
    }
    return false;
}
