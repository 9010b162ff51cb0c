// The main window's widgets: the servers' header, the two grids, the legend, the links, the
// footer with the shortcut legends and the update buttons, and the configuration menu.
#include "MainWindow.h"

#include "DataGrid.h"
#include "LinkLabel.h"
#include "WorkColumns.h"
#include "MarkedRowPainter.h"
#include "ProgressPanel.h"
#include "ServerConnections.h"
#include "ServerSide.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Copies the label's inherited font and changes only its weight, so the size and family still
// follow the parent.
QLabel* boldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A sunken separator line; the header and footer pass QFrame::VLine to divide their sections.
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
    // Without auto-fill the raised panel would not paint its palette background, and the bar would
    // read as loose text on the parent instead of a band.
    bar->setAutoFillBackground(true);
    bar->setContentsMargins(4, 2, 4, 2);
    return bar;
}

// A fixed 14×14 box filled through a style sheet; color.name() gives the #rrggbb form the sheet
// accepts, so the legend's swatches use the same colors the grids paint marked rows with.
QFrame* swatch(const QColor& color, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setFixedSize(14, 14);
    box->setFrameShape(QFrame::Box);
    box->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid #404040;").arg(color.name()));
    return box;
}

// One "Servidor ..." block: a bold title and four caption/value rows.
QWidget* serverBlock(const QString& title, QLabel* ip, QLabel* database, QLabel* version, QLabel* encryption,
                     QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(4, 0, 4, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    // The title spans both columns of row 0, and the four caption/value pairs fill rows 1 to 4.
    grid->addWidget(boldLabel(title, block), 0, 0, 1, 2);
    const std::pair<QString, QLabel*> rows[] = {{QStringLiteral("Conexão:"), ip},
                                                {QStringLiteral("Banco de Dados:"), database},
                                                {QStringLiteral("Versão:"), version},
                                                {QStringLiteral("Criptografia:"), encryption}};
    int row = 1;
    for (const auto& [caption, value] : rows) {
        grid->addWidget(new QLabel(caption, block), row, 0);
        // The value label is handed in by the caller; setParent moves it into this block so it is
        // laid out and deleted along with it.
        value->setParent(block);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Long addresses or names must not widen the window.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // With the Ignored policy the layout may shrink the label below its text, and the 40-pixel
        // minimum keeps part of the value in sight.
        value->setMinimumWidth(40);
        grid->addWidget(value, row++, 1);
    }
    // Column 1 takes the spare width and the empty row 5 the spare height, so the five filled rows
    // stay packed at the top of the header.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    return block;
}

// A small fixed arrow button; with NoFocus a click on it leaves keyboard focus in the grid the
// user was working in.
QToolButton* arrowButton(Qt::ArrowType arrow, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    button->setFixedSize(22, 20);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

// Builds one zero-margin column from top to bottom: header, local caption and grid, central
// caption and grid, a status row, and the footer.
void MainWindow::buildLayout()
{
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
    // Both grids take stretch 1 and everything else takes 0, so any extra height is split equally
    // between the two grids.
    layout->addWidget(localGrid, 1);
    layout->addWidget(centralCaption);
    layout->addWidget(centralGrid, 1);
    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(4, 1, 4, 1);
    rowStatusLabel = new QLabel(this);
    updateStatusLabel = new QLabel(this);
    // Plain text keeps descriptions from being read as rich text, and a 1-pixel minimum lets long
    // text be cut off rather than widen the window.
    for (QLabel* label : {rowStatusLabel, updateStatusLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setMinimumWidth(1);
    }
    // The row status takes the spare width, and the update status sits at the right at its own
    // width.
    statusRow->addWidget(rowStatusLabel, 1);
    statusRow->addWidget(updateStatusLabel);
    layout->addLayout(statusRow);
    footer_ = buildFooter();
    layout->addWidget(footer_);

    // The progress panel is a child placed over the window rather than in the layout; resizeEvent
    // keeps it centred.
    progressPanel_ = new ProgressPanel(this);
    // buildMenu connects configButton, which buildHeader created above, and nameControls reads
    // every member set by the build steps, including the menu's actions, so these two calls must
    // stay last and in this order.
    buildMenu();
    nameControls();
}

void MainWindow::nameControls()
{
    // Each control is named as its member, so that tests and tools find it by that name.
    const std::pair<QObject*, const char*> controls[] = {
        {localAddressLabel, "localAddressLabel"}, {localDatabaseLabel, "localDatabaseLabel"},
        {localVersionLabel, "localVersionLabel"}, {localEncryptionLabel, "localEncryptionLabel"},
        {centralAddressLabel, "centralAddressLabel"}, {centralDatabaseLabel, "centralDatabaseLabel"},
        {centralVersionLabel, "centralVersionLabel"}, {centralEncryptionLabel, "centralEncryptionLabel"},
        {tableLabel_, "tableLabel"}, {countsLabel, "countsLabel"}, {priorButton_, "priorButton"},
        {nextButton_, "nextButton"}, {historyLink_, "historyLink"}, {configButton, "configButton"},
        {configMenu, "configMenu"}, {followPairsAction, "followPairsAction"}, {summaryAction, "summaryAction"},
        {exportAction, "exportAction"}, {previewAction, "previewAction"}, {localCaption, "localCaption"},
        {localGrid, "localGrid"}, {centralCaption, "centralCaption"}, {centralGrid, "centralGrid"},
        {rowStatusLabel, "rowStatusLabel"}, {updateStatusLabel, "updateStatusLabel"},
        {generalKeysLegend, "generalKeysLegend"}, {centralKeysLegend, "centralKeysLegend"},
        {localKeysLegend, "localKeysLegend"}, {otherKeysLegend, "otherKeysLegend"},
        {updateButton, "updateButton"}, {closeButton, "closeButton"}, {progressPanel_, "progressPanel"},
    };
    // Runs after every build step, because each pointer in the table is dereferenced here.
    for (const auto& [control, name] : controls)
        control->setObjectName(QLatin1String(name));
}

// Paints a row in its side's marked color when that row is marked in the shown table; the painter
// looks the grid up through grid(side) each time it paints, and the query() check skips the lookup
// while that grid has no query.
DataGrid* MainWindow::buildGrid(Side side)
{
    const QColor marked = side == Side::Local ? GridColors::MarkedLocal : GridColors::MarkedCentral;
    auto* grid = new DataGrid(this, [this, side, marked](int row, CellCanvas& canvas) {
        if (this->grid(side)->query() && shown().isMarked(side, row))
            canvas.brush = marked;
    });
    // The header and footer have fixed heights, so this minimum keeps each grid usable when the
    // window is made short.
    grid->setMinimumHeight(120);
    return grid;
}


// A fixed 82-pixel band whose four sections share the width by stretch 3:3:5:2; for example, with
// 1300 pixels to share (ignoring rules and spacing), each server block gets 300, the legend 500
// and the links 200.
QWidget* MainWindow::buildHeader()
{
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("header"));
    header->setFrameShape(QFrame::StyledPanel);
    header->setFixedHeight(82);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    // Only the encryption labels are created here; the address, database and version labels passed
    // in are reparented into their block by serverBlock.
    localEncryptionLabel = new QLabel(header);
    centralEncryptionLabel = new QLabel(header);
    row->addWidget(serverBlock(QStringLiteral("Servidor Local"), localAddressLabel, localDatabaseLabel, localVersionLabel,
                               localEncryptionLabel, header),
                   3);
    row->addWidget(rule(QFrame::VLine, header));
    row->addWidget(serverBlock(QStringLiteral("Servidor Central"), centralAddressLabel, centralDatabaseLabel,
                               centralVersionLabel, centralEncryptionLabel, header),
                   3);
    row->addWidget(rule(QFrame::VLine, header));
    row->addWidget(buildLegend(header), 5);
    row->addWidget(rule(QFrame::VLine, header));
    row->addWidget(buildLinks(header), 2);
    return header;
}

// Refreshes both sides. Each label is first cleared along with its tooltip, so a closed connection
// leaves it empty; an open one shows the session's protocol version or "nenhuma", with a color and
// a tooltip telling whether records cross the network encrypted.
void MainWindow::showEncryption()
{
    for (Side side : {Side::Local, Side::Central}) {
        QLabel* label = side == Side::Local ? localEncryptionLabel : centralEncryptionLabel;
        label->clear();
        label->setToolTip({});
        if (!servers_[side].db.isOpen())
            continue;
        // The encryption is asked of the live connection on every call, so after reconnecting the
        // label shows the new session's state.
        const SessionEncryption encryption = sessionEncryption(servers_[side].db);
        label->setText(encryption.encrypted() ? encryption.version : QStringLiteral("nenhuma"));
        label->setStyleSheet(encryption.encrypted() ? QStringLiteral("color: #006000;") : QStringLiteral("color: #a00000;"));
        label->setToolTip(encryption.encrypted()
                              ? QStringLiteral("Conexão criptografada (%1, %2).").arg(encryption.version, encryption.cipher)
                              : QStringLiteral("A conexão não é criptografada: a senha e os registros passam pela rede "
                                               "como texto. Veja a seção [tls] do sistema_quv.ini."));
    }
}

// Rows 0 and 1 pair each grid's marked color with what marking means there, row 2 holds the
// current table's name with the prior and next arrows, and row 3 holds the counts line that
// showCounts fills.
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
    // Shows NoTableCaption until a table is shown; the Ignored policy lets a long table name be
    // cut off instead of widening the header.
    tableLabel_ = new QLabel(NoTableCaption, legend);
    tableLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tableRow->addWidget(tableLabel_, 1);
    priorButton_ = arrowButton(Qt::LeftArrow, legend);
    priorButton_->setToolTip(QStringLiteral("Tabela anterior"));
    nextButton_ = arrowButton(Qt::RightArrow, legend);
    nextButton_->setToolTip(QStringLiteral("Próxima tabela"));
    tableRow->addWidget(priorButton_);
    tableRow->addWidget(nextButton_);
    grid->addLayout(tableRow, 2, 0, 1, 2);
    // Under the table's name, in the legend's small type; it never widens the window.
    countsLabel = new QLabel(legend);
    countsLabel->setTextFormat(Qt::PlainText);
    countsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont small = countsLabel->font();
    small.setPixelSize(10);
    countsLabel->setFont(small);
    grid->addWidget(countsLabel, 3, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // Table moves go through runWindowCommand, like the footer and menu commands, instead of
    // calling showPriorTable or showNextTable directly.
    connect(priorButton_, &QToolButton::clicked, this, [this] { runWindowCommand([this] { showPriorTable(); }); });
    connect(nextButton_, &QToolButton::clicked, this, [this] { runWindowCommand([this] { showNextTable(); }); });
    return legend;
}

// A narrow column with the history link centred at the top; the stretch pushes the flat
// configuration button to the bottom.
QWidget* MainWindow::buildLinks(QWidget* parent)
{
    auto* links = new QWidget(parent);
    auto* column = new QVBoxLayout(links);
    column->setContentsMargins(4, 2, 4, 2);
    historyLink_ = new LinkLabel(QStringLiteral("Histórico de alterações"), links);
    column->addWidget(historyLink_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The ampersand makes Alt+O press the button, and NoFocus keeps the keyboard in the grid after
    // a click.
    configButton = new QPushButton(QStringLiteral("C&onfigurações"), links);
    configButton->setFlat(true);
    configButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    configButton->setFocusPolicy(Qt::NoFocus);
    column->addWidget(configButton);
    connect(historyLink_, &LinkLabel::clicked, this,
            [this] { runWindowCommand([this] { historyLinkClicked(); }, RunUse::None); });
    return links;
}

// A fixed 67-pixel band: the shortcut legends fill the left, then a rule, then the update and
// close buttons stacked at the right.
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
    // keysLegendText supplies each group's text; the four groups sit side by side in 10-pixel
    // type, and the trailing stretch holds them to the left.
    generalKeysLegend = new QLabel(keysLegendText(KeyLegend::General), legends);
    centralKeysLegend = new QLabel(keysLegendText(KeyLegend::Central), legends);
    localKeysLegend = new QLabel(keysLegendText(KeyLegend::Local), legends);
    otherKeysLegend = new QLabel(keysLegendText(KeyLegend::Other), legends);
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
    closeButton = new QPushButton(QStringLiteral("&Fechar (ESC)"), footer);
    closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    for (QPushButton* button : {updateButton, closeButton}) {
        // On a QDialog an auto-default push button becomes the default once it has focus; turning
        // that off keeps Enter from pressing either button.
        button->setAutoDefault(false);
        button->setMinimumWidth(120);
        buttons->addWidget(button);
    }
    row->addLayout(buttons);
    connect(updateButton, &QPushButton::clicked, this, [this] { runWindowCommand([this] { updateCommand(); }); });
    // The close button passes RunUse::None, and the update button uses runWindowCommand's default.
    connect(closeButton, &QPushButton::clicked, this, [this] { runWindowCommand([this] { confirmClose(); }, RunUse::None); });
    return footer;
}

void MainWindow::buildMenu()
{
    configMenu = new QMenu(this);
    // The shortcut texts are labels only: the keys act through the window's key map, which also
    // names each item's key. Each item is named as its member.
    const auto item = [this](const char* name, const QString& caption, std::function<void()> command,
                             RunUse use = RunUse::CurrentRun) {
        // QMenu draws the text after the tab in its own right-aligned shortcut column; for
        // updateAction, the caption " Atualizar" is followed by whatever shortcutOf returns for
        // "updateAction".
        QAction* action = configMenu->addAction(caption + QLatin1Char('\t') + keys_.shortcutOf(QLatin1String(name)));
        action->setObjectName(QLatin1String(name));
        // The command is moved into the slot, and each trigger runs it through runWindowCommand
        // with this item's RunUse.
        connect(action, &QAction::triggered, this,
                [this, command = std::move(command), use] { runWindowCommand(command, use); });
        return action;
    };
    // Both this item and verifyAction start verificationRun with RunUse::NewRun.
    filtersAction =
        item("filtersAction", QStringLiteral("Configurações de Filtros"), [this] { verificationRun(); }, RunUse::NewRun);
    updateAction = item("updateAction", QStringLiteral(" Atualizar"), [this] { updateCommand(); });
    configMenu->addSeparator();
    markCentralAction = item("markCentralAction", QStringLiteral("Marca / Desmarca (Central)"), [this] { toggleCentralMark(); });
    // "S" marks and "N" unmarks every row of that side, as the two captions say.
    markAllCentralAction =
        item("markAllCentralAction", QStringLiteral("Marca Todos (Central)"), [this] { markAllCentral(QStringLiteral("S")); });
    unmarkAllCentralAction = item("unmarkAllCentralAction", QStringLiteral("Desmarca Todos (Central)"),
                                  [this] { markAllCentral(QStringLiteral("N")); });
    configMenu->addSeparator();
    markLocalAction = item("markLocalAction", QStringLiteral("Marca / Desmarca (Local)"), [this] { toggleLocalMark(); });
    markAllLocalAction =
        item("markAllLocalAction", QStringLiteral("Marca Todos (Local)"), [this] { markAllLocal(QStringLiteral("S")); });
    unmarkAllLocalAction =
        item("unmarkAllLocalAction", QStringLiteral("Desmarca Todos (Local)"), [this] { markAllLocal(QStringLiteral("N")); });
    configMenu->addSeparator();
    // Showing branch data passes RunUse::None, unlike the marking and update items, which keep the
    // default CurrentRun.
    branchDataAction = item("branchDataAction", QStringLiteral("Dados Filial"), [this] { showBranchData(); }, RunUse::None);
    verifyAction =
        item("verifyAction", QStringLiteral("Verificar Divergências"), [this] { verificationRun(); }, RunUse::NewRun);
    configMenu->addSeparator();
    // These four actions are added directly rather than through item, so they get no shortcut text
    // from the key map and no name here; nameControls names them afterwards.
    summaryAction = configMenu->addAction(QStringLiteral("Resumo da verificação"));
    connect(summaryAction, &QAction::triggered, this, [this] { runWindowCommand([this] { showRunSummary(); }); });
    previewAction = configMenu->addAction(QStringLiteral("Pré-visualizar a atualização (F3)..."));
    connect(previewAction, &QAction::triggered, this, [this] { runWindowCommand([this] { previewUpdate(); }); });
    exportAction = configMenu->addAction(QStringLiteral("Exportar divergências (CSV)..."));
    connect(exportAction, &QAction::triggered, this, [this] { runWindowCommand([this] { chooseExportFile(); }); });
    // Checked by default. Turning it on follows the pair right away from the described grid, and
    // while it is off followCounterpart returns at once.
    followPairsAction = configMenu->addAction(QStringLiteral("Acompanhar o par na outra grade"));
    followPairsAction->setCheckable(true);
    followPairsAction->setChecked(true);
    connect(followPairsAction, &QAction::toggled, this, [this](bool on) {
        if (on)
            followCounterpart(describedSide());
    });
    // Pops the menu up just below the button's bottom-left corner.
    connect(configButton, &QPushButton::clicked, this,
            [this] { configMenu->popup(configButton->mapToGlobal(QPoint(0, configButton->height()))); });
}

// Keeps a visible progress panel centred; for example, in an 800×600 window a 300×100 panel moves
// to (250, 250). The null check covers resizes that arrive before buildLayout has made the panel.
void MainWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (progressPanel_ && progressPanel_->isVisible())
        progressPanel_->move((width() - progressPanel_->width()) / 2, (height() - progressPanel_->height()) / 2);
}
