/*
 * Shows release notes. On each non-spontaneous show it writes the notes file, creates the header
 * and detail tables on the local server, loads the file and opens a header query. The header query
 * feeds the grid through HeaderGridModel, which trims padding and renames columns, and through
 * NotesOrderModel, which sorts rows into the file's version order. The grid's current row and the
 * query's cursor follow each other. Each cursor move refills the text pane with that version's
 * change lines, and the notes file is deleted on every close and on destruction.
 */
#include "ChangeHistoryWindow.h"

#include "KeyPreview.h"
#include "MarkedRowPainter.h"
#include "Messages.h"
#include "Query.h"
#include "QueryModel.h"
#include "ServerSide.h"
#include "Utils.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <climits>
#include <stdexcept>

namespace {

// One shown grid column: the result field behind it, its header title and its width in pixels.
struct GridColumn {
    const char* field;
    const char* title;
    int width;
};

// The grid's columns in display order; the result set has them by name.
const GridColumn kGridColumns[] = {
    {"descricao", "Descricao", 240},
    {"versao", "Versão", 100},
    {"data", "Data Liberação", 80},
};

// The header result set with the grid's column titles.
class HeaderGridModel : public QueryModel {
public:
    using QueryModel::QueryModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        QVariant value = QueryModel::data(index, role);
        // The notes pad their fields with blanks; the painter would elide those as text that does not fit.
        if (role == Qt::DisplayRole && value.typeId() == QMetaType::QString) {
            QString text = value.toString();
            qsizetype end = text.size();
            while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
                --end;
            text.truncate(end);
            return text;
        }
        return value;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // A known field name, matched without case, gets its display title. Other columns, roles
        // and orientations fall back to QueryModel, which gives the field name.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && query() && section >= 0 &&
            section < query()->fieldCount()) {
            const QString name = query()->field(section).name;
            for (const GridColumn& column : kGridColumns)
                if (name.compare(QLatin1String(column.field), Qt::CaseInsensitive) == 0)
                    return QString::fromUtf8(column.title);
        }
        return QueryModel::headerData(section, orientation, role);
    }
};

// Lists the versions in the notes' order. The header query has no ordering clause, so the server
// returns its rows in whatever order it keeps them (by primary key, for InnoDB).
class NotesOrderModel : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setOrder(const QStringList& versions)
    {
        order_ = versions;
        // invalidate makes the proxy drop its old mapping so the new order takes effect. Column 0
        // only switches sorting on, because lessThan compares rows and ignores columns.
        invalidate();
        sort(0, Qt::AscendingOrder);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override
    {
        const int leftRank = rank(left.row());
        const int rightRank = rank(right.row());
        // Rows of equal rank, including all versions absent from the order, keep their source
        // order. For example, with order {"2.1","2.0"}, a "2.0" row ranks 1 and comes before a
        // "1.9" row, which ranks INT_MAX.
        return leftRank != rightRank ? leftRank < rightRank : left.row() < right.row();
    }

private:
    int rank(int sourceRow) const
    {
        // The source model is the QueryModel set in the constructor, so this cast matches it.
        const Query* query = static_cast<const QueryModel*>(sourceModel())->query();
        const int column = query ? query->fieldIndex(QStringLiteral("versao")) : -1;
        // A missing query, a missing versao column or a version not in the notes all rank last.
        const qsizetype at = column < 0 ? -1 : order_.indexOf(query->text(sourceRow, column));
        return at < 0 ? INT_MAX : static_cast<int>(at);
    }

    QStringList order_;
};

// A page of notes with a clock: drawn here so the program carries no image file.
QPixmap notesPicture()
{
    // 48 by 48 to fill the notesImage label; transparent so only the drawn shapes show.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(QPen(GridColors::TitleRow, 1.5));
    painter.setBrush(Qt::white);
    // The page is a rectangle with its top right corner cut off. The folded corner is then filled
    // as a triangle.
    painter.drawPolygon(QPolygonF{{6.5, 2.5}, {29.5, 2.5}, {38.5, 11.5}, {38.5, 44.5}, {6.5, 44.5}});
    painter.setBrush(GridColors::OddRow);
    painter.drawPolygon(QPolygonF{{29.5, 2.5}, {29.5, 11.5}, {38.5, 11.5}});

    painter.setPen(QPen(GridColors::SelectedCell, 2, Qt::SolidLine, Qt::RoundCap));
    // Five lines at y 17, 22, 27, 32 and 37. The first two reach x 33. The lower three stop at x
    // 24, clear of the clock whose 10.5 radius around (36, 36) starts at x 25.5.
    for (int y = 17; y <= 37; y += 5)
        painter.drawLine(QPointF(11, y), QPointF(y < 27 ? 33 : 24, y));

    const QPointF centre(36, 36);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(GridColors::SelectedCell);
    painter.drawEllipse(centre, 10.5, 10.5);
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, centre + QPointF(0, -6.5));
    painter.drawLine(centre, centre + QPointF(5, 0));
    return pixmap;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window

ChangeHistoryWindow::ChangeHistoryWindow(ServerSide& local, QWidget* parent, QString notesDirectory, QString notesSource)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      local_(local),
      notesDirectory_(notesDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : std::move(notesDirectory)),
      notesSource_(notesSource.isEmpty() ? notesResourcePath() : std::move(notesSource))
{
    setObjectName(QStringLiteral("changeHistoryWindow"));
    setWindowTitle(QStringLiteral("Tessivar Software Updates"));
    // While the notes are open, no other window of the program takes input.
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(475, 474);
    // The size is fixed before centring because centerOnScreen places the window by its current
    // geometry.
    centerOnScreen(*this);

    framePanel = new QFrame(this);
    framePanel->setObjectName(QStringLiteral("framePanel"));
    framePanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    framePanel->setGeometry(rect());

    notesImage = new QLabel(framePanel);
    notesImage->setObjectName(QStringLiteral("notesImage"));
    notesImage->setGeometry(8, 8, 48, 48);
    notesImage->setPixmap(notesPicture());

    titleLabel = new QLabel(QStringLiteral("Histórico de alterações realizadas neste aplicativo"), framePanel);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(16);
    titleLabel->setFont(titleFont);
    titleLabel->setWordWrap(true);
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    titleLabel->setGeometry(64, 8, 403, 42);

    hintLabel = new QLabel(QStringLiteral("Selecione abaixo a versão que deseja visualizar as alterações."), framePanel);
    hintLabel->setObjectName(QStringLiteral("hintLabel"));
    hintLabel->setGeometry(64, 52, 403, 18);

    // The grid shows the header query through the ordering proxy. The model stays empty until
    // attachHeaders gives it a query.
    model_ = new HeaderGridModel(this);
    rows_ = new NotesOrderModel(this);
    rows_->setSourceModel(model_);
    versionGrid = new QTableView(framePanel);
    versionGrid->setObjectName(QStringLiteral("versionGrid"));
    versionGrid->setGeometry(9, 76, 457, 90);
    versionGrid->setModel(rows_);
    styleDataGrid(versionGrid);
    versionGrid->setItemDelegate(new GridRowDelegate(versionGrid));
    versionGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    versionGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    versionGrid->setTabKeyNavigation(false);
    versionGrid->setWordWrap(false);
    versionGrid->verticalHeader()->hide();
    versionGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    versionGrid->horizontalHeader()->setStretchLastSection(false);
    connect(versionGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // A row picked in the grid is mapped back to the query's row and the cursor seeks
                // there. The currentRow check ends the loop in which the cursor's move selects the
                // grid row again.
                const int row = current.isValid() ? rows_->mapToSource(current).row() : -1;
                if (headers_ && row >= 0 && row != headers_->currentRow())
                    headers_->seek(row);
            });

    notesText = new QPlainTextEdit(framePanel);
    notesText->setObjectName(QStringLiteral("notesText"));
    notesText->setReadOnly(true);
    notesText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    notesText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notesText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notesText->setGeometry(9, 172, 457, 265);

    closeButton = new QPushButton(QStringLiteral("&Fechar (ESC)"), framePanel);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setAutoDefault(false);
    closeButton->setGeometry(356, 443, 110, 25);
    // The button and Esc both run closeClicked inside runCommand. That ends in done, which deletes
    // the notes file.
    connect(closeButton, &QPushButton::clicked, this, [this] { runCommand([this] { closeClicked(); }); });

    // The window sees every key before its controls.
    keys_.add({Qt::Key_Escape, false, [this] { runCommand([this] { closeClicked(); }); }});
    // Only key presses that the key map runs are consumed; every other event continues to the
    // controls.
    new KeyPreview(this, [this](QWidget*, QEvent* event) {
        return event->type() == QEvent::KeyPress && runKeyCommand(static_cast<QKeyEvent*>(event));
    });
}

ChangeHistoryWindow::~ChangeHistoryWindow()
{
    // The model lets go of the query before the query is freed, so no view reads a destroyed
    // query. The notes file is removed even when the window is destroyed without being closed.
    model_->setQuery(nullptr);
    headers_.reset();
    deleteNotes();
}

void ChangeHistoryWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring a minimised window is not a new opening.
    if (!event->spontaneous())
        prepareNotes();
}

void ChangeHistoryWindow::prepareNotes()
{
    // All steps run as one command, in order. The file must be written before it is loaded, both
    // tables must exist before loadNotes runs against the local server, and showDetails reads the
    // cursor that attachHeaders has placed.
    runCommand([this] {
        notesPath_ = QDir(notesDirectory_).filePath(notesFileName());
        extractNotes();
        ChangeHistoryQueries::createHeaderTable(local_);
        ChangeHistoryQueries::createDetailTable(local_);
        loadNotes();
        attachHeaders(ChangeHistoryQueries::selectHeaders(local_));
        showDetails(*headers_);
    });
}

void ChangeHistoryWindow::attachHeaders(std::unique_ptr<Query> headers)
{
    // The model lets go of the old query first, because assigning headers_ frees that query.
    model_->setQuery(nullptr);
    headers_ = std::move(headers);
    // The order is set before the query is attached, so the rows are sorted by it as they arrive.
    static_cast<NotesOrderModel*>(rows_)->setOrder(notesOrder_);
    model_->setQuery(headers_.get());
    // Columns are arranged only now, because the header has one section per field only once the
    // query is attached.
    applyGridColumns();
    Query* query = headers_.get();
    // The details shown first are those of the grid's first row.
    if (rows_->rowCount() > 0)
        query->seek(rows_->mapToSource(rows_->index(0, 0)).row());
    // These connections end when the query is destroyed, so a replaced query takes them with it.
    connect(query, &Query::currentRowChanged, this, [this, query] { runCommand([this, query] { showDetails(*query); }); });
    connect(query, &Query::cursorMoved, this, [this](int row) { selectGridRow(row); });
    // Brings the grid selection to the query's current row, because the seek above happened before
    // these connections existed.
    selectGridRow(query->currentRow());
}

void ChangeHistoryWindow::applyGridColumns()
{
    QHeaderView* header = versionGrid->horizontalHeader();
    // Every section is hidden first, so result fields not listed in kGridColumns stay hidden.
    for (int section = 0; section < header->count(); ++section)
        header->setSectionHidden(section, true);
    int visual = 0;
    for (const GridColumn& column : kGridColumns) {
        const int logical = headers_->fieldIndex(QLatin1String(column.field));
        if (logical < 0)
            continue;
        header->setSectionHidden(logical, false);
        // Each field that is found is moved to the next visual slot, giving kGridColumns' order. A
        // field missing from the result is skipped without leaving a gap.
        header->moveSection(header->visualIndex(logical), visual++);
        header->resizeSection(logical, column.width);
    }
}

void ChangeHistoryWindow::selectGridRow(int row)
{
    // A row outside the model, such as -1 when the query has no current record, leaves the grid
    // with no selection.
    if (row < 0 || row >= model_->rowCount()) {
        versionGrid->selectionModel()->clear();
        return;
    }
    const QModelIndex current = versionGrid->currentIndex();
    // The current column is kept so the cursor does not jump sideways. With no current index, the
    // column shown first is used.
    const int column = current.isValid() ? current.column() : versionGrid->horizontalHeader()->logicalIndex(0);
    // The source index goes through the proxy, because the grid shows the sorted order.
    versionGrid->selectionModel()->setCurrentIndex(rows_->mapFromSource(model_->index(row, column)),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ChangeHistoryWindow::extractNotes() { writeNotesFile(notesSource_, notesPath_); }

void ChangeHistoryWindow::loadNotes() { notesOrder_ = loadNotesFile(local_, notesPath_); }

void ChangeHistoryWindow::showDetails(Query& headers)
{
    // With no version listed there is nothing to show.
    if (headers.currentRow() < 0) {
        notesText->clear();
        return;
    }
    // Details are selected by the current header row's versao text. The second column of each
    // detail row is one line of the pane.
    const std::unique_ptr<Query> details = ChangeHistoryQueries::selectDetails(local_, headers.text(QStringLiteral("versao")));
    notesText->clear();
    for (details->first(); !details->atEnd(); details->next())
        notesText->appendPlainText(details->text(1));
}

void ChangeHistoryWindow::deleteNotes()
{
    // Does nothing before the first show, while notesPath_ is still empty, or once the file is
    // already gone.
    if (!notesPath_.isEmpty() && QFile::exists(notesPath_))
        QFile::remove(notesPath_);
}

void ChangeHistoryWindow::closeClicked() { done(QDialog::Rejected); }

void ChangeHistoryWindow::done(int result)
{
    // The notes file is deleted on every close, whatever the result.
    deleteNotes();
    QDialog::done(result);
}

bool ChangeHistoryWindow::runKeyCommand(QKeyEvent* event) { return keys_.run(*event); }
