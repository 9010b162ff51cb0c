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
class ServerSide;
class TableMarksModel;

class TableSelectionWindow : public OkOnlyDialog {
    Q_OBJECT
public:
    explicit TableSelectionWindow(ServerSide& local, QWidget* parent = nullptr);
    ~TableSelectionWindow() override;

    // Lists the replicated tables before the window is shown, which then keeps that list; the
    // number of tables listed. Errors propagate.
    int listTables();
    const TableMarks& marks() const { return marks_; }
    const QString& searchText() const { return search_->text(); }
    GridRowDelegate* rowDelegate() const { return delegate_; }
    // The listing behind the grid.
    Query& tableListing() { return tableListing_; }
    // The grid a run's driver keys into; the other widgets are found by their object names.
    QTableView* tableGrid() const { return tableGrid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Lists the tables (all unmarked), sets up the grid's single column and focuses the grid.
    void loadTableList();
    // The window sees every key before its controls; true when the key was consumed.
    bool previewEvent(QWidget* widget, QEvent* event);
    // The window's key map; true when the key was consumed.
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
    void typeAheadTimeout();
    void moveToRow(int row);
    void confirm();

    QLabel* titlePanel;
    QTableView* tableGrid_;
    QLabel* markHintPanel;
    QPushButton* filtersButton;

    Query tableListing_;
    ServerSide& local_;
    TableMarks marks_;
    TableMarksModel* model_;
    GridRowDelegate* delegate_;
    TypeAheadSearch* search_;
    bool listedAhead_ = false;  // the next showing keeps the list made by listTables()
};
