#pragma once
// The main window: both servers' identity and version, the grids of divergent rows, the key map.

#include "Config.h"
#include "ServerConnections.h"

#include <QDialog>

#include <chrono>

class QKeyEvent;
class QLabel;
class TDMCentral;
class TDMLocal;

struct MainWindowSettings {
    // Pause between failed central connection attempts.
    std::chrono::milliseconds centralRetryPause{5000};
};

class TFMain : public QDialog {
    Q_OBJECT
public:
    TFMain(TDMLocal& dmLocal, TDMCentral& dmCentral, ProgramConfig config, MainWindowSettings settings = {},
           QWidget* parent = nullptr);
    ~TFMain() override;

    // Start-up: caption, date format, both connections, versions. Run once after construction.
    void FormCreate();
    // Set when start-up failed: the window must close as soon as it would start.
    bool terminationRequested() const { return terminationRequested_; }

    void mnuDadosFilialClick();
    void cmdCancelarClick();

    QLabel* lblIPLocal;
    QLabel* lblBDLocal;
    QLabel* lblVersaoLocal;
    QLabel* lblIPCentral;
    QLabel* lblBDCentral;
    QLabel* lblVersaoCentral;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Returns true when the key was one of the window's commands.
    bool FormKeyDown(QKeyEvent* event);
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeader();
    void ShowVersions();

    TDMLocal& dmLocal_;
    TDMCentral& dmCentral_;
    ProgramConfig config_;
    MainWindowSettings settings_;
    bool terminationRequested_ = false;
};
