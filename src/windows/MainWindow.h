#pragma once
// The main window: both servers' identity and version, the grids of divergent rows, the legends,
// the menu and the key map.

#include "Config.h"
#include "DivergenceSession.h"
#include "KeyMap.h"
#include "UpdateCommand.h"
#include "Progress.h"
#include "Prompts.h"
#include "ServerSide.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class DataGrid;
class LinkLabel;
class ProgressPanel;
class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class RunSummaryWindow;
class TextWindow;

// "2 de 5 · só local: 3 · só central: 1 · diferentes: 4": a table's counts and its place in the run.
QString countsText(const DifferenceCounts& counts, qsizetype position, qsizetype tables);

struct MainWindowSettings {
    // Pause between failed central connection attempts.
    std::chrono::milliseconds centralRetryPause{5000};
    // Where the update command writes its statement log and held-back report, and how it opens
    // the report; empty means the program's own places and the desktop's viewer.
    QString statementLogPath;
    QString reportPath;
    std::function<void(const QString&)> openReport;

    // Settings for tests that must not wait between connection attempts.
    static MainWindowSettings withRetryPause(std::chrono::milliseconds pause)
    {
        MainWindowSettings settings;
        settings.centralRetryPause = pause;
        return settings;
    }
};

class MainWindow : public QDialog, public ProgressSink, public Prompts {
    Q_OBJECT
public:
    MainWindow(ServerPair& servers, ProgramConfig config, MainWindowSettings settings = {},
           QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up: caption, both connections, versions. Run once after construction.
    void startUp();
    // Set when start-up failed: the window must close as soon as it would start.
    bool terminationRequested() const { return terminationRequested_; }
    // The branch's physical code start-up reads with the local connection; for a window whose
    // connections were opened without it.
    void setBranchCode(const QString& codFisica) { codFisica_ = codFisica; }

    // Progress panel.
    void showProgress(const QString& message, int maximum) override;
    void stepProgress() override;
    void setProgress(int position) override;
    void hideProgress() override;
    // Prompts: message boxes of this window's kind.
    void inform(const QString& text) override;
    void reportError(const QString& text) override;
    bool confirm(const QString& question) override;

    // Grids.
    void attachGrids();
    void detachGrids();
    void showDatesAs(const QString& format);
    const QString& dateFormat() const { return dateFormat_; }

    // The verification run and its navigation.
    void verificationRun();
    void showCurrentTable();
    void compareByDirection();
    DivergenceSession& session() { return *session_; }
    // The rows on screen, owned by the session.
    ShownRows& shown() const { return session_->shownRows(); }
    // A run or a comparison is working: commands that would interfere are refused.
    bool busy() const { return busy_; }
    // Stops the running work (the progress panel's "Cancelar").
    void cancelRunningWork();

    // Commands.
    void updateCommand();
    void applyMarkedRows();
    void showBranchData();
    // Esc and "Fechar": asks, then closes the window.
    void confirmClose();
    void toggleCentralMark();
    void toggleLocalMark();
    void markAllCentral(const QString& value);
    void markAllLocal(const QString& value);
    // The marking commands, written once for either grid.
    void toggleMarkOf(Side side);
    void markAllOf(Side side, const QString& value);
    DataGrid* grid(Side side) const;
    // Brings the other grid to the counterpart of the side's current row (when the pairs are followed).
    void followCounterpart(Side side);
    void historyLinkClicked();
    void showPriorTable();
    void showNextTable();
    // The run's tables with their counts; every table not yet compared is compared first. After a
    // run it opens beside the main window, which keeps the keys; from the menu it takes them.
    enum class SummaryFocus { Take, Keep };
    void showRunSummary(SummaryFocus focus = SummaryFocus::Take);
    // Shows that table of the run's list (its place, from 0).
    void goToTable(int index);
    // The shown table's divergent rows, both grids, to a CSV file (the menu asks where).
    void exportDivergences(const QString& path);
    void chooseExportFile();
    // The statements F3 would send now, in a window that can save them; nothing is sent.
    void previewUpdate();
    // A text file in a window of the program (the held-back report without a desktop viewer).
    void showReportWindow(const QString& path);

    // The "Atalhos" legend's columns, each written from the key map.
    enum class KeyLegend { General, Central, Local, Other, None };
    QString keysLegendText(KeyLegend legend) const;

    // The controls tests drive; the others are found by their object names, which are their
    // member names.
    ProgressPanel* progressPanel() const { return progressPanel_; }
    QLabel* tableLabel() const { return tableLabel_; }
    QToolButton* priorButton() const { return priorButton_; }
    QToolButton* nextButton() const { return nextButton_; }
    LinkLabel* historyLink() const { return historyLink_; }
    TextWindow* textWindow() const;
    RunSummaryWindow* summaryWindow() const { return summaryWindow_; }

signals:
    // A verification run starts (keys, menu items).
    void verificationRunStarted();

protected:
    // Returns true when the key was one of the window's commands.
    bool runKeyCommand(QKeyEvent* event);
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Header.
    QLabel* localAddressLabel;
    QLabel* localDatabaseLabel;
    QLabel* localVersionLabel;
    QLabel* centralAddressLabel;
    QLabel* centralDatabaseLabel;
    QLabel* centralVersionLabel;
    // Whether each server's session is encrypted, as the server says once connected.
    QLabel* localEncryptionLabel = nullptr;
    QLabel* centralEncryptionLabel = nullptr;
    QLabel* tableLabel_;
    QLabel* countsLabel;  // the table's counts and its place in the run
    QToolButton* priorButton_;
    QToolButton* nextButton_;
    LinkLabel* historyLink_;
    QPushButton* configButton;
    QMenu* configMenu;
    QAction* filtersAction;
    QAction* updateAction;
    QAction* markCentralAction;
    QAction* markAllCentralAction;
    QAction* unmarkAllCentralAction;
    QAction* markLocalAction;
    QAction* markAllLocalAction;
    QAction* unmarkAllLocalAction;
    QAction* branchDataAction;
    QAction* verifyAction;
    QAction* followPairsAction;  // checked: moving to a row brings the other grid to its pair
    QAction* summaryAction;
    QAction* exportAction;
    QAction* previewAction;
    QPointer<TextWindow> textWindow_;  // the latest report or preview shown
    RunSummaryWindow* summaryWindow_ = nullptr;  // made at its first showing
    // Body.
    QLabel* localCaption;
    DataGrid* localGrid;
    QLabel* centralCaption;
    DataGrid* centralGrid;
    QLabel* rowStatusLabel;  // why the focused grid's current row is listed
    QLabel* updateStatusLabel;  // what the latest update command re-sent and held back
    QLabel* generalKeysLegend;
    QLabel* centralKeysLegend;
    QLabel* localKeysLegend;
    QLabel* otherKeysLegend;
    QPushButton* updateButton;
    QPushButton* closeButton;
    ProgressPanel* progressPanel_;

    // Every key of the window, once.
    void buildKeyMap();
    KeyMap keys_;

    // tableLabel until a table is shown.
    static inline const QString NoTableCaption = QStringLiteral("-----------------------------------------");

    void buildLayout();
    void nameControls();
    QWidget* buildHeader();
    DataGrid* buildGrid(Side side);
    QWidget* buildLegend(QWidget* parent);
    QWidget* buildLinks(QWidget* parent);
    QWidget* buildFooter();
    void buildMenu();
    void showVersions();
    void showEncryption();
    // Rows: pairs followed, the current row described, the counts.
    void followRows();
    Side describedSide() const;
    void showRowStatus();
    void showCounts();
    // The update command's rows shown as sent, and its counts in the status line.
    void showSent(const ApplyResult& result);
    ApplySettings applySettings();
    // The update and its preview: refused while busy, told when no run has listed tables, and
    // only for the rows compared for the listed table.
    bool updateAllowed();
    // Runs long work with the window refusing commands and the panel offering "Cancelar".
    // A stopped run or a server error leaves no rows that could be taken for another table's.
    void runStoppable(const std::function<void()>& work);
    // What a command needs of the run on screen: the run itself (a mark, F3, stepping tables),
    // nothing because it starts a new one, or nothing at all (closing, the branch's data).
    enum class RunUse { CurrentRun, NewRun, None };
    // Runs one command of the window; no command acts on the rows of a run whose server session
    // was lost. Only a command that needs the run says, once, that it was lost; a new run forgets
    // it without a word, and the other commands leave it to be said.
    void runWindowCommand(const std::function<void()>& command, RunUse use = RunUse::CurrentRun);
    // Forgets a run on screen whose session was lost, and tells it when the command needed it;
    // true when the command cannot go on.
    bool settleLostRun(RunUse use);
    void setBusy(bool busy);
    void stepTable(int step);
    // No list to step through and no rows to apply: after a run cancelled or stopped half-way.
    void abandonRun();

    ServerPair& servers_;
    ServerSide& local_;
    ServerSide& central_;
    ProgramConfig config_;
    MainWindowSettings settings_;
    bool terminationRequested_ = false;
    QString codFisica_;  // the branch's physical code, read at start-up
    std::unique_ptr<DivergenceSession> session_;
    bool busy_ = false;
    bool followingPair_ = false;
    // The update command is the work in progress: a stop ends it after the statement in flight.
    bool updating_ = false;
    std::atomic<bool> updateStopRequested_{false};
    // How the grids and the held-back report show dates: the filter editor's form from its first
    // opening on.
    QString dateFormat_ = QStringLiteral("yyyy/MM/dd");
    QPointer<QWidget> focusBeforeBusy_;
    QWidget* header_ = nullptr;
    QWidget* footer_ = nullptr;
};
