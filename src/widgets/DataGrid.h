#pragma once
// A read-only grid over a Query: one column per result column, a row indicator, the shared row
// colours, and a current row that follows the query's cursor both ways. A click on a column's
// title sorts the rows shown by it, again reverses them; the query keeps its own order.

#include "MarkedRowPainter.h"
#include "RowDifferences.h"

#include <QHeaderView>
#include <QTableView>

class Query;
class QueryModel;
class QSortFilterProxyModel;

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr, GridRowDelegate::ExtraStep extraStep = {});

    // Shows the query's rows, or nothing.
    void setQuery(Query* query);
    Query* query() const;
    // The form dates are shown in.
    void setDateFormat(const QString& format);
    // Why each row is listed (see QueryModel::setDifferences); nullptr shows the rows without.
    void setDifferences(const TableDifferences* differences, Side side, const Query* other);
    QueryModel* queryModel() const { return model_; }
    // The query's row shown at that place of the grid (a click on a title sorts the rows).
    int recordOf(int shownRow) const;
    GridRowDelegate* rowDelegate() const { return delegate_; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void followCursor();
    void fitColumns();

    QueryModel* model_;
    QSortFilterProxyModel* sorted_;
    GridRowDelegate* delegate_;
    bool syncing_ = false;
    QStringList fittedColumns_;
    bool fittedWithRows_ = false;
};

// The grid's row indicator: an arrowhead beside the current row, and the row's category ("+" on
// this server only, "≠" present on both with differences) with its words on hover.
class RowIndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit RowIndicatorHeader(QTableView* grid);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sizeHint() const override;

private:
    QTableView* grid_;
};
