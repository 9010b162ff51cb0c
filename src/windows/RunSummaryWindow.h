#pragma once
// The whole run at a glance: every chosen table with its counts (only local, only central,
// differing), tables without divergence included. Enter or a double click on a table goes to it.

#include "RowDifferences.h"

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <functional>

class QTableWidget;

class RunSummaryWindow : public QDialog {
    Q_OBJECT
public:
    // goToTable gets the chosen table's place in the run's list.
    RunSummaryWindow(QWidget* parent, std::function<void(int)> goToTable);

    // Shows the run's tables in list order with their counts, the current one selected.
    void showRun(const QStringList& tables, const QHash<QString, DifferenceCounts>& counts, int current);

    QTableWidget* tableList() const { return tableList_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chooseRow(int row);

    QTableWidget* tableList_;
    std::function<void(int)> goToTable_;
};
