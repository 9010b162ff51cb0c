/*
 * Shows a QueryModel through a sort proxy, so a click on a column title reorders only the view
 * while the row numbers given to the query stay those of the source model. The view's current cell
 * and the query's cursor follow each other: the query's cursorMoved signal calls followCursor,
 * which moves the current index, and currentChanged seeks the query to the record under the new
 * cell. syncing_ is set during either move so that neither side echoes back into the other. Column
 * widths are fitted after each model reset, but only for a new set of column titles or when the
 * last fit saw no rows.
 */
#include "DataGrid.h"

#include "Messages.h"
#include "Query.h"
#include "QueryModel.h"
#include "Utils.h"

#include <QPainter>
#include <QSortFilterProxyModel>
#include <QPainterPath>

DataGrid::DataGrid(QWidget* parent, GridRowDelegate::ExtraStep extraStep)
    : QTableView(parent), model_(new QueryModel(this)), sorted_(new QSortFilterProxyModel(this)),
      delegate_(new GridRowDelegate(this, std::move(extraStep)))
{
    // Rows keep their place in the query (marks, pairs, the cursor); only the view's order changes.
    sorted_->setSourceModel(model_);
    // The proxy compares the SortKey role, not the display text, when a title is clicked.
    sorted_->setSortRole(GridRoles::SortKey);
    setModel(sorted_);
    // Section -1 means no sort column, so the grid starts in the query's own order with no arrow
    // shown.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(false);
    setSortingEnabled(true);
    // sortByColumn(-1) in fitColumns reports column -1 here, which hides the arrow again.
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [this](int column) { horizontalHeader()->setSortIndicatorShown(column >= 0); });
    setItemDelegate(delegate_);
    setVerticalHeader(new RowIndicatorHeader(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    styleDataGrid(this);
    // The grid that has the keyboard focus is framed; the other keeps a frame of the same width,
    // so that moving the focus moves nothing.
    setStyleSheet(styleSheet() + QStringLiteral(" QTableView { border: 2px solid transparent; }"
                                                " QTableView:focus { border: 2px solid %1; }")
                                     .arg(GridColors::FocusFrame.name()));
    // A reset clears the view's current index, so the cursor row is selected again after the
    // columns are fitted.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        fitColumns();
        followCursor();
    });
}

void DataGrid::setQuery(Query* query)
{
    // Only this grid's connections to the old query are dropped, so its cursor moves stop moving
    // this grid.
    if (Query* old = model_->query())
        disconnect(old, &Query::cursorMoved, this, nullptr);
    model_->setQuery(query);
    if (query)
        connect(query, &Query::cursorMoved, this, [this] { followCursor(); });
    followCursor();
}

Query* DataGrid::query() const { return model_->query(); }

void DataGrid::setDateFormat(const QString& format) { model_->setDateFormat(format); }

int DataGrid::recordOf(int shownRow) const
{
    // The row is looked up on the proxy and mapped back: if sorting has reversed three rows, shown
    // row 0 gives record 2.
    return sorted_->mapToSource(sorted_->index(shownRow, 0)).row();
}

void DataGrid::setDifferences(const TableDifferences* differences, Side side, const Query* other)
{
    model_->setDifferences(differences, side, other);
}

void DataGrid::fitColumns()
{
    // Only a new set of columns is fitted: marking all rows must not undo the technician's widths.
    QStringList columns;
    for (int column = 0; column < model_->columnCount(); ++column)
        columns << model_->headerData(column, Qt::Horizontal).toString();
    // A fit made while the table was empty only measured the titles, so it is redone once rows
    // arrive.
    if (columns == fittedColumns_ && fittedWithRows_)
        return;
    // Another table's columns: its rows are shown in their own order again.
    if (columns != fittedColumns_)
        sortByColumn(-1, Qt::AscendingOrder);
    fittedColumns_ = columns;
    fittedWithRows_ = model_->rowCount() > 0;
    // Wide enough for titles and the first rows' values, never so wide that one column fills the grid.
    constexpr int MaxColumnWidth = 260;
    // Only this many rows are measured, which keeps the fit quick on long results.
    horizontalHeader()->setResizeContentsPrecision(200);
    resizeColumnsToContents();
    for (int column = 0; column < model_->columnCount(); ++column)
        setColumnWidth(column, std::min(columnWidth(column) + 8, MaxColumnWidth));
}

void DataGrid::followCursor()
{
    Query* query = model_->query();
    // Nothing moves while the query holds view updates, or while currentChanged is already seeking
    // the query.
    if (!query || query->viewUpdatesHeld() || syncing_)
        return;
    syncing_ = true;
    const int row = query->currentRow();
    // A cursor outside the rows, such as -1 on an empty query, leaves the current cell where it
    // is; the grid is still repainted.
    if (row >= 0 && row < model_->rowCount()) {
        // Keeps the current cell's column and clamps it to the last column the model has.
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        setCurrentIndex(sorted_->mapFromSource(model_->index(row, std::min(column, model_->columnCount() - 1))));
    }
    // Both are repainted so that row colours and the header's arrow follow the cursor.
    viewport()->update();
    verticalHeader()->viewport()->update();
    syncing_ = false;
}

void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    Query* query = model_->query();
    // The query's row under the new cell, which can differ from the shown row once the view is
    // sorted.
    const int row = current.isValid() ? recordOf(current.row()) : -1;
    // Acts only on a move the technician made and only when it lands on another record.
    if (!syncing_ && query && current.isValid() && row != query->currentRow()) {
        syncing_ = true;
        // Leaving a row writes its pending mark; an error shows and the grid goes back.
        runCommand([query, row] { query->seek(row); });
        syncing_ = false;
        // The query's current row is read again, so the grid ends on whatever row the seek
        // actually left the query on.
        followCursor();
    }
    // The header is repainted so that the arrow moves with the current cell.
    verticalHeader()->viewport()->update();
}

RowIndicatorHeader::RowIndicatorHeader(QTableView* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid)
{
    setSectionResizeMode(QHeaderView::Fixed);
    // The same height styleDataGrid gives the rows, so the header's sections line up with them.
    setDefaultSectionSize(grid->fontMetrics().height() + 6);
}

QSize RowIndicatorHeader::sizeHint() const { return {28, QHeaderView::sizeHint().height()}; }

void RowIndicatorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Button));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    // The arrow marks the view's current row; logicalIndex is a shown row, not a record.
    if (grid_->currentIndex().isValid() && grid_->currentIndex().row() == logicalIndex) {
        // A triangle pointing right, 6 px wide and 8 px tall, centred 7 px from the section's left
        // edge.
        const QPointF center(rect.left() + 7.0, QRectF(rect).center().y());
        QPainterPath arrow;
        arrow.moveTo(center.x() - 3, center.y() - 4);
        arrow.lineTo(center.x() + 3, center.y());
        arrow.lineTo(center.x() - 3, center.y() + 4);
        arrow.closeSubpath();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(arrow, palette().color(QPalette::WindowText));
    }
    // The category comes from the model's vertical header data and is drawn to the right of the
    // arrow, starting 12 px in.
    const QString category = grid_->model() ? grid_->model()->headerData(logicalIndex, Qt::Vertical).toString() : QString();
    if (!category.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(GridColors::DifferingCell);
        painter->drawText(QRect(rect.left() + 12, rect.top(), rect.width() - 13, rect.height()), Qt::AlignCenter, category);
    }
    painter->restore();
}
