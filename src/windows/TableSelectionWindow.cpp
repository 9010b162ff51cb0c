/*
 * Lets the user mark which tables a run verifies. loadTableList runs the listing query on the
 * local server into marks_, and TableMarksModel shows marks_ in a one-column grid where F5 toggles
 * a mark and typed letters jump by type-ahead. previewEvent sees every key first and tries, in
 * order, the window commands, the mark key, swallowing other typed text, and then the search. F3
 * or the Filtros button writes the marked names through writeSelectedTables, and the dialog closes
 * only when they were stored. listTables lets a caller list the tables before the window is shown,
 * and the next showEvent then keeps that list.
 */
#include "TableSelectionWindow.h"

#include "KeyPreview.h"
#include "Messages.h"
#include "ServerSide.h"
#include "Utils.h"
#include "WindowPlacement.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>

#include <utility>

// The grid's view of the window's list: one column, the table name.
class TableMarksModel : public QAbstractTableModel {
public:
    // Keeps a reference to the window's list, not a copy, so every change to the list must be
    // wrapped in beginReload and endReload.
    TableMarksModel(const TableMarks& marks, QObject* parent) : QAbstractTableModel(parent), marks_(marks) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : marks_.count(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= marks_.count())
            return {};
        return marks_.row(index.row()).tabela;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override
    {
        if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section == 0)
            return QStringLiteral("tabela");
        return {};
    }

    void beginReload() { beginResetModel(); }
    void endReload() { endResetModel(); }
    // Marking changes a single cell, so only that row is repainted.
    void rowRepainted(int row) { emit dataChanged(index(row, 0), index(row, 0)); }

private:
    const TableMarks& marks_;
};

namespace {

// A fixed layout: the title takes the top 33 pixels, the grid the next 256, and the footer starts
// 9 pixels below them, at 298.
constexpr int ClientWidth = 305;
constexpr int ClientHeight = 342;
constexpr int CaptionHeight = 33;
constexpr int GridHeight = 256;
// The column leaves room for the grid's frame and vertical scroll bar.
constexpr int ColumnAllowance = 21;

QLabel* panel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Raised);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    return label;
}

// Keeps only Shift, Ctrl, Alt and Meta and drops keypad and other flags, so Alt+F4 compares equal
// to AltModifier alone.
Qt::KeyboardModifiers commandModifiers(const QKeyEvent* event)
{
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// ASCII letters and underscore only; digits and accented letters never start a search.
bool isSearchCharacter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           c == QLatin1Char('_');
}

// A letter or "_" typed as text; with Ctrl or Alt held the key is a command, not typing.
bool typedSearchCharacter(const QKeyEvent* event)
{
    const QString text = event->text();
    return text.size() == 1 && isSearchCharacter(text.at(0)) &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Keeps the grid from repainting row by row while a command walks the list.
class UpdatesSuspended {
public:
    // Updates come back on in the destructor, so painting is restored even when the scope is left
    // by an exception.
    explicit UpdatesSuspended(QWidget* widget) : widget_(widget) { widget_->setUpdatesEnabled(false); }
    ~UpdatesSuspended() { widget_->setUpdatesEnabled(true); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;

private:
    QWidget* widget_;
};

}  // namespace

// The listing query runs on the local server's connection, and the type-ahead search is owned by
// the window.
TableSelectionWindow::TableSelectionWindow(ServerSide& local, QWidget* parent)
    : OkOnlyDialog(parent),
      tableListing_(local.db),
      local_(local),
      search_(new TypeAheadSearch(this))
{
    setObjectName(QStringLiteral("tableSelectionWindow"));
    setWindowTitle(QStringLiteral("Tabelas"));
    setFixedSize(ClientWidth, ClientHeight);
    centerOnScreen(*this);

    titlePanel = panel(QStringLiteral("Selecione as tabelas que serão verificadas"), this);
    titlePanel->setObjectName(QStringLiteral("titlePanel"));
    titlePanel->setGeometry(0, 0, ClientWidth, CaptionHeight);

    model_ = new TableMarksModel(marks_, this);
    tableGrid_ = new QTableView(this);
    tableGrid_->setObjectName(QStringLiteral("tableGrid"));
    tableGrid_->setGeometry(0, CaptionHeight, ClientWidth, GridHeight);
    styleDataGrid(tableGrid_);
    tableGrid_->setModel(model_);
    tableGrid_->horizontalHeader()->hide();
    tableGrid_->verticalHeader()->hide();
    tableGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableGrid_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableGrid_->setTabKeyNavigation(false);
    tableGrid_->setShowGrid(false);
    tableGrid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    delegate_ = new GridRowDelegate(
        tableGrid_, [this](int row, CellCanvas& canvas) { paintRow(row, canvas); });
    tableGrid_->setItemDelegate(delegate_);

    // 33 + 256 + 9 = 298, the footer's top edge.
    const int footerTop = CaptionHeight + GridHeight + 9;
    markHintPanel = panel(QStringLiteral("Marcar / Desmarcar (F5)"), this);
    markHintPanel->setObjectName(QStringLiteral("markHintPanel"));
    markHintPanel->setGeometry(6, footerTop, 176, 35);

    filtersButton = new QPushButton(QStringLiteral("Filtros (F3)"), this);
    filtersButton->setObjectName(QStringLiteral("filtersButton"));
    filtersButton->setAutoDefault(false);
    filtersButton->setGeometry(194, footerTop, 105, 35);
    connect(filtersButton, &QPushButton::clicked, this, [this] { confirm(); });

    // When the type-ahead timer fires, typeAheadTimeout gives search_ an empty text and an empty
    // name list.
    QTimer& typeAheadTimer = search_->timer();
    typeAheadTimer.setObjectName(QStringLiteral("typeAheadTimer"));
    connect(&typeAheadTimer, &QTimer::timeout, this, [this] { typeAheadTimeout(); });

    // The window sees every key before its controls.
    new KeyPreview(this, [this](QWidget* target, QEvent* event) { return previewEvent(target, event); });
}

TableSelectionWindow::~TableSelectionWindow()
{
    // The model reads the list, which goes before the window's children do.
    tableGrid_->setModel(nullptr);
}

void TableSelectionWindow::showEvent(QShowEvent* event)
{
    OkOnlyDialog::showEvent(event);
    // Restoring a minimised window must not list again and lose the marks.
    if (event->spontaneous())
        return;
    // std::exchange reads and clears the flag in one step: after listTables the list is already
    // loaded, so only focus is given, and any later show lists the tables again.
    if (std::exchange(listedAhead_, false))
        tableGrid_->setFocus();
    else
        runCommand([this] { loadTableList(); });
}

// Loads the list before the window is shown and returns how many tables it holds; the flag makes
// the next show keep this list.
int TableSelectionWindow::listTables()
{
    loadTableList();
    listedAhead_ = true;
    return marks_.count();
}

void TableSelectionWindow::loadTableList()
{
    tableListing_.setSql(tableListingSql());
    // The reset starts before the list is cleared and ends on both paths, so the view never holds
    // rows the list no longer has, even when the query throws.
    model_->beginReload();
    marks_.clear();
    try {
        tableListing_.open();
        marks_.load(tableListing_);
    } catch (...) {
        model_->endReload();
        throw;
    }
    model_->endReload();
    // The single column fills the window less the allowance: 305 − 21 = 284 pixels.
    tableGrid_->setColumnWidth(0, width() - ColumnAllowance);
    moveToRow(0);
    tableGrid_->setFocus();
}

void TableSelectionWindow::moveToRow(int row)
{
    // Out-of-range rows are ignored, including row 0 when the list is empty.
    if (row < 0 || row >= marks_.count())
        return;
    const QModelIndex index = model_->index(row, 0);
    tableGrid_->setCurrentIndex(index);
    tableGrid_->scrollTo(index);
}

void TableSelectionWindow::paintRow(int row, CellCanvas& canvas) const
{
    if (marks_.isMarked(row))
        MarkedRowPainter::paintMarked(canvas);
}

bool TableSelectionWindow::toggleMarkKey(QKeyEvent* event)
{
    // F5 counts as handled even when no row is current, so it never reaches the grid.
    if (event->key() != Qt::Key_F5)
        return false;
    const int row = tableGrid_->currentIndex().row();
    if (row >= 0) {
        marks_.toggle(row);
        model_->rowRepainted(row);
    }
    return true;
}

bool TableSelectionWindow::searchKey(QKeyEvent* event)
{
    if (!typedSearchCharacter(event))
        return false;
    // search_ gets the typed character and every listed name; only a non-negative row moves the
    // cursor.
    const int row = search_->type(event->text(), marks_.names());
    if (row >= 0)
        moveToRow(row);
    return true;
}

void TableSelectionWindow::typeAheadTimeout() { search_->type(QString(), {}); }

bool TableSelectionWindow::runKeyCommand(QKeyEvent* event)
{
    // F3 confirms from anywhere in the window, and Alt+F4 returns true, which consumes the key.
    if (event->key() == Qt::Key_F3) {
        confirm();
        return true;
    }
    // Confirming is the only way out of the window.
    return event->key() == Qt::Key_F4 && commandModifiers(event) == Qt::AltModifier;
}

bool TableSelectionWindow::swallowTypedKey(QKeyEvent* event)
{
    // Keys without text, such as arrows and function keys, and search characters pass through;
    // other typed text is swallowed so the grid never acts on it.
    if (event->text().isEmpty() || typedSearchCharacter(event))
        return false;
    switch (event->key()) {
    // Focus moves and button presses are keys, not typed characters.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return false;
    case Qt::Key_Space:
        // Space is swallowed everywhere except on the Filtros button, where it presses the button.
        return QApplication::focusWidget() != filtersButton;
    default:
        return true;
    }
}

// Both F3 and the Filtros button confirm through runCommand.
void TableSelectionWindow::confirm() { runCommand([this] { filtersClicked(); }); }

void TableSelectionWindow::filtersClicked()
{
    // The grid returns to the first row before writing, and again after a failure.
    moveToRow(0);
    bool stored = false;
    {
        UpdatesSuspended suspended(tableGrid_);
        stored = writeSelectedTables(local_, marks_.markedNames());
    }
    // A false result shows the error and leaves the window open; only a stored selection closes
    // it, through closeThroughOk.
    if (!stored) {
        showError(QStringLiteral("Nenhuma tabela selecionada."));
        moveToRow(0);
        return;
    }
    closeThroughOk();
}

bool TableSelectionWindow::previewEvent(QWidget* widget, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // With nothing listed (no replicated table, or the listing failed) nothing can ever be
    // confirmed: Esc is the way out then, and the run ends.
    if (key->key() == Qt::Key_Escape && marks_.count() == 0) {
        reject();
        return true;
    }
    // Key handlers first, then the typed character, the window before the grid.
    const bool inGrid = widget == tableGrid_;
    // The handlers short-circuit: a key taken by one never reaches the next, so F3 confirms even
    // inside the grid, and a letter searches only after swallowTypedKey lets it pass. Returning
    // false lets the key go on to its target.
    return runKeyCommand(key) || (inGrid && toggleMarkKey(key)) || swallowTypedKey(key) ||
           (inGrid && searchKey(key));
}
