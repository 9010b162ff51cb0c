/*
 * Lists the run's tables in a read-only five-column grid, one row per table, holding its
 * only-local, only-central, differing and total counts. showRun refills the grid each time the run
 * is shown again. Choosing a row with Enter or a double click hides the window and passes the
 * row's index to the goToTable callback given at construction. Rows follow the order of the tables
 * list, so that index is the table's place in the run.
 */
#include "RunSummaryWindow.h"

#include "WindowPlacement.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

// The window's flags give it a title bar and a close button; closing only hides it, and the main
// window keeps and reuses it.
RunSummaryWindow::RunSummaryWindow(QWidget* parent, std::function<void(int)> goToTable)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), goToTable_(std::move(goToTable))
{
    setObjectName(QStringLiteral("runSummaryWindow"));
    setWindowTitle(QStringLiteral("Resumo da verificação"));
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Enter ou duplo clique vai para a tabela."), this));
    tableList_ = new QTableWidget(0, 5, this);
    tableList_->setObjectName(QStringLiteral("tableList"));
    tableList_->setHorizontalHeaderLabels({QStringLiteral("Tabela"), QStringLiteral("Só local"),
                                          QStringLiteral("Só central"), QStringLiteral("Diferentes"),
                                          QStringLiteral("Total")});
    tableList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableList_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableList_->verticalHeader()->hide();
    tableList_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    column->addWidget(tableList_);
    connect(tableList_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { chooseRow(row); });
    // The size is set before centerOnScreen, so centring uses it.
    resize(460, 300);
    centerOnScreen(*this);
}

void RunSummaryWindow::showRun(const QStringList& tables, const QHash<QString, DifferenceCounts>& counts, int current)
{
    tableList_->setRowCount(static_cast<int>(tables.size()));
    for (int row = 0; row < tables.size(); ++row) {
        // For a table missing from the hash, value() gives a default-constructed DifferenceCounts.
        const DifferenceCounts table = counts.value(tables[row]);
        const int values[] = {table.onlyLocal, table.onlyCentral, table.differing, table.total()};
        tableList_->setItem(row, 0, new QTableWidgetItem(tables[row]));
        for (int column = 0; column < 4; ++column) {
            auto* item = new QTableWidgetItem(QString::number(values[column]));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tableList_->setItem(row, column + 1, item);
        }
        // Tables without divergence stay listed, in grey.
        if (table.total() == 0)
            for (int column = 0; column < 5; ++column)
                tableList_->item(row, column)->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
    // Resizing the columns to their contents also resets column 0, so Stretch has to be set on it
    // again afterwards.
    tableList_->resizeColumnsToContents();
    tableList_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tableList_->setCurrentCell(current, 0);
    tableList_->setFocus();
}

void RunSummaryWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter is taken only while a row is current; otherwise it goes on to QDialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && tableList_->currentRow() >= 0) {
        chooseRow(tableList_->currentRow());
        return;
    }
    QDialog::keyPressEvent(event);
}

void RunSummaryWindow::chooseRow(int row)
{
    // The window is hidden before the callback runs, so the main window can take activation and
    // focus back.
    hide();
    goToTable_(row);
}
