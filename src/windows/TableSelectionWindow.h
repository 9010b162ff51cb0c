#pragma once
// The table selection window: the first step of a verification run. Lists the replicated tables,
// lets the technician mark some and writes them into "tmp_tabelas".

#include "Query.h"
#include "TableSelection.h"
#include "TypeAhead.h"
#include "MarkedRowPainter.h"

#include "OkOnlyDialog.h"

class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QTableView;
class QTimer;
class ServerSide;
class TableMarksModel;

class TableSelectionWindow : public OkOnlyDialog {
    Q_OBJECT
public:
    explicit TableSelectionWindow(ServerSide& local, QWidget* parent = nullptr);
    ~TableSelectionWindow() override;

    // Lists the tables (all unmarked), sets up the grid's single column and focuses the grid.
    void loadTableList();
    // The window's key map, seen before its controls; true when the key was consumed.
    bool runKeyCommand(QKeyEvent* event);
    // Lets only letters and "_" through as typed characters; true when the key was swallowed.
    bool swallowTypedKey(QKeyEvent* event);
    // F5 toggles the current row's mark.
    bool toggleMarkKey(QKeyEvent* event);
    // Letters and "_" typed in the grid feed the type-ahead search.
    bool searchKey(QKeyEvent* event);
    // The marked step of the row colours.
    void paintRow(int row, CellCanvas& canvas) const;
    // Writes the marked tables into "tmp_tabelas" and closes with OK; errors propagate.
    void filtersClicked();
    // Ends the type-ahead search.
    void typeAheadTimedOut();

    const TableMarks& marks() const { return marks_; }
    const QString& searchText() const { return search_.text(); }
    GridRowDelegate* rowDelegate() const { return delegate_; }

    QLabel* titlePanel;
    QTableView* tableGrid;
    QLabel* markHintPanel;
    QPushButton* filtersButton;
    Query tableListing;
    QTimer* typeAheadTimer;

protected:
    void showEvent(QShowEvent* event) override;
    bool previewEvent(QWidget* widget, QEvent* event);

private:
    void moveToRow(int row);
    void confirm();

    ServerSide& local_;
    TableMarks marks_;
    TableMarksModel* model_;
    GridRowDelegate* delegate_;
    TypeAheadSearch search_;
};
