#include "MainWindow.h"

#include "ChangeHistoryWindow.h"
#include "ComparisonChoice.h"
#include "ConnectingStatus.h"
#include "DataGrid.h"
#include "DirectionWindow.h"
#include "FilterWindow.h"
#include "KeyPreview.h"
#include "UpdateCommand.h"
#include "WorkColumns.h"
#include "Messages.h"
#include "Platform.h"
#include "ProgressPanel.h"
#include "RunSummaryWindow.h"
#include "ServerConnections.h"
#include "ServerSide.h"
#include "TableSelectionWindow.h"
#include "Utils.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

MainWindow::MainWindow(ServerPair& servers, ProgramConfig config, MainWindowSettings settings,
               QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      localAddressLabel(new QLabel),
      localDatabaseLabel(new QLabel),
      localVersionLabel(new QLabel),
      centralAddressLabel(new QLabel),
      centralDatabaseLabel(new QLabel),
      centralVersionLabel(new QLabel),
      servers_(servers),
      local_(servers.local),
      central_(servers.central),
      config_(std::move(config)),
      settings_(settings),
      session_(std::make_unique<DivergenceSession>(servers))
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tessivar "));
    // The back-office font size, so that every legend fits the window's 807 pixels.
    QFont windowFont = font();
    windowFont.setPixelSize(11);
    setFont(windowFont);
    resize(807, 651);
    centerOnScreen(*this);

    buildKeyMap();
    buildLayout();
    followRows();
    localGrid->setFocus();
    // The window sees every key before its controls.
    new KeyPreview(this, [this](QWidget*, QEvent* event) {
        return event->type() == QEvent::KeyPress && runKeyCommand(static_cast<QKeyEvent*>(event));
    });
}

MainWindow::~MainWindow()
{
    // The children go before this object stops listening: nothing may reach them meanwhile.
    disconnect(qApp, nullptr, this, nullptr);
    for (Side side : {Side::Local, Side::Central}) {
        disconnect(&shown().rows(side), nullptr, this, nullptr);
        // The grids outlive the session (children go after members): they must not read its
        // rows or their descriptions once it is gone.
        grid(side)->setDifferences(nullptr, side, nullptr);
        grid(side)->setQuery(nullptr);
    }
}

DataGrid* MainWindow::grid(Side side) const { return side == Side::Local ? localGrid : centralGrid; }

// --- start-up ----------------------------------------------------------------------------------

void MainWindow::startUp()
{
    setWindowTitle(windowTitle() + QStringLiteral(" - Versão:  ") + fileVersionText());

    ConnectingStatus status;
    status.say(QStringLiteral("Conectando ao servidor local..."));
    try {
        codFisica_ = connectLocal(servers_, config_);
    } catch (const std::exception& error) {
        showError(QStringLiteral("Erro ao conectar com o servidor local!\r\nDetalhes: ") +
                  QString::fromUtf8(error.what()));
        terminationRequested_ = true;
    }

    const CentralRetryPolicy policy = status.centralRetryPolicy(settings_.centralRetryPause);
    try {
        connectCentral(central_, config_, policy);
    } catch (const std::exception& error) {
        showError(QStringLiteral("Erro ao conectar com o servidor central!\r\nDetalhes: ") +
                  QString::fromUtf8(error.what()));
        terminationRequested_ = true;
    }

    status.say(QStringLiteral("Lendo as versões dos servidores..."));
    runCommand([this] { showVersions(); });
    runCommand([this] { showEncryption(); });
}

void MainWindow::showVersions()
{
    const ServerHeader header = readServerHeader(config_);
    localAddressLabel->setText(header.ipLocal);
    centralAddressLabel->setText(header.ipCentral);
    localDatabaseLabel->setText(header.database);
    centralDatabaseLabel->setText(header.database);
    // Both labels change only after both queries have run.
    const ServerVersions versions = readServerVersions(local_, central_, config_);
    localVersionLabel->setText(versions.local);
    centralVersionLabel->setText(versions.central);
}

// --- progress ----------------------------------------------------------------------------------

void MainWindow::showProgress(const QString& message, int maximum) { progressPanel_->showProgress(message, maximum); }

void MainWindow::stepProgress() { progressPanel_->stepProgress(); }

void MainWindow::setProgress(int position) { progressPanel_->setProgress(position); }

void MainWindow::hideProgress() { progressPanel_->hideProgress(); }

void MainWindow::inform(const QString& text) { showInfo(text); }

void MainWindow::reportError(const QString& text) { showError(text); }

bool MainWindow::confirm(const QString& question) { return askConfirmation(question); }

// --- grids and commands -----------------------------------------------------------------------

void MainWindow::attachGrids()
{
    // The differences first: the rows then arrive in one reset of the model, already described.
    for (Side side : {Side::Local, Side::Central}) {
        grid(side)->setDifferences(&shown().differences(), side, &shown().rows(otherSide(side)));
        grid(side)->setQuery(&shown().rows(side));
    }
    followCounterpart(Side::Local);
    showCounts();
    showRowStatus();
}

void MainWindow::detachGrids()
{
    for (Side side : {Side::Local, Side::Central}) {
        grid(side)->setDifferences(nullptr, side, nullptr);
        grid(side)->setQuery(nullptr);
    }
    countsLabel->clear();
    rowStatusLabel->clear();
}

void MainWindow::showDatesAs(const QString& format)
{
    dateFormat_ = format;
    for (Side side : {Side::Local, Side::Central})
        grid(side)->setDateFormat(format);
}

void MainWindow::verificationRun()
{
    if (busy_)
        return;
    emit verificationRunStarted();
    TableSelectionWindow selection(local_, this);
    // An empty list is said, not opened.
    if (selection.listTables() == 0) {
        showInfo(noReplicatedTablesText(local_));
        return;
    }
    if (selection.exec() != QDialog::Accepted)
        return;
    // The selection replaced the table list: the rows shown belong to no listed table any more.
    detachGrids();
    updateStatusLabel->clear();
    session_->forgetRows();
    FilterWindow filters(local_, this);
    showDatesAs(FilterWindow::DateFormat);
    filters.exec();
    if (filters.outcome() != FilterWindow::Outcome::Ok) {
        abandonRun();
        return;
    }
    session_->openTableList();
    showProgress(ReadingCaption, 2);
    stepProgress();
    DirectionWindow direction(this);
    direction.exec();
    session_->direction = directionFromIndex(direction.selectedDirection());

    runStoppable([this] {
        // The configuration is read afresh at every use: a changed setting holds from the next run.
        session_->setStrategy(makeComparison(comparisonModeFrom(config_)));
        session_->buildAllSnapshots({}, this);
        showCurrentTable();
        hideProgress();
        if (session_->noDivergence())
            showInfo(QStringLiteral("Não há registros para esta seleção."));
    });
    if (session_->tableListOpen() && session_->tables().size() > 1)
        showRunSummary(SummaryFocus::Keep);
}

void MainWindow::showCurrentTable()
{
    tableLabel_->setText(session_->currentTable());
    compareByDirection();
    attachGrids();
}

void MainWindow::compareByDirection() { session_->compareCurrentTable(*this); }

void MainWindow::runStoppable(const std::function<void()>& work)
{
    setBusy(true);
    try {
        work();
    } catch (const DbError& error) {
        setBusy(false);
        hideProgress();
        detachGrids();
        if (error.cancelled()) {
            // Stopped half-way: nothing of this run may be applied, under any table's name.
            abandonRun();
            // A server that did not even answer the stop had its connection given up.
            showInfo(error.connectionLost()
                         ? QStringLiteral("Verificação cancelada.\r\nO %1 não respondeu; sua conexão foi abandonada e "
                                          "será refeita no próximo comando.")
                               .arg(error.server())
                         : QStringLiteral("Verificação cancelada."));
            return;
        }
        session_->forgetRows();
        throw;
    } catch (...) {
        setBusy(false);
        hideProgress();
        detachGrids();
        session_->forgetRows();
        throw;
    }
    setBusy(false);
}

void MainWindow::runWindowCommand(const std::function<void()>& command, RunUse use)
{
    // A session the server ended while the window sat idle is found before the command uses it:
    // without a run on screen the command's first statement opens a new one without a word.
    if (!busy_)
        session_->noticeEndedSessions();
    if (settleLostRun(use))
        return;
    // A run lost while the command worked is said after it, unless the command needs no run.
    const RunUse afterwards = use == RunUse::None ? use : RunUse::CurrentRun;
    try {
        command();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // A statement that found the run's session gone says nothing the lost run does not; any
        // other failure (an update's report of what each server got) is said first.
        if (use == RunUse::None || session_->lostServer().isEmpty() || !isConnectionLoss(error))
            showGeneralError(error);
        settleLostRun(afterwards);
        return;
    }
    settleLostRun(afterwards);
}

bool MainWindow::settleLostRun(RunUse use)
{
    const QString server = session_->lostServer();
    if (server.isEmpty())
        return false;
    // Closing or reading the branch's data needs nothing of the run: it stays to be said.
    if (use == RunUse::None)
        return false;
    detachGrids();
    session_->forgetRows();
    abandonRun();
    if (use == RunUse::NewRun)
        return false;
    showInfo(QStringLiteral("A conexão com o %1 foi perdida, e com ela as tabelas temporárias da verificação. "
                            "Faça a verificação novamente.")
                 .arg(server));
    return true;
}

void MainWindow::abandonRun()
{
    session_->abandonRun();
    tableLabel_->setText(NoTableCaption);
}

void MainWindow::setBusy(bool busy)
{
    // A stop asked for by this work ends with it, also when it came after the last statement.
    session_->clearRunCancel();
    if (busy)
        focusBeforeBusy_ = focusWidget();
    busy_ = busy;
    for (QWidget* part : {header_, footer_, static_cast<QWidget*>(localGrid), static_cast<QWidget*>(centralGrid)})
        part->setEnabled(!busy);
    // Disabling took the focus away; the keys go back to where the technician left them.
    if (!busy)
        (focusBeforeBusy_ ? focusBeforeBusy_.data() : static_cast<QWidget*>(localGrid))->setFocus();
    progressPanel_->setCancelHandler(busy ? std::function<void()>([this] { cancelRunningWork(); })
                                      : std::function<void()>());
}

void MainWindow::cancelRunningWork()
{
    if (!busy_)
        return;
    // An update stops before its next statement, and the statement in flight (a lock wait, a
    // server that does not answer) is stopped too, as a run's is.
    if (updating_)
        updateStopRequested_ = true;
    session_->cancel();
}

bool MainWindow::updateAllowed()
{
    if (busy_)
        return false;
    if (session_->tableListEmpty()) {
        showError(QStringLiteral("Nenhuma tabela selecionada"));
        return false;
    }
    // Only rows compared for the listed table are ever applied, and only under its name.
    return !shown().table().isEmpty() && shown().table() == session_->currentTable();
}

void MainWindow::updateCommand()
{
    if (updateAllowed())
        applyMarkedRows();
}

ApplySettings MainWindow::applySettings()
{
    ApplySettings settings;
    settings.tabela = shown().table();
    settings.codFisica = codFisica_;
    // Where the log or the report cannot go to its usual folder, the technician is told where it went.
    const OutputFile log = settings_.statementLogPath.isEmpty() ? statementLogFile() : OutputFile{settings_.statementLogPath, {}};
    const OutputFile report = settings_.reportPath.isEmpty() ? heldBackReportFile() : OutputFile{settings_.reportPath, {}};
    settings.statementLogPath = log.path;
    settings.reportPath = report.path;
    QStringList notices{log.notice, report.notice};
    notices.removeAll(QString());
    if (!notices.isEmpty())
        showInfo(notices.join(QStringLiteral("\r\n")));
    settings.openReport = settings_.openReport ? settings_.openReport : [this](const QString& path) {
        // Without a desktop viewer the report is shown in a window of the program.
        if (!openTextViewer(path))
            showReportWindow(path);
    };
    settings.stopRequested = &updateStopRequested_;
    settings.reportDateFormat = dateFormat_;
    return settings;
}

void MainWindow::applyMarkedRows()
{
    if (shown().table().isEmpty() || shown().table() != session_->currentTable())
        return;
    const ApplySettings settings = applySettings();
    updateStopRequested_ = false;
    updating_ = true;
    setBusy(true);
    const auto done = [this] {
        updating_ = false;
        setBusy(false);
    };
    ApplyResult result;
    try {
        result = ::applyMarkedRows(servers_, shown(), settings, *this, *this);
    } catch (...) {
        done();
        hideProgress();
        throw;
    }
    done();
    showSent(result);
}

void MainWindow::showBranchData() { showInfo(branchDataText(local_, central_, config_)); }

void MainWindow::confirmClose()
{
    if (askConfirmation(QStringLiteral("Deseja realmente fechar?")))
        accept();
}

void MainWindow::toggleMarkOf(Side side)
{
    if (busy_)
        return;
    if (grid(side)->query())
        shown().toggleMark(side);
}

void MainWindow::markAllOf(Side side, const QString& value)
{
    if (busy_)
        return;
    if (grid(side)->query())
        shown().markAll(side, value == QLatin1String("S"));
}

void MainWindow::toggleCentralMark() { toggleMarkOf(Side::Central); }

void MainWindow::toggleLocalMark() { toggleMarkOf(Side::Local); }

void MainWindow::markAllCentral(const QString& value) { markAllOf(Side::Central, value); }

void MainWindow::markAllLocal(const QString& value) { markAllOf(Side::Local, value); }

void MainWindow::historyLinkClicked()
{
    ChangeHistoryWindow history(local_, this);
    history.exec();
}

void MainWindow::showPriorTable() { stepTable(-1); }

void MainWindow::showNextTable() { stepTable(1); }

void MainWindow::stepTable(int step)
{
    if (busy_ || !session_->tableListOpen())
        return;
    detachGrids();
    runStoppable([this, step] {
        // At either end the same table is compared and shown again.
        session_->moveTable(step);
        showCurrentTable();
    });
}
