/*
 * Tests the table-selection window. It lists the tables to check from the local comunicacao table,
 * lets the technician mark them with F5 and find one by typing, and stores the marked names in
 * tmp_tabelas when confirmed with F3 or the button. The SelTabelasTest fixture creates comunicacao
 * in a scratch database and opens the local ServerSide on it. Each test adds rows, opens a window
 * through showWindow and drives it with key clicks sent to whichever widget has the focus. Marks
 * are read back as one flag per row, and stored tables straight from the server.
 */
#include "Children.h"
#include "MessageRecorder.h"
#include "ModalDriver.h"
#include "Sandbox.h"
#include "TableSelection.h"
#include "ServerSide.h"
#include "TableSelectionWindow.h"
#include "WorkTables.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// One comunicacao row. An empty optional is written as SQL NULL, which the listing treats
// differently from an empty string.
struct ComunicacaoRow {
    QString tabela;
    std::optional<QString> envia;
    std::optional<QString> recebe;
    std::optional<QString> apagado;
};

// Records the keys (modifier keys aside) that get past the window and reach the grid itself.
class KeySpy : public QObject {
public:
    // The filter stays on the grid for as long as the spy lives. Tests create the spy after the
    // window, so only keys sent afterwards count.
    explicit KeySpy(QObject* target) { target->installEventFilter(this); }
    QList<int> keys;

protected:
    // It always returns false, so every event still reaches the grid: the spy only watches.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Modifier presses are dropped because a click with modifiers also sends them. Keeping
            // them would make every modified key look as if it got through.
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
                keys << key;
        }
        return false;
    }
};

// The window's widgets, found by their object names.
QLabel* titlePanel(const QWidget& window) { return child<QLabel>(&window, "titlePanel"); }
QLabel* markHintPanel(const QWidget& window) { return child<QLabel>(&window, "markHintPanel"); }
QPushButton* filtersButton(const QWidget& window) { return child<QPushButton>(&window, "filtersButton"); }
// The type-ahead timer is a child object found by name like the widgets, so tests can inspect it
// and fire it directly.
QTimer* typeAheadTimer(const QWidget& window) { return child<QTimer>(&window, "typeAheadTimer"); }

class SelTabelasTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Only the table is made here; each test fills it with the rows it needs.
        db.execLocal(QStringLiteral("create table comunicacao (tabela varchar(50), envia_matriz char(1),"
                                    " recebe_matriz char(1), apagado char(1))"));
        // The window works through this ServerSide, opened on the scratch database on the local
        // host, while addRows uses separate connections.
        local.db.open(sandbox::params(sandbox::localHost(), db.name()));
    }

    void addRows(const QList<ComunicacaoRow>& rows)
    {
        Connection connection = db.connectLocal();
        // Present values are quoted with quoteText and absent ones are written as a bare NULL.
        auto value = [&](const std::optional<QString>& v) {
            return v ? connection.quoteText(*v) : QStringLiteral("NULL");
        };
        for (const ComunicacaoRow& row : rows)
            connection.exec(QStringLiteral("insert into comunicacao values (%1, %2, %3, %4)")
                                .arg(connection.quoteText(row.tabela), value(row.envia), value(row.recebe),
                                     value(row.apagado)));
    }

    void addSentTables(const QStringList& names)
    {
        QList<ComunicacaoRow> rows;
        // S, N, N is always listed, because envia_matriz "S" lists a table whatever the other
        // columns hold.
        for (const QString& name : names)
            rows.append({name, QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("N")});
        addRows(rows);
    }

    std::unique_ptr<TableSelectionWindow> showWindow()
    {
        // The window must be active before any key is sent, since press and type target
        // QApplication::focusWidget().
        auto window = std::make_unique<TableSelectionWindow>(local);
        window->show();
        window->activateWindow();
        // EXPECT and not ASSERT, because a fatal gtest assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to whatever has the focus, as real typing would, so focus moves are tested along
        // with the keys.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    static void type(char character) { QTest::keyClick(QApplication::focusWidget(), character); }

    static int currentRow(const TableSelectionWindow& window) { return window.tableGrid()->currentIndex().row(); }

    // One character per row, so "NSN" means only the second row is marked.
    static QString marksOf(const TableSelectionWindow& window)
    {
        QString flags;
        for (int row = 0; row < window.marks().count(); ++row)
            flags += window.marks().row(row).marcado;
        return flags;
    }

    // The rows of tmp_tabelas in the order the server returns them; NULL pkeys read "<null>".
    QList<std::pair<QString, QString>> storedTables()
    {
        // Read on the window's own connection, which is the one that created tmp_tabelas.
        Query query(local.db);
        query.setSql(QStringLiteral("select tabela, pkey from tmp_tabelas"));
        query.open();
        QList<std::pair<QString, QString>> rows;
        for (int row = 0; row < query.rowCount(); ++row)
            rows.append({query.text(row, 0), query.value(row, 1) ? query.text(row, 1) : QStringLiteral("<null>")});
        return rows;
    }

    // Confirmation is expected to store each name with a NULL pkey, so expected lists are built
    // with one.
    static QList<std::pair<QString, QString>> withNullKeys(const QStringList& names)
    {
        QList<std::pair<QString, QString>> rows;
        for (const QString& name : names)
            rows.append({name, QStringLiteral("<null>")});
        return rows;
    }

    sandbox::ScratchDatabase db{QStringLiteral("st")};
    ServerSide local{Side::Local};
    MessageRecorder messages;
};

}  // namespace

TEST_F(SelTabelasTest, ListingFollowsTheQueryPrecedence)
{
    struct Case {
        ComunicacaoRow row;
        bool listed;
    };
    const auto S = QStringLiteral("S");
    const auto N = QStringLiteral("N");
    const std::optional<QString> null;
    // Taken together, envia_matriz "S" lists a table whatever apagado holds. recebe_matriz "S"
    // lists it only when apagado is a non-NULL value other than "S": NULL excludes the table, but
    // an empty string lists it. A row with neither "S" is never listed.
    const Case cases[] = {
        {{QStringLiteral("envia_apagado"), S, N, S}, true},
        {{QStringLiteral("envia_nulos"), S, null, null}, true},
        {{QStringLiteral("recebe_apagado"), N, S, S}, false},
        {{QStringLiteral("recebe_apagado_nulo"), N, S, null}, false},
        {{QStringLiteral("recebe_ativo"), N, S, N}, true},
        {{QStringLiteral("recebe_vazio"), null, S, QString()}, true},
        {{QStringLiteral("nenhum"), N, N, N}, false},
        {{QStringLiteral("nenhum_nulo"), null, null, null}, false},
    };
    QList<ComunicacaoRow> rows;
    QStringList expected;
    for (const Case& c : cases) {
        rows.append(c.row);
        if (c.listed)
            expected << c.row.tabela.toUpper();
    }
    addRows(rows);
    std::sort(expected.begin(), expected.end());

    auto window = showWindow();
    EXPECT_EQ(window->marks().names(), expected);
    EXPECT_EQ(marksOf(*window), QString(expected.size(), QLatin1Char('N')));
    // The listing runs exactly the SQL that tableListingSql() returns, so the precedence above is
    // that query's.
    EXPECT_EQ(window->tableListing().sql(), tableListingSql());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(SelTabelasTest, GridShowsEachTableOnceInUpperCaseOrderedByThatName)
{
    // A case-sensitive column: the server sorts and merges by the upper-cased name, not the stored one.
    db.execLocal(QStringLiteral("alter table comunicacao modify tabela varchar(50) collate utf8mb4_bin"));
    addSentTables({QStringLiteral("caixa"), QStringLiteral("Banco"), QStringLiteral("aLFA"), QStringLiteral("_log"),
                   QStringLiteral("Z9"), QStringLiteral("venda"), QStringLiteral("VENDA")});
    // venda and VENDA merge into one VENDA. _LOG sorts after Z9 because "_" comes after the
    // upper-case letters in byte order.
    const QStringList expected{QStringLiteral("ALFA"), QStringLiteral("BANCO"), QStringLiteral("CAIXA"),
                               QStringLiteral("VENDA"), QStringLiteral("Z9"), QStringLiteral("_LOG")};

    auto window = showWindow();
    const QAbstractItemModel* model = window->tableGrid()->model();
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown << model->index(row, 0).data(Qt::DisplayRole).toString();
    EXPECT_EQ(shown, expected);
    // Every row starts unmarked: none is painted as marked.
    const QPalette palette = window->tableGrid()->palette();
    // None of the six rows has been marked, so none may take the marked colour.
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_NE(window->rowDelegate()->canvasFor(row, false, palette).brush, GridColors::MarkedLocal) << row;
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(SelTabelasTest, NamesCollapseByCaseAndSortAscending)
{
    addSentTables({QStringLiteral("produto"), QStringLiteral("PRODUTO"), QStringLiteral("Produto"),
                   QStringLiteral("venda"), QStringLiteral("caixa")});
    auto window = showWindow();

    EXPECT_EQ(window->marks().names(),
              (QStringList{QStringLiteral("CAIXA"), QStringLiteral("PRODUTO"), QStringLiteral("VENDA")}));
    const QAbstractItemModel* model = window->tableGrid()->model();
    // There is one column and one row per entry of marks(), in the same order as the marks.
    ASSERT_EQ(model->rowCount(), window->marks().count());
    EXPECT_EQ(model->columnCount(), 1);
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(model->index(row, 0).data().toString(), window->marks().row(row).tabela);
}

TEST_F(SelTabelasTest, WindowLayout)
{
    // More tables than the grid shows at once, so its vertical scroll bar is up.
    QStringList names;
    // Forty long names are enough rows to bring up the vertical scroll bar, and long enough to
    // test that a name fits its cell.
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("contas_a_receber_filial_%1").arg(i, 2, 10, QLatin1Char('0'));
    addSentTables(names);
    auto window = showWindow();
    QTableView* grid = window->tableGrid();

    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tabelas"));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->size(), window->minimumSize());
    // With no close button or system menu, the window is left by confirming, or by Esc when
    // nothing is listed.
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowSystemMenuHint));
    // The window opens in the middle of the screen, give or take its frame, which is not known
    // before the window shows.
    ASSERT_NE(window->screen(), nullptr);
    // Any offset up to the frame's extra size in each direction is accepted.
    const QPoint offCentre = window->frameGeometry().center() - window->screen()->availableGeometry().center();
    const QSize frame = window->frameGeometry().size() - window->size();
    EXPECT_LE(std::abs(offCentre.x()), frame.width());
    EXPECT_LE(std::abs(offCentre.y()), frame.height());

    EXPECT_EQ(titlePanel(*window)->text(), QStringLiteral("Selecione as tabelas que serão verificadas"));
    EXPECT_EQ(markHintPanel(*window)->text(), QStringLiteral("Marcar / Desmarcar (F5)"));
    EXPECT_EQ(filtersButton(*window)->text(), QStringLiteral("Filtros (F3)"));

    // Every control shows whole, inside the window, its text uncut, none over another.
    const std::pair<const char*, QWidget*> controls[] = {
        {"titlePanel", titlePanel(*window)}, {"tableGrid", grid}, {"markHintPanel", markHintPanel(*window)},
        {"filtersButton", filtersButton(*window)}};
    // Every control must sit inside the window, keep at least its size hint and not overlap any
    // other.
    for (const auto& [name, control] : controls) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(window->rect().contains(control->geometry()));
        // The grid scrolls, so showing less than its size hint is expected and not checked.
        if (control != grid) {
            EXPECT_LE(control->sizeHint().width(), control->width());
            EXPECT_LE(control->sizeHint().height(), control->height());
        }
        for (const auto& [otherName, other] : controls) {
            if (other != control) {
                EXPECT_FALSE(control->geometry().intersects(other->geometry())) << otherName;
            }
        }
    }
    // From the top: the caption and the grid across the whole window, then the footer, its
    // legend before the button.
    EXPECT_EQ(titlePanel(*window)->y(), 0);
    // The caption and the grid take the whole width; the footer sits below the grid, its legend
    // left of the button.
    EXPECT_EQ(titlePanel(*window)->width(), window->width());
    EXPECT_EQ(grid->width(), window->width());
    // bottom() is the last pixel row, so +1 means the grid starts right under the caption with no
    // gap.
    EXPECT_EQ(grid->y(), titlePanel(*window)->geometry().bottom() + 1);
    EXPECT_GT(markHintPanel(*window)->y(), grid->geometry().bottom());
    EXPECT_GT(filtersButton(*window)->y(), grid->geometry().bottom());
    EXPECT_LT(markHintPanel(*window)->x(), filtersButton(*window)->x());

    // The names fill the grid's width beside the scroll bar, never beyond it, and a long one
    // reads whole, also in the cursor's bold.
    EXPECT_FALSE(grid->horizontalHeader()->isVisible());
    EXPECT_FALSE(grid->verticalHeader()->isVisible());
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    ASSERT_TRUE(grid->verticalScrollBar()->isVisible());
    // The column is no wider than the viewport but wider than the viewport less a scroll bar, so
    // it fills the space beside the bar.
    EXPECT_LE(grid->columnWidth(0), grid->viewport()->width());
    EXPECT_GT(grid->columnWidth(0), grid->viewport()->width() - grid->verticalScrollBar()->width());
    // A zero maximum means nothing scrolls sideways.
    EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
    QFont bold = grid->font();
    bold.setBold(true);
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    // The current row is painted bold, so the name is measured in bold and must fit with room to
    // spare.
    EXPECT_LT(QFontMetrics(bold).horizontalAdvance(window->marks().row(0).tabela), cell.width());

    // The grid has the focus on the first table; Tab goes to the button and back.
    EXPECT_EQ(QApplication::focusWidget(), grid);
    // Tab and Tab again move the focus from the grid to the button and back, with the first row
    // current.
    EXPECT_EQ(currentRow(*window), 0);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), filtersButton(*window));
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_FALSE(typeAheadTimer(*window)->isActive());
    // The timer stays idle until a letter is typed; its interval is the shared TypeAheadSearch
    // constant.
    EXPECT_EQ(typeAheadTimer(*window)->interval(), TypeAheadSearch::IntervalMs);
}

TEST_F(SelTabelasTest, F5TogglesTheCurrentRowWithAnyModifier)
{
    addSentTables({QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("c1")});
    auto window = showWindow();

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString marks;
    };
    // F5 flips only the current row whatever the modifiers, and arrows move without marking. After
    // Up from row 2, Ctrl+Shift+F5 unmarks row 1, leaving NNS.
    const Step steps[] = {
        {Qt::Key_F5, Qt::NoModifier, QStringLiteral("SNN")},
        {Qt::Key_F5, Qt::ShiftModifier, QStringLiteral("NNN")},
        {Qt::Key_Down, Qt::NoModifier, QStringLiteral("NNN")},
        {Qt::Key_F5, Qt::ControlModifier, QStringLiteral("NSN")},
        {Qt::Key_Down, Qt::NoModifier, QStringLiteral("NSN")},
        {Qt::Key_F5, Qt::AltModifier, QStringLiteral("NSS")},
        {Qt::Key_Up, Qt::NoModifier, QStringLiteral("NSS")},
        {Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("NNS")},
    };
    for (const Step& step : steps) {
        press(step.key, step.modifiers);
        EXPECT_EQ(marksOf(*window), step.marks) << "key " << step.key << " modifiers " << step.modifiers;
    }
    // The marks live in the window only: the server's listing still reads every row unmarked.
    window->tableListing().open();
    for (int row = 0; row < window->tableListing().rowCount(); ++row)
        EXPECT_EQ(window->tableListing().text(row, window->tableListing().fieldIndex(QStringLiteral("marcado"))),
                  UnmarkedFlag);
}

TEST_F(SelTabelasTest, ToggleMarksAnythingButS)
{
    Query listing(local.db);
    // Three literal rows whose marcado holds "x", "S" and an empty string.
    listing.setSql(QStringLiteral("select 'A' tabela, 'x' marcado union all select 'B', 'S' union all select 'C', ''"));
    listing.open();
    TableMarks marks;
    marks.load(listing);
    // Only "S" counts as marked, so "x" and "" become marked when toggled and "S" becomes
    // unmarked.
    for (int row = 0; row < marks.count(); ++row)
        marks.toggle(row);
    EXPECT_TRUE(marks.isMarked(0));
    EXPECT_FALSE(marks.isMarked(1));
    EXPECT_TRUE(marks.isMarked(2));
    // markedNames returns names in row order.
    EXPECT_EQ(marks.markedNames(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    marks.toggle(marks.count());  // past the end: ignored
    EXPECT_EQ(marks.markedNames().size(), 2);
}

TEST_F(SelTabelasTest, RowsTakeTheirColours)
{
    addSentTables({QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("c1"), QStringLiteral("d1")});
    auto window = showWindow();
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_F5);  // row 2 (an odd record) marked
    press(Qt::Key_Down);
    press(Qt::Key_F5);  // row 3 (an even record) marked and selected
    ASSERT_EQ(marksOf(*window), QStringLiteral("NNSS"));

    const QPalette palette = window->tableGrid()->palette();
    const GridRowDelegate* painter = window->rowDelegate();
    ASSERT_EQ(window->tableGrid()->itemDelegate(), painter);

    struct Case {
        int row;
        bool selected;
        QColor brush;
        QColor text;
        bool bold;
    };
    // Unmarked rows alternate, with row 0 taking OddRow and row 1 the palette base. A selected
    // unmarked row turns SelectedCell with white bold text. A marked row keeps MarkedLocal with
    // black text, and selection only makes it bold.
    const Case cases[] = {
        {0, false, GridColors::OddRow, palette.color(QPalette::Text), false},
        {1, false, palette.color(QPalette::Base), palette.color(QPalette::Text), false},
        {1, true, GridColors::SelectedCell, Qt::white, true},
        {2, false, GridColors::MarkedLocal, Qt::black, false},
        {3, false, GridColors::MarkedLocal, Qt::black, false},
        {3, true, GridColors::MarkedLocal, Qt::black, true},
    };
    for (const Case& c : cases) {
        const CellCanvas canvas = painter->canvasFor(c.row, c.selected, palette);
        EXPECT_EQ(canvas.brush, c.brush) << "row " << c.row << " selected " << c.selected;
        EXPECT_EQ(canvas.fontColor, c.text) << "row " << c.row << " selected " << c.selected;
        EXPECT_EQ(canvas.bold, c.bold) << "row " << c.row << " selected " << c.selected;
    }
    EXPECT_EQ(currentRow(*window), 3);
    // After the last F5 the cursor stays on row 3, which is also selected.
    EXPECT_TRUE(window->tableGrid()->selectionModel()->isRowSelected(3, {}));
}

TEST_F(SelTabelasTest, TypeAheadFindsTheFirstNameBeginningWithTheText)
{
    addSentTables({QStringLiteral("caixa"), QStringLiteral("cliente"), QStringLiteral("pedido"),
                   QStringLiteral("produto"), QStringLiteral("promocao"), QStringLiteral("_log"),
                   QStringLiteral("venda")});
    auto window = showWindow();
    const QStringList names = window->marks().names();
    // A case-insensitive prefix match over the listed names, returning the first row or -1. The
    // list is CAIXA, CLIENTE, PEDIDO, PRODUTO, PROMOCAO, VENDA, _LOG.
    auto firstStartingWith = [&](const QString& text) {
        for (int row = 0; row < names.size(); ++row)
            if (names.at(row).startsWith(text, Qt::CaseInsensitive))
                return row;
        return -1;
    };

    type('p');
    // "p" lands on PEDIDO, row 2; "pro" moves on to PRODUTO, row 3.
    EXPECT_EQ(currentRow(*window), firstStartingWith(QStringLiteral("p")));
    type('r');
    type('o');
    const int pro = firstStartingWith(QStringLiteral("pro"));
    ASSERT_GE(pro, 0);
    EXPECT_EQ(currentRow(*window), pro);
    EXPECT_TRUE(typeAheadTimer(*window)->isActive());

    // Within the interval the text grows; no match leaves the list where it was.
    type('x');
    EXPECT_EQ(window->searchText(), QStringLiteral("prox"));
    // "prox" matches nothing, so the cursor stays on PRODUTO while the text keeps growing.
    EXPECT_EQ(currentRow(*window), pro);
    EXPECT_TRUE(typeAheadTimer(*window)->isActive());

    // The interval ends: the next letter starts a new search.
    QMetaObject::invokeMethod(typeAheadTimer(*window), "timeout");
    EXPECT_TRUE(window->searchText().isEmpty());
    EXPECT_FALSE(typeAheadTimer(*window)->isActive());
    type('C');
    EXPECT_EQ(window->searchText(), QStringLiteral("C"));
    // "C" finds CAIXA, row 0, because the match ignores case.
    EXPECT_EQ(currentRow(*window), firstStartingWith(QStringLiteral("c")));

    QMetaObject::invokeMethod(typeAheadTimer(*window), "timeout");
    type('_');
    // "_" searches too and reaches _LOG, the last row, and typing never marks anything.
    EXPECT_EQ(currentRow(*window), firstStartingWith(QStringLiteral("_")));
    EXPECT_EQ(marksOf(*window), QString(names.size(), QLatin1Char('N')));
}

TEST_F(SelTabelasTest, KeysOtherThanLettersAndUnderscoreDoNotSearch)
{
    addSentTables({QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("b2")});
    auto window = showWindow();
    type('b');
    const int row = currentRow(*window);
    // "b" puts the cursor on B1 and leaves "b" as the search text; none of the keys below may
    // change either.
    ASSERT_EQ(window->marks().row(row).tabela, QStringLiteral("B1"));

    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        char text;
    };
    const Key keys[] = {
        {Qt::Key_Backspace, Qt::NoModifier, 0}, {Qt::Key_2, Qt::NoModifier, '2'},
        {Qt::Key_Space, Qt::NoModifier, ' '},   {Qt::Key_Minus, Qt::NoModifier, '-'},
        {Qt::Key_A, Qt::ControlModifier, 0},    {Qt::Key_A, Qt::AltModifier, 0},
    };
    KeySpy spy(window->tableGrid());
    for (const Key& k : keys) {
        if (k.text)
            QTest::keyClick(window->tableGrid(), k.text, k.modifiers);
        else
            QTest::keyClick(window->tableGrid(), k.key, k.modifiers);
        EXPECT_EQ(window->searchText(), QStringLiteral("b")) << "key " << k.key;
        EXPECT_EQ(currentRow(*window), row) << "key " << k.key;
    }
    // The spy saw none of them either, so the window takes these keys before the grid does.
    EXPECT_TRUE(spy.keys.isEmpty());
    EXPECT_EQ(marksOf(*window), QStringLiteral("NNN"));
}

TEST_F(SelTabelasTest, ConfirmingWithoutMarksKeepsTheWindowOpen)
{
    addSentTables({QStringLiteral("caixa"), QStringLiteral("produto"), QStringLiteral("venda")});
    auto window = showWindow();
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    // F3 with nothing marked, after the cursor was moved to row 2.
    press(Qt::Key_F3);

    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().text, QStringLiteral("Nenhuma tabela selecionada."));
    EXPECT_EQ(messages.messages().first().icon, MessageIcon::Error);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->result(), QDialog::Accepted);
    // The failed confirmation shows one error and puts the cursor back on row 0 with grid updates
    // enabled again.
    EXPECT_EQ(currentRow(*window), 0);
    EXPECT_TRUE(window->tableGrid()->updatesEnabled());
    EXPECT_TRUE(storedTables().isEmpty());  // exists, and empty

    // The list stays usable: mark one and confirm with the button.
    press(Qt::Key_Down);
    press(Qt::Key_F5);
    const QString marked = window->marks().row(1).tabela;
    // The button confirms just as F3 does. The message count stays at one, so this confirmation
    // showed nothing.
    QTest::mouseClick(filtersButton(*window), Qt::LeftButton);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(storedTables(), withNullKeys({marked}));
    EXPECT_EQ(messages.messages().size(), 1);
}

TEST_F(SelTabelasTest, ModalRunEndsWithOkAndTheNextRunStartsUnmarked)
{
    addSentTables({QStringLiteral("caixa"), QStringLiteral("produto")});
    // A table list left from an earlier run is discarded by the new one.
    ASSERT_TRUE(writeSelectedTables(local, {QStringLiteral("ANTIGA")}));

    QString chosen;
    {
        TableSelectionWindow window(local);
        // The keys are sent from inside the dialog's run, because exec() does not return until the
        // dialog ends.
        whenModal<TableSelectionWindow>([&](TableSelectionWindow* modal) {
            QTest::keyClick(modal->tableGrid(), Qt::Key_F5);
            chosen = modal->marks().row(0).tabela;
            QTest::keyClick(modal->tableGrid(), Qt::Key_F3);
        });
        EXPECT_EQ(window.exec(), QDialog::Accepted);
    }
    // Only the chosen table remains, and ANTIGA from before is gone.
    EXPECT_EQ(storedTables(), withNullKeys({chosen}));

    auto next = showWindow();
    // A new window reads its marks from the server again, so the earlier choice does not show as
    // marked.
    EXPECT_EQ(marksOf(*next), QStringLiteral("NN"));
}

TEST_F(SelTabelasTest, F3ConfirmsWithAnyModifier)
{
    addSentTables({QStringLiteral("caixa"), QStringLiteral("produto")});
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                               Qt::AltModifier, Qt::ControlModifier | Qt::ShiftModifier};
    for (const Qt::KeyboardModifiers modifier : modifiers) {
        // Each modifier gets a fresh window, since confirming closes the one before.
        auto window = showWindow();
        press(Qt::Key_F5);
        // From the button too: the window sees the key before any control.
        filtersButton(*window)->setFocus();
        press(Qt::Key_F3, modifier);
        EXPECT_EQ(window->result(), QDialog::Accepted) << "modifiers " << modifier;
        EXPECT_FALSE(window->isVisible()) << "modifiers " << modifier;
        // Each confirmation replaces what the one before stored.
        EXPECT_EQ(storedTables(), withNullKeys({window->marks().row(0).tabela})) << "modifiers " << modifier;
    }
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(SelTabelasTest, TabAndSpaceReachTheButton)
{
    addSentTables({QStringLiteral("caixa"), QStringLiteral("produto")});
    auto window = showWindow();
    press(Qt::Key_F5);
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), filtersButton(*window));
    // A letter typed on the button is let through but searches nothing.
    type('p');
    EXPECT_TRUE(window->searchText().isEmpty());
    // Space on the focused button presses it, and that confirms like F3.
    press(Qt::Key_Space);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(storedTables(), withNullKeys({window->marks().row(0).tabela}));
}

TEST_F(SelTabelasTest, MarkedTablesAreStoredInListOrder)
{
    addSentTables({QStringLiteral("venda"), QStringLiteral("caixa"), QStringLiteral("produto"),
                   QStringLiteral("cliente"), QStringLiteral("estoque")});
    auto window = showWindow();
    // Marked out of order: last but one first, then the first two.
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_F5);
    press(Qt::Key_Home, Qt::ControlModifier);
    press(Qt::Key_F5);
    press(Qt::Key_Down);
    press(Qt::Key_F5);
    const QStringList names = window->marks().names();
    // Storage follows the sorted list, not the order of marking: rows 0, 1 and 3.
    const QStringList expected{names.at(0), names.at(1), names.at(3)};
    ASSERT_TRUE(std::is_sorted(names.begin(), names.end()));

    press(Qt::Key_F3);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(storedTables(), withNullKeys(expected));
}

TEST_F(SelTabelasTest, EachConfirmationStoresItsTablesInOrderAndStartsAnew)
{
    EXPECT_TRUE(writeSelectedTables(local, {QStringLiteral("CAIXA"), QStringLiteral("PRODUTO")}));
    EXPECT_EQ(storedTables(), withNullKeys({QStringLiteral("CAIXA"), QStringLiteral("PRODUTO")}));
    // readTableList reads back the same names in the same order.
    EXPECT_EQ(readTableList(local.db), (QStringList{QStringLiteral("CAIXA"), QStringLiteral("PRODUTO")}));

    // Each confirmation starts from an empty table.
    EXPECT_FALSE(writeSelectedTables(local, {}));
    // An empty list returns false yet still leaves the table empty.
    EXPECT_TRUE(storedTables().isEmpty());
}

TEST_F(SelTabelasTest, HostileNamesAreStoredAsValues)
{
    db.execLocal(QStringLiteral("create table x (id int)"));
    // The names hold quotes, backslashes and SQL fragments, and each must be stored only as data.
    const QStringList hostile{QStringLiteral("a\"b'c\\d"), QStringLiteral("\"); drop table x; --"),
                              QStringLiteral("e\\\"); drop table x; --")};
    addSentTables(hostile);
    auto window = showWindow();
    ASSERT_EQ(window->marks().count(), hostile.size());
    for (int row = 0; row < window->marks().count(); ++row) {
        press(Qt::Key_F5);
        press(Qt::Key_Down);
    }
    press(Qt::Key_F3);

    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->result(), QDialog::Accepted);
    QStringList expected;
    for (const QString& name : hostile)
        expected << name.toUpper();
    std::sort(expected.begin(), expected.end());
    QStringList stored;
    // Both lists are sorted before comparing, because storedTables returns the server's order.
    for (const auto& [tabela, pkey] : storedTables())
        stored << tabela;
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, expected);

    Query tables(local.db);
    tables.setSql(QStringLiteral("select count(*) from information_schema.tables where table_schema = database()"
                                 " and table_name = 'x'"));
    tables.open();
    // Table x still exists, so none of the names was run as SQL.
    EXPECT_EQ(tables.text(0), QStringLiteral("1"));
}

TEST_F(SelTabelasTest, EscAltF4AndCloseDoNotCloseTheWindow)
{
    addSentTables({QStringLiteral("caixa")});
    auto window = showWindow();
    KeySpy spy(window->tableGrid());

    press(Qt::Key_Escape);
    press(Qt::Key_F4, Qt::AltModifier);
    // Esc, Alt+F4, close() and Esc sent to the window itself all leave it open, and the grid never
    // sees Alt+F4.
    EXPECT_FALSE(window->close());
    QTest::keyClick(window.get(), Qt::Key_Escape);

    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->result(), QDialog::Accepted);
    EXPECT_FALSE(spy.keys.contains(Qt::Key_F4));
    // F4 with another modifier is not the close key and reaches the grid.
    press(Qt::Key_F4, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(spy.keys.contains(Qt::Key_F4));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(SelTabelasTest, ServerErrorsGoToTheGeneralDisplayAndLeaveTheWindowOpen)
{
    // Without comunicacao the listing fails: there is one message naming the table, and nothing is
    // listed.
    db.execLocal(QStringLiteral("drop table comunicacao"));
    auto window = showWindow();
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_TRUE(messages.messages().first().text.contains(QStringLiteral("comunicacao")));
    EXPECT_EQ(window->marks().count(), 0);

    // Nothing listed can never be confirmed: Esc lets the technician out.
    press(Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);

    // Confirming on a lost connection: the error is shown, the grid repaints again.
    db.execLocal(QStringLiteral("create table comunicacao (tabela varchar(50), envia_matriz char(1),"
                                " recebe_matriz char(1), apagado char(1))"));
    addSentTables({QStringLiteral("caixa")});
    auto second = showWindow();
    press(Qt::Key_F5);
    // Closing the window's connection makes storing fail on F3.
    local.db.close();
    messages.clear();
    press(Qt::Key_F3);
    ASSERT_EQ(messages.messages().size(), 1);
    // The message is the server's error, not the no-selection one; the window stays open and the
    // mark is kept.
    EXPECT_NE(messages.messages().first().text, QStringLiteral("Nenhuma tabela selecionada."));
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->tableGrid()->updatesEnabled());
    EXPECT_EQ(marksOf(*second), QStringLiteral("S"));
}
