/*
 * Tests the main window's marking keys, legends, menu, progress panel, focus frame, report window
 * and close confirmation against a scratch database reached through a local and a central server.
 * The fixture opens both connections, fills a 12-row temporary snapshot table on each, opens the
 * shown rows of both sides over that table, attaches the grids and waits for the window to be
 * active before focusing the local grid. Tests drive the window with key presses sent to whichever
 * widget has focus. They then compare the marks the window shows with the marks the server holds,
 * each read as one 'S' or 'N' per row in key order. A MessageRecorder collects the messages the
 * window raises and answers its confirmations, while timers or whenModal callbacks deal with modal
 * windows.
 */
#include "Children.h"
#include "ChangeHistoryWindow.h"
#include "Config.h"
#include "DataGrid.h"
#include "FilterWindow.h"
#include "LinkLabel.h"
#include "MarkedRowPainter.h"
#include "MainWindow.h"
#include "MessageRecorder.h"
#include "Messages.h"
#include "ModalDriver.h"
#include "ProgressPanel.h"
#include "Sandbox.h"
#include "ServerSide.h"
#include "TableSelectionWindow.h"
#include "TextWindow.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A temporary table exists only for the connection that creates it, so each side gets its own
// copy; both mark columns default to 'N', so a fresh fill starts with nothing marked.
const QString Snapshot = QStringLiteral(
    "create temporary table tmp_div_produto (produto_id int primary key, descricao varchar(40),"
    " lojas_leram varchar(10), tmp_marcado char(1) default 'N', tmp_verificado char(1) default 'N')");

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both connections must be open before fillSnapshot runs on them and before the shown rows
        // query them.
        local.db.open(sandbox::params(sandbox::localHost(), db.name()));
        central.db.open(sandbox::params(sandbox::centralHost(), db.name()));
        // Twelve rows on each side, which is why the tests compare against 12-character mark
        // strings.
        fillSnapshot(local.db, 12);
        fillSnapshot(central.db, 12);
        // The rows are opened before attachGrids so the grids have data to show when they are
        // attached.
        shown.rows(Side::Local).setSql(QStringLiteral("select * from tmp_div_produto"));
        shown.rows(Side::Local).open();
        shown.rows(Side::Central).setSql(QStringLiteral("select * from tmp_div_produto"));
        shown.rows(Side::Central).open();
        window.attachGrids();
        window.show();
        window.activateWindow();
        // Key presses go to the focus widget, so the window must be active before any test presses
        // a key; a failure here stops the test.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.grid(Side::Local)->setFocus();
    }

    // Creates the snapshot table and inserts ids 1 to rows, each described as 'Produto <id>'; the
    // marks keep their 'N' default.
    static void fillSnapshot(Connection& connection, int rows)
    {
        connection.exec(Snapshot);
        for (int id = 1; id <= rows; ++id)
            connection.exec(QStringLiteral("insert into tmp_div_produto (produto_id, descricao, lojas_leram)"
                                           " values (%1, 'Produto %1', '*')").arg(id));
    }

    // The marks as the server holds them, in key order.
    static QString serverMarks(Connection& connection)
    {
        Query q(connection);
        // group_concat with an empty separator gives one character per row, e.g. "NS" followed by
        // ten 'N' when only row 2 is marked.
        q.setSql(QStringLiteral("select group_concat(tmp_marcado order by produto_id separator '') from tmp_div_produto"));
        q.open();
        return q.text(0);
    }

    // The marks the window shows, in key order.
    QString shownMarks(Side side) const
    {
        // Uses the same 'S'/'N' letters as the server column, so the two strings compare directly.
        QString marks;
        for (int row = 0; row < shown.rows(side).rowCount(); ++row)
            marks += shown.isMarked(side, row) ? QLatin1Char('S') : QLatin1Char('N');
        return marks;
    }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // After a modal window closes the focus may take a moment to come back.
        QWidget* target = QApplication::focusWidget();
        // With no focus widget the key goes to the window itself rather than being lost.
        QTest::keyClick(target ? target : static_cast<QWidget*>(&window), key, modifiers);
    }

    sandbox::ScratchDatabase db{QStringLiteral("mw")};
    ServerPair servers;
    ServerSide& local = servers.local;
    ServerSide& central = servers.central;
    sandbox::ConfigFile file{sandbox::configFor(db)};
    // Members are built in declaration order: db must exist before file reads its config, and
    // servers and file before the window that uses them.
    MainWindow window{servers, ProgramConfig(file.path())};
    // Bound after window is built, since it refers into the window.
    ShownRows& shown = window.shown();
    MessageRecorder messages;
};

}  // namespace

TEST_F(MainWindowTest, FunctionKeysMarkWithAnyModifier)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString local;
        QString central;
    };
    const QString none(12, QLatin1Char('N'));
    const QString all(12, QLatin1Char('S'));
    const QString first = QStringLiteral("S") + QString(11, QLatin1Char('N'));
    // The cases run in order on the same window, so each expectation includes the marks left by
    // the cases before it. For example, F5 marks central row 1, and then Shift+F5 clears it again,
    // which shows that the key still acts with a modifier held.
    const Case cases[] = {
        {Qt::Key_F5, Qt::NoModifier, none, first},   {Qt::Key_F5, Qt::ShiftModifier, none, none},
        {Qt::Key_F9, Qt::ControlModifier, first, none}, {Qt::Key_F9, Qt::AltModifier, none, none},
        {Qt::Key_F6, Qt::NoModifier, none, all},     {Qt::Key_F7, Qt::ShiftModifier, none, none},
        {Qt::Key_F10, Qt::NoModifier, all, none},    {Qt::Key_F11, Qt::NoModifier, none, none},
    };
    for (const Case& c : cases) {
        press(c.key, c.modifiers);
        EXPECT_EQ(shownMarks(Side::Local), c.local) << "key " << c.key;
        EXPECT_EQ(shownMarks(Side::Central), c.central) << "key " << c.key;
    }
}

TEST_F(MainWindowTest, LettersActOnlyWithCtrlAlone)
{
    QSignalSpy runs(&window, &MainWindow::verificationRunStarted);
    const std::pair<Qt::Key, Qt::KeyboardModifiers> ignored[] = {
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_D, Qt::AltModifier},
        {Qt::Key_D, Qt::NoModifier},
        {Qt::Key_B, Qt::ControlModifier | Qt::AltModifier},
        {Qt::Key_F1, Qt::NoModifier},
        {Qt::Key_F8, Qt::NoModifier},
        {Qt::Key_F12, Qt::NoModifier},
    };
    // None of these combinations may start a run or raise a message.
    for (const auto& [key, modifiers] : ignored)
        press(key, modifiers);
    EXPECT_EQ(runs.count(), 0);
    EXPECT_TRUE(messages.texts().isEmpty());

    // Each run opens the table selection; nothing is listed here, so Esc leaves it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* selection = qobject_cast<TableSelectionWindow*>(QApplication::activeModalWidget()))
            QTest::keyClick(selection, Qt::Key_Escape);
    });
    // The timer is started before the presses because each run's selection window is modal and
    // stays open while the press is handled, until the timer's Esc closes it.
    closer.start(10);
    press(Qt::Key_D, Qt::ControlModifier);
    press(Qt::Key_F2);
    child<QAction>(&window, "filtersAction")->trigger();
    child<QAction>(&window, "verifyAction")->trigger();
    // Ctrl+D, F2 and the two actions each start exactly one run.
    EXPECT_EQ(runs.count(), 4);
}

TEST_F(MainWindowTest, MarkAllKeepsTheCurrentRowAndReachesTheServer)
{
    window.grid(Side::Central)->setFocus();
    // Nine presses move from the first row to the tenth, i.e. index 9, which currentRow() + 1
    // reports as 10.
    for (int i = 0; i < 9; ++i)
        press(Qt::Key_Down);
    ASSERT_EQ(shown.rows(Side::Central).currentRow() + 1, 10);
    press(Qt::Key_F6);
    EXPECT_EQ(shown.rows(Side::Central).currentRow() + 1, 10);
    // The grid's own current index must agree with the rows' current row after marking all.
    EXPECT_EQ(window.grid(Side::Central)->currentIndex().row(), 9);
    // The walk leaves every row, so every mark is on the server already.
    EXPECT_EQ(serverMarks(central.db), QString(12, 'S'));
    press(Qt::Key_Up);
    // After Up, the current row is 9, and unmarking all keeps it there.
    press(Qt::Key_F7);
    EXPECT_EQ(shown.rows(Side::Central).currentRow() + 1, 9);
    EXPECT_EQ(serverMarks(central.db), QString(12, 'N'));
}

TEST_F(MainWindowTest, AToggledMarkIsWrittenWhenTheRowIsLeftAndSurvivesReopening)
{
    // Moves to the second row, so the marks land on produto_id 2.
    press(Qt::Key_Down);
    press(Qt::Key_F9);
    press(Qt::Key_F9);
    // Three toggles leave the row marked (on, off, on), but nothing has been written yet because
    // the row has not been left.
    press(Qt::Key_F9);
    EXPECT_EQ(serverMarks(local.db), QString(12, 'N'));
    press(Qt::Key_Down);
    // Leaving the row writes its mark: only the second character turns to 'S'.
    EXPECT_EQ(serverMarks(local.db), QStringLiteral("NS") + QString(10, 'N'));
    shown.rows(Side::Local).close();
    // Reopening reads the marks back from the server, so a mark held only in the window would be
    // lost here.
    shown.rows(Side::Local).open();
    EXPECT_TRUE(shown.isMarked(Side::Local, 1));
    EXPECT_EQ(window.grid(Side::Local)->model()->rowCount(), 12);
}

TEST_F(MainWindowTest, MarkedRowsTakeTheirGridsColour)
{
    // Marks local row index 0; on the central side, Down then F5 marks row index 1.
    press(Qt::Key_F9);
    window.grid(Side::Central)->setFocus();
    press(Qt::Key_Down);
    press(Qt::Key_F5);
    const QPalette palette = window.palette();
    // canvasFor takes the row, whether the cell is selected, and the palette, and returns the
    // brush, font colour and boldness used to paint it.
    EXPECT_EQ(window.grid(Side::Local)->rowDelegate()->canvasFor(0, false, palette).brush, GridColors::MarkedLocal);
    EXPECT_EQ(window.grid(Side::Central)->rowDelegate()->canvasFor(1, false, palette).brush, GridColors::MarkedCentral);
    // A marked selected cell keeps its white bold text over the mark colour.
    const CellCanvas selectedMarked = window.grid(Side::Central)->rowDelegate()->canvasFor(1, true, palette);
    EXPECT_EQ(selectedMarked.brush, GridColors::MarkedCentral);
    EXPECT_EQ(selectedMarked.fontColor, QColor(Qt::white));
    EXPECT_TRUE(selectedMarked.bold);
    // Unmarked rows alternate: index 0 gets OddRow and index 3 gets the palette's Base colour.
    EXPECT_EQ(window.grid(Side::Central)->rowDelegate()->canvasFor(0, false, palette).brush, GridColors::OddRow);
    EXPECT_EQ(window.grid(Side::Central)->rowDelegate()->canvasFor(3, false, palette).brush, palette.color(QPalette::Base));
    // A selected unmarked cell gets the selected-cell brush.
    EXPECT_EQ(window.grid(Side::Central)->rowDelegate()->canvasFor(2, true, palette).brush, GridColors::SelectedCell);
}

TEST_F(MainWindowTest, MarkingWithoutRowsDoesNothing)
{
    // With the grids detached, the keys have no rows to act on.
    window.detachGrids();
    press(Qt::Key_F5);
    press(Qt::Key_F10);
    shown.rows(Side::Local).close();
    // Calling toggleMark and markAll directly on closed rows must also do nothing, with no message
    // and no write.
    shown.toggleMark(Side::Local);
    shown.markAll(Side::Local, true);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(serverMarks(local.db), QString(12, 'N'));
}

// Marking all rows of a grid whose snapshot lost a row since says so, naming both counts.
TEST_F(MainWindowTest, MarkingAllOfAGridItsSnapshotNoLongerMatchesSaysSo)
{
    // Only the local server loses a row; the grid still shows 12.
    local.db.exec(QStringLiteral("delete from tmp_div_produto where produto_id = 12"));
    press(Qt::Key_F10);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0],
              generalErrorText(QStringLiteral("tmp_div_produto tem 11 registros no servidor, mas a grade mostra 12; "
                                              "atualize a verificação")));
    // The marking still goes through for the 11 rows that remain.
    EXPECT_EQ(serverMarks(local.db), QString(11, 'S'));
}

// A row the snapshot gained since the grid was read is a mismatch too: mark-all would mark a row
// the technician never saw.
TEST_F(MainWindowTest, MarkingAllAfterTheSnapshotGainedARowSaysSo)
{
    // Each side is checked with its own mark-all key: F10 for local, F6 for central.
    for (const auto& [side, key] : {std::pair{Side::Local, Qt::Key_F10}, std::pair{Side::Central, Qt::Key_F6}}) {
        SCOPED_TRACE(sideLabel(side).toStdString());
        // Cleared per side so the size check counts only this side's message.
        messages.clear();
        servers[side].db.exec(QStringLiteral("insert into tmp_div_produto (produto_id, descricao, lojas_leram)"
                                             " values (13, 'Produto 13', '*')"));
        press(key);
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.texts()[0],
                  generalErrorText(QStringLiteral("tmp_div_produto tem 13 registros no servidor, mas a grade mostra 12; "
                                                  "atualize a verificação")));
    }
}

TEST_F(MainWindowTest, UpdateBeforeAnyRunSaysNoTableIsSelected)
{
    // The key, the button and the action all lead to the same check, one message each.
    press(Qt::Key_F3);
    child<QPushButton>(&window, "updateButton")->click();
    child<QAction>(&window, "updateAction")->trigger();
    ASSERT_EQ(messages.messages().size(), 3);
    for (const MessageRequest& message : messages.messages()) {
        EXPECT_EQ(message.text, QStringLiteral("Nenhuma tabela selecionada"));
        EXPECT_EQ(message.title, QStringLiteral("Erro"));
    }
}

TEST_F(MainWindowTest, CloseAsksOnEscAndButtonButNotOnTheSystemClose)
{
    // Each answerNext(false) declines one confirmation, so the window must stay open.
    messages.answerNext(false);
    press(Qt::Key_Escape);
    messages.answerNext(false);
    child<QPushButton>(&window, "closeButton")->click();
    EXPECT_EQ(messages.texts(), QStringList(2, QStringLiteral("Deseja realmente fechar?")));
    EXPECT_TRUE(window.isVisible());
    // Declining leaves the rows untouched.
    EXPECT_EQ(shownMarks(Side::Local), QString(12, 'N'));
    // A close from outside the key and button paths closes without asking, so the message count
    // stays at 2.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(messages.messages().size(), 2);
}

// The legend is written from the key table; its text on screen is the technicians' own.
TEST_F(MainWindowTest, TheShortcutLegendReadsAsTheTechniciansKnowIt)
{
    // The comparison is exact, including the \r\n line breaks and the spacing around each entry.
    EXPECT_EQ(child<QLabel>(&window, "generalKeysLegend")->text(),
              QStringLiteral("F2 - Configurações\r\nF3 - Atualiza Lojas Leram\r\nF4 - Alterna Foco "));
    EXPECT_EQ(child<QLabel>(&window, "centralKeysLegend")->text(),
              QStringLiteral("F5 - Marca / Desmarca (Central)\r\nF6 - Marca Todos (Central)\r\nF7 - Desmarca Todos (Central)"));
    EXPECT_EQ(child<QLabel>(&window, "localKeysLegend")->text(),
              QStringLiteral("F9   - Marca / Desmarca (Local)\r\nF10 - Marca Todos (Local)\r\nF11 - Desmarca Todos (Local)"));
    EXPECT_EQ(child<QLabel>(&window, "otherKeysLegend")->text(),
              QStringLiteral("CTRL + B - Dados Filial\r\nCTRL + D - Verifica Divergências\r\nESC - Fechar"));
    // Inert keys are in the table but never in the legend.
    EXPECT_TRUE(window.keysLegendText(MainWindow::KeyLegend::None).startsWith(QStringLiteral("F1 - ")));
}

TEST_F(MainWindowTest, F4SwitchesBetweenTheGridsAndTheFocusedOneIsFramed)
{
    // The frame's left edge, halfway down, as painted.
    const auto frameColour = [](DataGrid* grid) {
        // Grabs the grid as painted and reads the pixel at x 0, half the image height down.
        const QImage image = grid->grab().toImage();
        return QColor(image.pixel(0, image.height() / 2));
    };
    // Starts with focus outside both grids, so the first F4 shows where focus enters.
    child<QPushButton>(&window, "updateButton")->setFocus();
    press(Qt::Key_F4);
    EXPECT_TRUE(window.grid(Side::Local)->hasFocus());
    EXPECT_EQ(frameColour(window.grid(Side::Local)), GridColors::FocusFrame);
    EXPECT_NE(frameColour(window.grid(Side::Central)), GridColors::FocusFrame);
    // Each further F4 moves focus to the other grid and the frame with it.
    press(Qt::Key_F4);
    EXPECT_TRUE(window.grid(Side::Central)->hasFocus());
    EXPECT_EQ(frameColour(window.grid(Side::Central)), GridColors::FocusFrame);
    EXPECT_NE(frameColour(window.grid(Side::Local)), GridColors::FocusFrame);
    press(Qt::Key_F4);
    EXPECT_TRUE(window.grid(Side::Local)->hasFocus());
}

TEST_F(MainWindowTest, ProgressPanelArithmetic)
{
    EXPECT_FALSE(window.progressPanel()->isVisible());
    window.showProgress(QStringLiteral("Comparando"), 3);
    EXPECT_TRUE(window.progressPanel()->isVisible());
    EXPECT_EQ(window.progressPanel()->message(), QStringLiteral("Comparando"));
    // Maximum 3: two steps give 2/3, shown as 66%, so the percentage is truncated rather than
    // rounded.
    EXPECT_EQ(window.progressPanel()->gaugeText(), QStringLiteral("0%"));
    window.stepProgress();
    window.stepProgress();
    EXPECT_EQ(window.progressPanel()->gaugeText(), QStringLiteral("66%"));
    // Showing again keeps the position, lowered to a smaller maximum.
    window.showProgress(QStringLiteral("Outra"), 10);
    EXPECT_EQ(window.progressPanel()->gauge().position, 2);
    // Position 2 is brought down to the new maximum of 1.
    window.showProgress(QStringLiteral("Outra"), 1);
    EXPECT_EQ(window.progressPanel()->gauge().position, 1);
    window.stepProgress();
    // One more step at 1 of 1 reads 100%.
    EXPECT_EQ(window.progressPanel()->gaugeText(), QStringLiteral("100%"));
    window.hideProgress();
    EXPECT_FALSE(window.progressPanel()->isVisible());
    // Hiding also resets the position to 0.
    EXPECT_EQ(window.progressPanel()->gauge().position, 0);
    window.showProgress(QStringLiteral("Vazio"), 0);
    window.stepProgress();
    // A maximum of 0 reads 0% even after a step, with no division by zero.
    EXPECT_EQ(window.progressPanel()->gaugeText(), QStringLiteral("0%"));
}

TEST_F(MainWindowTest, MenuListsEveryItemInOrder)
{
    QStringList captions;
    for (QAction* action : child<QMenu>(&window, "configMenu")->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    const QStringList expected{
        QStringLiteral("Configurações de Filtros\tF2"), QStringLiteral(" Atualizar\tF3"), QStringLiteral("-"),
        QStringLiteral("Marca / Desmarca (Central)\tF5"), QStringLiteral("Marca Todos (Central)\tF6"),
        QStringLiteral("Desmarca Todos (Central)\tF7"), QStringLiteral("-"),
        QStringLiteral("Marca / Desmarca (Local)\tF9"), QStringLiteral("Marca Todos (Local)\tF10"),
        QStringLiteral("Desmarca Todos (Local)\tF11"), QStringLiteral("-"), QStringLiteral("Dados Filial\tCtrl+B"),
        QStringLiteral("Verificar Divergências\tCtrl+D"),
        // Added after the items of old, which keep their order.
        QStringLiteral("-"), QStringLiteral("Resumo da verificação"),
        QStringLiteral("Pré-visualizar a atualização (F3)..."), QStringLiteral("Exportar divergências (CSV)..."),
        QStringLiteral("Acompanhar o par na outra grade")};
    EXPECT_EQ(captions, expected);
    // Labels only: no shortcut is registered beside the key map.
    for (QAction* action : child<QMenu>(&window, "configMenu")->actions())
        EXPECT_TRUE(action->shortcut().isEmpty());
    // The action triggers the same mark-all as F10.
    child<QAction>(&window, "markAllLocalAction")->trigger();
    EXPECT_EQ(shownMarks(Side::Local), QString(12, 'S'));
}

TEST_F(MainWindowTest, VerificationRunShowsTheSelectionThenTheFilters)
{
    // Gives the selection one table to list, via the local server.
    db.execLocal(QStringLiteral("create table comunicacao (tabela varchar(50), envia_matriz char(1),"
                                " recebe_matriz char(1), apagado char(1));\n"
                                "insert into comunicacao values ('produto', 'S', 'N', 'N');\n"
                                "create table produto (produto_id int primary key, descricao varchar(40))"));
    QStringList seen;
    whenModal<TableSelectionWindow>([&](TableSelectionWindow* selection) {
        seen << selection->windowTitle();
        // F5 and then F3 on the table grid lead on to the filters window.
        QTest::keyClick(selection->tableGrid(), Qt::Key_F5);
        QTest::keyClick(selection->tableGrid(), Qt::Key_F3);
    });
    whenModal<FilterWindow>([&](FilterWindow* filters) {
        seen << filters->windowTitle() << filters->tables();
        // Cancelling the filters ends the run.
        filters->cancelButton()->click();
    });
    press(Qt::Key_D, Qt::ControlModifier);
    // The filters window lists the chosen table in upper case.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Tabelas"), QStringLiteral("Filtros"), QStringLiteral("PRODUTO")}));
    EXPECT_TRUE(messages.texts().isEmpty());
    // A cancelled run detaches the grids and keeps no rows or list that could pair the new
    // selection's names with the rows shown before.
    EXPECT_EQ(window.grid(Side::Local)->query(), nullptr);
    EXPECT_FALSE(shown.rows(Side::Local).isOpen());
    EXPECT_FALSE(window.session().tableListOpen());
}

TEST_F(MainWindowTest, MarkingAllKeepsTheColumnWidthsTheTechnicianChose)
{
    // Sets a custom width on column 1; marking and unmarking all must not reset it.
    window.grid(Side::Central)->setColumnWidth(1, 333);
    press(Qt::Key_F6);
    press(Qt::Key_F7);
    EXPECT_EQ(window.grid(Side::Central)->columnWidth(1), 333);
}

TEST_F(MainWindowTest, HistoryLinkOpensTheNotesAndTurnsRed)
{
    QString title;
    // The history window is modal; the callback records its title and closes it with Esc.
    whenModal<ChangeHistoryWindow>([&](ChangeHistoryWindow* history) {
        title = history->windowTitle();
        QTest::keyClick(history, Qt::Key_Escape);
    });
    EXPECT_FALSE(window.historyLink()->visited());
    QTest::mouseClick(window.historyLink(), Qt::LeftButton);
    EXPECT_EQ(title, QStringLiteral("Tessivar Software Updates"));
    // After the click, the link counts as visited and its text turns red.
    EXPECT_TRUE(window.historyLink()->visited());
    EXPECT_EQ(window.historyLink()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_TRUE(messages.texts().isEmpty());
}

// Where the desktop has no viewer for the held-back report, the program shows it itself, as the
// file holds it (the system's 8-bit encoding).
TEST_F(MainWindowTest, TheHeldBackReportOpensInAWindowOfItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reldiv.txt"));
    const QString line = QStringLiteral("[Local]Receber_id: 2 | filial_id: 12 | Data Alt. Local: 01/12/2026 08:00:00");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Written in the local 8-bit encoding with a CRLF ending.
    file.write(line.toLocal8Bit() + "\r\n");
    file.close();
    window.showReportWindow(path);
    ASSERT_NE(window.textWindow(), nullptr);
    EXPECT_TRUE(window.textWindow()->isVisible());
    // The CRLF comes back as a single '\n'.
    EXPECT_EQ(window.textWindow()->textView()->toPlainText(), line + QLatin1Char('\n'));
    // The report window offers no save button.
    EXPECT_EQ(window.textWindow()->saveButton(), nullptr);
    // A report that cannot be read is told, not shown empty.
    window.showReportWindow(dir.filePath(QStringLiteral("nao-existe.txt")));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts()[0].startsWith(QStringLiteral("Não foi possível abrir o relatório")));
}
