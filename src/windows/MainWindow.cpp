#include "MainWindow.h"

#include "ChangeHistoryWindow.h"
#include "ConnectingStatus.h"
#include "DataGrid.h"
#include "DirectionWindow.h"
#include "FilterWindow.h"
#include "KeyPreview.h"
#include "LinkLabel.h"
#include "MarkedRows.h"
#include "Marking.h"
#include "Messages.h"
#include "ProgressPanel.h"
#include "ServerConnections.h"
#include "ServerSide.h"
#include "TableSelectionWindow.h"
#include "Utils.h"
#include "WindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFrame* rule(QFrame::Shape shape, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A bold caption bar across the window, above a grid.
QLabel* captionBar(const QString& text, QWidget* parent)
{
    QLabel* bar = boldLabel(text, parent);
    bar->setFrameShape(QFrame::Panel);
    bar->setFrameShadow(QFrame::Raised);
    bar->setAutoFillBackground(true);
    bar->setContentsMargins(4, 2, 4, 2);
    return bar;
}

QFrame* swatch(const QColor& color, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setFixedSize(14, 14);
    box->setFrameShape(QFrame::Box);
    box->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #404040;").arg(color.name()));
    return box;
}

// One "Servidor ..." block: a bold title and three caption/value rows.
QWidget* serverBlock(const QString& title, QLabel* ip, QLabel* database, QLabel* version, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(1);
    grid->addWidget(boldLabel(title, block), 0, 0, 1, 2);
    const std::pair<QString, QLabel*> rows[] = {{QStringLiteral("Conexão:"), ip},
                                                {QStringLiteral("Banco de Dados:"), database},
                                                {QStringLiteral("Versão:"), version}};
    int row = 1;
    for (const auto& [caption, value] : rows) {
        grid->addWidget(new QLabel(caption, block), row, 0);
        value->setParent(block);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Long addresses or names must not widen the window.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        value->setMinimumWidth(40);
        grid->addWidget(value, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    return block;
}

QToolButton* arrowButton(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setFixedSize(22, 20);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// tableLabel until a table is shown.
const QString NoTableCaption = QStringLiteral("-----------------------------------------");

// The held-back report opens in the desktop's text viewer, started without a shell.
void openReportViewer(const QString& path)
{
#ifdef Q_OS_WIN
    QProcess::startDetached(QStringLiteral("notepad.exe"), {QDir::toNativeSeparators(path)});
#else
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
}

}  // namespace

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
    setObjectName(QStringLiteral("FMain"));
    setWindowTitle(QStringLiteral("Tessivar "));
    // The back-office font size, so that every legend fits the window's 807 pixels.
    QFont windowFont = font();
    windowFont.setPixelSize(11);
    setFont(windowFont);
    resize(807, 651);
    centerOnScreen(*this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    header_ = buildHeader();
    layout->addWidget(header_);

    localCaption = captionBar(QStringLiteral("Dados à serem enviados da filial para central"), this);
    localGrid = buildGrid(Side::Local);
    centralCaption = captionBar(QStringLiteral("Dados à serem enviados da central para filial"), this);
    centralGrid = buildGrid(Side::Central);
    layout->addWidget(localCaption);
    layout->addWidget(localGrid, 1);
    layout->addWidget(centralCaption);
    layout->addWidget(centralGrid, 1);
    footer_ = buildFooter();
    layout->addWidget(footer_);

    progressPanel = new ProgressPanel(this);
    buildMenu();
    localGrid->setFocus();
    // The window sees every key before its controls.
    new KeyPreview(this, [this](QWidget*, QEvent* event) {
        return event->type() == QEvent::KeyPress && formKeyDown(static_cast<QKeyEvent*>(event));
    });
}

MainWindow::~MainWindow() = default;

DataGrid* MainWindow::buildGrid(Side side)
{
    const QColor marked = side == Side::Local ? GridColors::MarkedLocal : GridColors::MarkedCentral;
    auto* grid = new DataGrid(this, [this, side, marked](int row, CellCanvas& canvas) {
        const Query* rows = this->grid(side)->query();
        if (rows && isMarkedRow(*rows, row))
            canvas.brush = marked;
    });
    grid->setObjectName(side == Side::Local ? QStringLiteral("GridLocal") : QStringLiteral("GridCentral"));
    grid->setMinimumHeight(120);
    return grid;
}

DataGrid* MainWindow::grid(Side side) const { return side == Side::Local ? localGrid : centralGrid; }

QWidget* MainWindow::buildHeader()
{
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setFrameShape(QFrame::StyledPanel);
    header->setFixedHeight(82);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    row->addWidget(serverBlock(QStringLiteral("Servidor Local"), localAddressLabel, localDatabaseLabel, localVersionLabel, header), 3);
    row->addWidget(rule(QFrame::VLine, header));
    row->addWidget(
        serverBlock(QStringLiteral("Servidor Central"), centralAddressLabel, centralDatabaseLabel, centralVersionLabel, header), 3);
    row->addWidget(rule(QFrame::VLine, header));
    row->addWidget(buildLegend(header), 5);
    row->addWidget(rule(QFrame::VLine, header));
    row->addWidget(buildLinks(header), 2);
    return header;
}

QWidget* MainWindow::buildLegend(QWidget* parent)
{
    auto* legend = new QWidget(parent);
    auto* grid = new QGridLayout(legend);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->addWidget(swatch(GridColors::MarkedLocal, legend), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Dados que serão enviados ao servidor central"), legend), 0, 1);
    grid->addWidget(swatch(GridColors::MarkedCentral, legend), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Dados que serão enviados ao servidor local"), legend), 1, 1);

    auto* tableRow = new QHBoxLayout;
    tableRow->setSpacing(4);
    tableRow->addWidget(boldLabel(QStringLiteral("Tabela:"), legend));
    tableLabel = new QLabel(NoTableCaption, legend);
    tableLabel->setObjectName(QStringLiteral("lblTabela"));
    tableLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tableRow->addWidget(tableLabel, 1);
    priorButton = arrowButton(Qt::LeftArrow, legend);
    priorButton->setObjectName(QStringLiteral("btnPrior"));
    priorButton->setToolTip(QStringLiteral("Tabela anterior"));
    nextButton = arrowButton(Qt::RightArrow, legend);
    nextButton->setObjectName(QStringLiteral("btnNext"));
    nextButton->setToolTip(QStringLiteral("Próxima tabela"));
    tableRow->addWidget(priorButton);
    tableRow->addWidget(nextButton);
    grid->addLayout(tableRow, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(priorButton, &QToolButton::clicked, this, [this] { runWindowCommand([this] { showPriorTable(); }); });
    connect(nextButton, &QToolButton::clicked, this, [this] { runWindowCommand([this] { showNextTable(); }); });
    return legend;
}

QWidget* MainWindow::buildLinks(QWidget* parent)
{
    auto* links = new QWidget(parent);
    auto* column = new QVBoxLayout(links);
    column->setContentsMargins(4, 2, 4, 2);
    historyLink = new LinkLabel(QStringLiteral("Histórico de alterações"), links);
    historyLink->setObjectName(QStringLiteral("JvLinkLabel1"));
    column->addWidget(historyLink, 0, Qt::AlignHCenter);
    column->addStretch(1);
    configButton = new QPushButton(QStringLiteral("C&onfigurações"), links);
    configButton->setObjectName(QStringLiteral("btnConfig"));
    configButton->setFlat(true);
    configButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    configButton->setFocusPolicy(Qt::NoFocus);
    column->addWidget(configButton);
    connect(historyLink, &LinkLabel::clicked, this, [this] { runWindowCommand([this] { historyLinkClicked(); }); });
    return links;
}

QWidget* MainWindow::buildFooter()
{
    auto* footer = new QFrame(this);
    footer->setFrameShape(QFrame::StyledPanel);
    footer->setFixedHeight(67);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 4, 0);
    row->setSpacing(4);

    auto* legends = new QWidget(footer);
    auto* legendColumn = new QVBoxLayout(legends);
    legendColumn->setContentsMargins(0, 0, 0, 0);
    legendColumn->setSpacing(1);
    legendColumn->addWidget(captionBar(QStringLiteral("Atalhos "), legends));
    auto* legendRow = new QHBoxLayout;
    legendRow->setContentsMargins(6, 0, 6, 2);
    legendRow->setSpacing(12);
    generalKeysLegend = new QLabel(QStringLiteral("F2 - Configurações\r\nF3 - Atualiza Lojas Leram\r\nF4 - Alterna Foco "), legends);
    centralKeysLegend = new QLabel(
        QStringLiteral("F5 - Marca / Desmarca (Central)\r\nF6 - Marca Todos (Central)\r\nF7 - Desmarca Todos (Central)"),
        legends);
    localKeysLegend = new QLabel(
        QStringLiteral("F9   - Marca / Desmarca (Local)\r\nF10 - Marca Todos (Local)\r\nF11 - Desmarca Todos (Local)"),
        legends);
    otherKeysLegend = new QLabel(
        QStringLiteral("CTRL + B - Dados Filial\r\nCTRL + D - Verifica Divergências\r\nESC - Fechar"), legends);
    QFont small = font();
    small.setPixelSize(10);
    for (QLabel* legend : {generalKeysLegend, centralKeysLegend, localKeysLegend, otherKeysLegend}) {
        legend->setFont(small);
        legendRow->addWidget(legend);
    }
    legendRow->addStretch(1);
    legendColumn->addLayout(legendRow, 1);
    row->addWidget(legends, 1);
    row->addWidget(rule(QFrame::VLine, footer));

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(3);
    buttons->setContentsMargins(2, 4, 2, 4);
    updateButton = new QPushButton(QStringLiteral("&Atualizar (F3)"), footer);
    updateButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    stopUpdateButton = new QPushButton(QStringLiteral("&Fechar (ESC)"), footer);
    stopUpdateButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    for (QPushButton* button : {updateButton, stopUpdateButton}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(120);
        buttons->addWidget(button);
    }
    row->addLayout(buttons);
    connect(updateButton, &QPushButton::clicked, this, [this] { runWindowCommand([this] { updateCommand(); }); });
    connect(stopUpdateButton, &QPushButton::clicked, this, [this] { runWindowCommand([this] { stopUpdate(); }); });
    return footer;
}

void MainWindow::buildMenu()
{
    configMenu = new QMenu(this);
    configMenu->setObjectName(QStringLiteral("mnuConfiguracoes"));
    // The shortcut texts are labels only: the keys act through the window's key map.
    const auto item = [this](const QString& caption, const QString& key, std::function<void()> command) {
        QAction* action = configMenu->addAction(caption + QLatin1Char('\t') + key);
        connect(action, &QAction::triggered, this, [this, command = std::move(command)] { runWindowCommand(command); });
        return action;
    };
    // F2 runs it (F1 does nothing), so the label names F2.
    filtersAction = item(QStringLiteral("Configurações de Filtros"), QStringLiteral("F2"), [this] { verificationRun(); });
    updateAction = item(QStringLiteral(" Atualizar"), QStringLiteral("F3"), [this] { updateCommand(); });
    configMenu->addSeparator();
    markCentralAction = item(QStringLiteral("Marca / Desmarca (Central)"), QStringLiteral("F5"),
                           [this] { toggleCentralMark(); });
    markAllCentralAction = item(QStringLiteral("Marca Todos (Central)"), QStringLiteral("F6"),
                                [this] { markAllCentral(QStringLiteral("S")); });
    unmarkAllCentralAction = item(QStringLiteral("Desmarca Todos (Central)"), QStringLiteral("F7"),
                                   [this] { markAllCentral(QStringLiteral("N")); });
    configMenu->addSeparator();
    markLocalAction =
        item(QStringLiteral("Marca / Desmarca (Local)"), QStringLiteral("F9"), [this] { toggleLocalMark(); });
    markAllLocalAction = item(QStringLiteral("Marca Todos (Local)"), QStringLiteral("F10"),
                              [this] { markAllLocal(QStringLiteral("S")); });
    unmarkAllLocalAction = item(QStringLiteral("Desmarca Todos (Local)"), QStringLiteral("F11"),
                                 [this] { markAllLocal(QStringLiteral("N")); });
    configMenu->addSeparator();
    branchDataAction = item(QStringLiteral("Dados Filial"), QStringLiteral("Ctrl+B"), [this] { showBranchData(); });
    verifyAction =
        item(QStringLiteral("Verificar Divergências"), QStringLiteral("Ctrl+D"), [this] { verificationRun(); });
    connect(configButton, &QPushButton::clicked, this,
            [this] { configMenu->popup(configButton->mapToGlobal(QPoint(0, configButton->height()))); });
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (progressPanel && progressPanel->isVisible())
        progressPanel->move((width() - progressPanel->width()) / 2, (height() - progressPanel->height()) / 2);
}

// --- start-up ----------------------------------------------------------------------------------

void MainWindow::formCreate()
{
    setWindowTitle(windowTitle() + QStringLiteral(" - Versão:  ") + fileVersionText());

    ConnectingStatus status;
    status.say(QStringLiteral("Conectando ao servidor local..."));
    try {
        connectLocal(servers_, config_);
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

void MainWindow::showProgress(const QString& message, int maximum) { progressPanel->showProgress(message, maximum); }

void MainWindow::stepProgress() { progressPanel->stepProgress(); }

void MainWindow::setProgress(int position) { progressPanel->setProgress(position); }

void MainWindow::hideProgress() { progressPanel->hideProgress(); }

void MainWindow::inform(const QString& text) { showInfo(text); }

void MainWindow::reportError(const QString& text) { showError(text); }

bool MainWindow::confirm(const QString& question) { return askConfirmation(question); }

// --- grids and commands -----------------------------------------------------------------------

void MainWindow::attachGrids()
{
    for (Side side : {Side::Local, Side::Central})
        grid(side)->setQuery(&servers_[side].gridRows);
}

void MainWindow::detachGrids()
{
    for (Side side : {Side::Local, Side::Central})
        grid(side)->setQuery(nullptr);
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
    if (selection.exec() != QDialog::Accepted)
        return;
    // The selection replaced the table list: the rows shown belong to no listed table any more.
    detachGrids();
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
        session_->buildAllSnapshots({}, this);
        showCurrentTable();
        hideProgress();
        if (session_->noDivergence())
            showInfo(QStringLiteral("Não há registros para esta seleção."));
    });
}

void MainWindow::showCurrentTable()
{
    tableLabel->setText(session_->currentTable());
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

void MainWindow::runWindowCommand(const std::function<void()>& command)
{
    forgetLostRun();
    runCommand(command);
    forgetLostRun();
}

void MainWindow::forgetLostRun()
{
    const QString server = session_->lostServer();
    if (server.isEmpty())
        return;
    detachGrids();
    session_->forgetRows();
    abandonRun();
    showError(QStringLiteral("A conexão com o %1 foi perdida, e com ela as tabelas temporárias da verificação. "
                             "Faça a verificação novamente.")
                  .arg(server));
}

void MainWindow::abandonRun()
{
    session_->abandonRun();
    tableLabel->setText(NoTableCaption);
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
    progressPanel->setCancelHandler(busy ? std::function<void()>([this] { cancelRunningWork(); })
                                      : std::function<void()>());
}

void MainWindow::cancelRunningWork()
{
    if (!busy_)
        return;
    if (updating_)
        stopUpdate_ = true;
    else
        session_->cancel();
}

void MainWindow::updateCommand()
{
    if (busy_)
        return;
    if (session_->tableListEmpty()) {
        showError(QStringLiteral("Nenhuma tabela selecionada"));
        return;
    }
    applyMarkedRows();
}

void MainWindow::applyMarkedRows()
{
    // Only rows compared for the listed table are ever applied, and only under its name.
    if (session_->shownTable().isEmpty() || session_->shownTable() != session_->currentTable())
        return;
    ApplySettings settings;
    settings.tabela = session_->shownTable();
    settings.codFisica = servers_.codFisica;
    settings.statementLogPath = settings_.statementLogPath.isEmpty() ? defaultStatementLogPath() : settings_.statementLogPath;
    settings.reportPath = settings_.reportPath.isEmpty() ? defaultHeldBackReportPath() : settings_.reportPath;
    settings.openReport = settings_.openReport ? settings_.openReport : &openReportViewer;
    settings.stopRequested = &stopUpdate_;
    settings.reportDateFormat = dateFormat_;
    stopUpdate_ = false;
    updating_ = true;
    setBusy(true);
    const auto done = [this] {
        updating_ = false;
        setBusy(false);
    };
    try {
        ::applyMarkedRows(servers_, settings, *this, *this);
    } catch (...) {
        done();
        hideProgress();
        throw;
    }
    done();
}

void MainWindow::showBranchData() { showInfo(branchDataText(local_, central_, config_)); }

void MainWindow::stopUpdate()
{
    if (askConfirmation(QStringLiteral("Deseja realmente fechar?")))
        accept();
}

void MainWindow::toggleMarkOf(Side side)
{
    if (busy_)
        return;
    if (Query* rows = grid(side)->query())
        toggleMark(*rows);
}

void MainWindow::markAllOf(Side side, const QString& value)
{
    if (busy_)
        return;
    if (grid(side)->query())
        markAll(servers_[side], value);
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

// --- keys --------------------------------------------------------------------------------------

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

bool MainWindow::formKeyDown(QKeyEvent* event)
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
        runWindowCommand([this] { stopUpdate(); });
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
