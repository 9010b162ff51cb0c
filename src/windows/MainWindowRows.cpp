// The rows the grids show: why each is listed, the pair followed from one grid to the other, the
// focused grid's current row described under the grids, and the table's counts beside its name.
#include "MainWindow.h"

#include "DataGrid.h"
#include "DivergenceExport.h"
#include "UpdateCommand.h"
#include "Messages.h"
#include "Query.h"
#include "QueryModel.h"
#include "RunSummaryWindow.h"
#include "TextWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>

// position is zero-based and shown one-based; for example, position 2 of 7 tables with counts 4, 1
// and 3 gives "3 de 7 · só local: 4 · só central: 1 · diferentes: 3".
QString countsText(const DifferenceCounts& counts, qsizetype position, qsizetype tables)
{
    return QStringLiteral("%1 de %2 · só local: %3 · só central: %4 · diferentes: %5")
        .arg(position + 1)
        .arg(tables)
        .arg(counts.onlyLocal)
        .arg(counts.onlyCentral)
        .arg(counts.differing);
}

// A change of current row on either side follows the pair in the other grid and refreshes the
// status line; focus changes anywhere in the application refresh it as well, because the described
// grid is the one with focus.
void MainWindow::followRows()
{
    for (Side side : {Side::Local, Side::Central})
        connect(&shown().rows(side), &Query::currentRowChanged, this, [this, side] {
            followCounterpart(side);
            showRowStatus();
        });
    connect(qApp, &QApplication::focusChanged, this, [this] { showRowStatus(); });
}

void MainWindow::followCounterpart(Side side)
{
    // followingPair_ stops the echo: seeking the other grid changes its current row, and that
    // change calls back here for the other side.
    if (followingPair_ || updating_ || !followPairsAction->isChecked())
        return;
    const RowDifference* row = shown().differences().row(side, shown().rows(side).currentRow());
    Query& other = shown().rows(otherSide(side));
    // Stops when the row has no difference record or no counterpart, when the other grid already
    // sits on the counterpart, or when the other query is closed.
    if (!row || !row->paired() || other.currentRow() == row->counterpart || !other.isOpen())
        return;
    followingPair_ = true;
    // Leaving the other grid's row writes its pending mark, as a click there would.
    runCommand([&other, row] { other.seek(row->counterpart); });
    followingPair_ = false;
}

// Central only while the central grid has focus; anything else, including focus outside both
// grids, describes the local grid.
Side MainWindow::describedSide() const { return centralGrid->hasFocus() ? Side::Central : Side::Local; }

// An empty description clears the line; otherwise, with current row 4 of 10, the line begins
// "Registro 5 de 10".
void MainWindow::showRowStatus()
{
    const Side side = describedSide();
    const Query& rows = shown().rows(side);
    const QString description = grid(side)->queryModel()->rowDescription(rows.currentRow());
    rowStatusLabel->setText(description.isEmpty()
                                ? QString()
                                : QStringLiteral("Registro %1 de %2 (%3): %4")
                                      .arg(rows.currentRow() + 1)
                                      .arg(rows.rowCount())
                                      .arg(sideLabel(side), description));
}

void MainWindow::showCounts()
{
    // With no table shown, the counts line is cleared instead of showing stale numbers.
    if (shown().table().isEmpty()) {
        countsLabel->clear();
        return;
    }
    countsLabel->setText(
        countsText(shown().differences().counts(), session_->currentIndex(), session_->tables().size()));
}

// Counts every listed table under a quiet progress, then fills the single summary window. With
// Keep the window appears without taking focus from the grid; with Take it is raised and
// activated.
void MainWindow::showRunSummary(SummaryFocus focus)
{
    if (busy_ || !session_->tableListOpen() || session_->tableListEmpty())
        return;
    // The other tables are compared without captions of their own: they are quick (only their
    // divergent rows are left), and the run's phases stay the ones the technician knows.
    runStoppable([this] {
        QuietProgress quiet;
        session_->countAllTables(quiet);
    });
    if (!session_->tableListOpen())
        return;  // stopped half-way
    // Created once and then reused; its callback brings the chosen table into the grids through
    // goToTable.
    if (!summaryWindow_)
        summaryWindow_ = new RunSummaryWindow(this, [this](int index) { runWindowCommand([this, index] { goToTable(index); }); });
    summaryWindow_->showRun(session_->tables(), session_->countsByTable(), static_cast<int>(session_->currentIndex()));
    summaryWindow_->setAttribute(Qt::WA_ShowWithoutActivating, focus == SummaryFocus::Keep);
    summaryWindow_->show();
    if (focus == SummaryFocus::Take) {
        summaryWindow_->raise();
        summaryWindow_->activateWindow();
    }
}

void MainWindow::goToTable(int index)
{
    if (busy_ || !session_->tableListOpen())
        return;
    // Choosing the table already shown only gives focus back; any other index detaches the grids
    // before the session moves, then shows the new table, in a stoppable run.
    if (index != session_->currentIndex()) {
        detachGrids();
        runStoppable([this, index] {
            session_->moveToTable(index);
            showCurrentTable();
        });
    }
    activateWindow();
    grid(describedSide())->setFocus();
}

void MainWindow::exportDivergences(const QString& path)
{
    if (shown().table().isEmpty()) {
        showError(QStringLiteral("Não há divergências na tela para exportar."));
        return;
    }
    // Pending marks are written first, so the file holds the marks exactly as the grids show them.
    shown().writePendingMarks();
    writeDivergencesCsv(path, shown().rows(Side::Local).rows(), shown().rows(Side::Central).rows(), shown().differences());
}

void MainWindow::chooseExportFile()
{
    if (busy_)
        return;
    if (shown().table().isEmpty()) {
        showError(QStringLiteral("Não há divergências na tela para exportar."));
        return;
    }
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("Exportar divergências"),
        QDir::home().filePath(shown().table() + QStringLiteral("_divergencias.csv")),
        QStringLiteral("Planilha CSV (*.csv)"));
    if (path.isEmpty())
        return;
    exportDivergences(path);
    showInfo(QStringLiteral("Divergências da tabela %1 gravadas em \"%2\".")
                 .arg(shown().table(), QDir::toNativeSeparators(path)));
}

// Repaints both grids and their row headers so the new marks show, then reports rewrittenOn[0] as
// local, rewrittenOn[1] as central, and the held-back count.
void MainWindow::showSent(const ApplyResult& result)
{
    for (Side side : {Side::Local, Side::Central}) {
        grid(side)->viewport()->update();
        grid(side)->verticalHeader()->viewport()->update();
    }
    updateStatusLabel->setText(QStringLiteral("Reenviados: %1 local, %2 central · retidos: %3")
                                   .arg(result.rewrittenOn[0])
                                   .arg(result.rewrittenOn[1])
                                   .arg(result.heldBack.size()));
    showRowStatus();
}

void MainWindow::previewUpdate()
{
    if (!updateAllowed())
        return;
    const ApplySettings settings = applySettings();
    UpdatePreview preview;
    setBusy(true);
    try {
        preview = previewMarkedRows(servers_, shown(), settings, *this, *this);
    } catch (...) {
        setBusy(false);
        throw;
    }
    setBusy(false);
    // Only one text window exists at a time: the previous preview or report is deleted before the
    // new one is made.
    delete textWindow_;
    textWindow_ = new TextWindow(this,
                                QStringLiteral("Comandos da atualização (F3) da tabela %1: %2 local, %3 central")
                                    .arg(settings.tabela)
                                    .arg(preview.rowsFor(Side::Local))
                                    .arg(preview.rowsFor(Side::Central)),
                                updatePreviewText(preview), TextWindow::Save::Offered);
    textWindow_->setObjectName(QStringLiteral("previewWindow"));
    textWindow_->show();
}

TextWindow* MainWindow::textWindow() const { return textWindow_; }

void MainWindow::showReportWindow(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showError(QStringLiteral("Não foi possível abrir o relatório \"%1\": %2")
                      .arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    delete textWindow_;
    textWindow_ = new TextWindow(this, QStringLiteral("Registros não atualizados - ") + QDir::toNativeSeparators(path),
                                QString::fromLocal8Bit(file.readAll()));
    textWindow_->setObjectName(QStringLiteral("reportWindow"));
    textWindow_->show();
}
