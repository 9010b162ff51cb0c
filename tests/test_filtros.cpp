/*
 * Drives FilterWindow through its widgets on a scratch database and checks what it writes into the
 * work tables tmp_tabelas and tmp_filtros, and what buildFilterWhere makes of them. The fixture
 * creates three tables, opens a local ServerSide connection on them and fills tmp_tabelas. Each
 * test calls open() before any helper that reads widgets, because those helpers look inside the
 * current window. The helpers act with clicks, keys and focus moves, since the tests show an edit
 * reaches tmp_filtros only when its editor is left, and only for a marked row. stored() and
 * chosenTables() read the work tables back.
 */
#include "Children.h"
#include "FilterEditor.h"
#include "FilterWhere.h"
#include "MessageRecorder.h"
#include "ResultSet.h"
#include "Sandbox.h"
#include "TypeAhead.h"
#include "ServerSide.h"
#include "FilterWindow.h"
#include "WorkTables.h"

#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A column name of 36 characters, given to beta in SetUp so the tests can check that a long field
// name is kept whole in the field list, in tmp_filtros and in the WHERE text.
const QString LongName = QStringLiteral("quantidade_minima_de_estoque_da_loja");

class FilterEditorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The tables are created through the scratch database itself, before the ServerSide
        // connection opens on it; beta gets the long column, and alfa's cadastro is the datetime
        // field the date tests use.
        db.execLocal(QStringLiteral(
            "create table alfa (id int primary key, nome varchar(40), cadastro datetime, lojas_leram varchar(10));\n"
            "create table beta (codigo int primary key, abc int, abd int, xyz varchar(10), %1 int);\n"
            "create table gama (id int primary key, descricao varchar(40))")
                         .arg(LongName));
        // side must be open before chooseTables runs its statements on it; tmp_tabelas is a
        // temporary table, so it exists only for this connection.
        side.db.open(sandbox::params(sandbox::localHost(), db.name()));
        // Upper-case names, which the tests then expect back from tables() and in the tabela
        // column of tmp_filtros.
        chooseTables({QStringLiteral("ALFA"), QStringLiteral("BETA"), QStringLiteral("GAMA")});
    }

    void chooseTables(const QStringList& tables)
    {
        // Dropping first makes each call replace the whole list, so a test may call it again, as
        // the pasted-values loop does once per case, with no rows from SetUp left over.
        side.exec(QStringLiteral("drop temporary table if exists tmp_tabelas"));
        side.exec(createTablesTableSql());
        // Each name goes through the connection's quoteText before it enters the statement.
        for (const QString& table : tables)
            side.exec(QStringLiteral("insert into tmp_tabelas(tabela) values(%1)").arg(side.db.quoteText(table)));
    }

    FilterWindow& open()
    {
        // Assigning a new window destroys any earlier one, so a second open() starts from a fresh
        // window that rereads tmp_tabelas.
        window = std::make_unique<FilterWindow>(side);
        window->show();
        window->activateWindow();
        // The focus-driven steps below need an active window; EXPECT rather than ASSERT lets the
        // test go on and report later failures too.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    // The window's widgets, found by their object names.
    template <class T>
    T* control(const char* name) const
    {
        // Every accessor below looks inside the current window, so none may be called before
        // open().
        return child<T>(window.get(), name);
    }
    QTableView* fieldGrid() const { return control<QTableView>("fieldGrid"); }
    QComboBox* connectiveCombo() const { return control<QComboBox>("connectiveCombo"); }
    QComboBox* comparisonCombo() const { return control<QComboBox>("comparisonCombo"); }
    QLineEdit* value1Edit() const { return control<QLineEdit>("value1Edit"); }
    QLineEdit* value2Edit() const { return control<QLineEdit>("value2Edit"); }
    QDateEdit* date1Edit() const { return control<QDateEdit>("date1Edit"); }
    QDateEdit* date2Edit() const { return control<QDateEdit>("date2Edit"); }
    QLineEdit* hour1Edit() const { return control<QLineEdit>("hour1Edit"); }
    QLineEdit* hour2Edit() const { return control<QLineEdit>("hour2Edit"); }
    QPushButton* okButton() const { return control<QPushButton>("okButton"); }

    // Goes to a table and a field of it the way the technician does: clicks.
    void clickTable(const QString& table)
    {
        // The row is the table's place in window->tables(), which the helpers take as the grid's
        // row order; indexOf gives -1 for an unknown name, and the assertion names it.
        const int row = static_cast<int>(window->tables().indexOf(table));
        // An ASSERT inside a void helper returns only from this helper, not from the test, so the
        // calling test goes on after a missing table.
        ASSERT_GE(row, 0) << table.toStdString();
        clickRow(window->tableGrid(), row);
    }

    void clickField(const QString& field)
    {
        // The row is found by name in window->fields(), the current table's list; with no match it
        // stays -1 and the assertion below reports the field.
        int row = -1;
        for (qsizetype i = 0; i < window->fields().size(); ++i)
            if (window->fields()[i].campo == field)
                row = static_cast<int>(i);
        ASSERT_GE(row, 0) << field.toStdString();
        clickRow(fieldGrid(), row);
    }

    static void clickRow(QTableView* grid, int row)
    {
        // visualRect is in viewport coordinates, so the click goes to the viewport at the centre
        // of the row's first cell.
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    void markField(const QString& field)
    {
        clickField(field);
        // F5 on the grid toggles the current row's mark (MarkedFieldsStoreEveryEditAtOnce presses
        // it again to unmark), so calling this on a marked field unmarks it.
        QTest::keyClick(fieldGrid(), Qt::Key_F5);
    }

    // Fills the shown field's filter as the technician does, leaving each editor.
    void fillFilter(const QString& conectivo, const QString& caption, const QString& value)
    {
        // Focus goes to the combo first, so that leaving it during the comparison step counts as
        // an edit of the connective and stores it.
        connectiveCombo()->setFocus();
        // findText gives -1 for an unknown text, and setCurrentIndex(-1) leaves the combo with no
        // item chosen.
        connectiveCombo()->setCurrentIndex(connectiveCombo()->findText(conectivo));
        pickComparison(caption);
        typeValue(value1Edit(), value);
    }

    // Picks a comparison as the technician does, then leaves the box.
    void pickComparison(const QString& caption)
    {
        comparisonCombo()->setFocus();
        comparisonCombo()->setCurrentIndex(comparisonCombo()->findText(caption));
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
        // signal is emitted by hand to reach the window's handler.
        emit comparisonCombo()->activated(comparisonCombo()->currentIndex());
        // Focus passes through the connective combo to the grid, so the comparison box is surely
        // left; NullComparisonsStoreZeroAtOnce shows the caption is stored only then.
        connectiveCombo()->setFocus();
        fieldGrid()->setFocus();
    }

    void typeValue(QLineEdit* editor, const QString& text)
    {
        editor->setFocus();
        // selectAll makes the typed text replace the old value rather than go in at the cursor.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        // Moving focus to the grid makes the editor lose focus, which is when its value is stored.
        fieldGrid()->setFocus();
    }

    // One tmp_filtros row as text, read by column name; marcado holds "S" or "N" in the tests
    // below.
    struct StoredFilter {
        QString marcado, conectivo, comparativo, valor1, valor2, tipo;
    };
    StoredFilter stored(const QString& table, const QString& field)
    {
        // Table and field go through quoteText, so names such as LongName enter the query as
        // literals.
        auto q = side.open(QStringLiteral("select * from tmp_filtros where tabela = %1 and campo = %2")
                                  .arg(side.db.quoteText(table), side.db.quoteText(field)));
        // Each table and field pair must have exactly one row; on failure the test goes on and the
        // columns are read anyway.
        EXPECT_EQ(q->rowCount(), 1) << field.toStdString();
        return {q->text("marcado"), q->text("conectivo"), q->text("comparativo"),
                q->text("valor1"),  q->text("valor2"),    q->text("tipo")};
    }

    QStringList chosenTables()
    {
        auto q = side.open(QStringLiteral("select tabela from tmp_tabelas"));
        QStringList tables;
        // first() then next() until atEnd() walks every row of the result set.
        for (q->first(); !q->atEnd(); q->next())
            tables << q->text(0);
        return tables;
    }

    QStringList fieldNames() const
    {
        QStringList names;
        // Names in the window's own order, so comparing them also checks the sorting.
        for (const FilterRow& field : window->fields())
            names << field.campo;
        return names;
    }

    // Each test builds its own fixture, so each gets a fresh scratch database named "fed" and a
    // fresh connection.
    sandbox::ScratchDatabase db{QStringLiteral("fed")};
    ServerSide side{Side::Local};
    // Collects the texts of the messages the window shows, which tests compare with the message
    // constants.
    MessageRecorder messages;
    // Null until open() and destroyed with the fixture.
    std::unique_ptr<FilterWindow> window;
};

}  // namespace

TEST_F(FilterEditorTest, OpeningListsTablesReversedAndFieldsAscending)
{
    // FALTANDO is chosen though no such table was created, to show how the window treats a table
    // missing on the server.
    chooseTables({QStringLiteral("ALFA"), QStringLiteral("FALTANDO"), QStringLiteral("BETA")});
    open();
    // The list comes out in reverse of the insertion order into tmp_tabelas and still holds the
    // missing table; the first listed, BETA, is current.
    EXPECT_EQ(window->tables(), (QStringList{QStringLiteral("BETA"), QStringLiteral("FALTANDO"), QStringLiteral("ALFA")}));
    EXPECT_EQ(window->currentTable(), QStringLiteral("BETA"));
    // Field names sort ascending: LongName, starting with "q", falls between "codigo" and "xyz".
    EXPECT_EQ(fieldNames(), (QStringList{QStringLiteral("abc"), QStringLiteral("abd"), QStringLiteral("codigo"),
                                         LongName, QStringLiteral("xyz")}));
    // The table missing on the server is skipped; the others have a row per column, unmarked.
    auto rows = side.open(QStringLiteral("select tabela, count(*), max(marcado) from tmp_filtros group by tabela order by tabela"));
    ASSERT_EQ(rows->rowCount(), 2);
    // Each row joins table, column count and max(marcado): ALFA has 4 columns and BETA 5, and a
    // max of "N" means no row is marked.
    EXPECT_EQ(rows->text(0, 0) + rows->text(0, 1) + rows->text(0, 2), QStringLiteral("ALFA4N"));
    EXPECT_EQ(rows->text(1, 0) + rows->text(1, 1) + rows->text(1, 2), QStringLiteral("BETA5N"));
    // tipo keeps the column's server type; a datetime field is the one that gets the date editors.
    EXPECT_EQ(stored(QStringLiteral("ALFA"), QStringLiteral("cadastro")).tipo, QStringLiteral("datetime"));
    // With no filter loaded, the first date editor shows today's date.
    EXPECT_EQ(date1Edit()->date(), QDate::currentDate());
    clickTable(QStringLiteral("ALFA"));
    EXPECT_EQ(fieldNames(), (QStringList{QStringLiteral("cadastro"), QStringLiteral("id"), QStringLiteral("lojas_leram"),
                                         QStringLiteral("nome")}));
}

TEST_F(FilterEditorTest, MarkedFieldsStoreEveryEditAtOnce)
{
    open();
    clickTable(QStringLiteral("BETA"));
    // Marking alone stores marcado "S" at once, before any value is given.
    markField(LongName);
    EXPECT_EQ(stored(QStringLiteral("BETA"), LongName).marcado, QStringLiteral("S"));
    clickField(LongName);
    // An int field gets the plain text editor, and the date editors stay hidden.
    EXPECT_TRUE(value1Edit()->isVisible());
    EXPECT_FALSE(date1Edit()->isVisible());
    // The connective is set while its combo has focus; the comparison step that follows moves
    // focus away and so stores it.
    connectiveCombo()->setFocus();
    connectiveCombo()->setCurrentIndex(connectiveCombo()->findText(QStringLiteral("OR")));
    pickComparison(QStringLiteral("Maior (>)"));
    typeValue(value1Edit(), QStringLiteral("100"));
    const StoredFilter filter = stored(QStringLiteral("BETA"), LongName);
    EXPECT_EQ(filter.conectivo, QStringLiteral("OR"));
    EXPECT_EQ(filter.comparativo, QStringLiteral("Maior (>)"));
    EXPECT_EQ(filter.valor1, QStringLiteral("100"));
    // The whole name is kept: the filter reaches the WHERE text.
    EXPECT_EQ(buildFilterWhere(side, QStringLiteral("BETA")), QStringLiteral("`%1`  > \"100\"").arg(LongName));

    // Unmarking keeps the values; edits of an unmarked row are not stored.
    QTest::keyClick(fieldGrid(), Qt::Key_F5);
    // F5 has just unmarked the row; typing "999" and leaving the editor then leaves marcado at "N"
    // and valor1 at "100".
    typeValue(value1Edit(), QStringLiteral("999"));
    EXPECT_EQ(stored(QStringLiteral("BETA"), LongName).marcado, QStringLiteral("N"));
    EXPECT_EQ(stored(QStringLiteral("BETA"), LongName).valor1, QStringLiteral("100"));
}

TEST_F(FilterEditorTest, NullComparisonsStoreZeroAtOnce)
{
    open();
    clickTable(QStringLiteral("BETA"));
    markField(QStringLiteral("xyz"));
    clickField(QStringLiteral("xyz"));
    // The comparison box never had focus here, so only the activated handler has run at this
    // point.
    comparisonCombo()->setCurrentIndex(comparisonCombo()->findText(IsNullCaption));
    emit comparisonCombo()->activated(comparisonCombo()->currentIndex());
    // The handler stores valor1 "0" at once, while comparativo is still empty.
    EXPECT_EQ(stored(QStringLiteral("BETA"), QStringLiteral("xyz")).valor1, QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("BETA"), QStringLiteral("xyz")).comparativo, QString());
    // The box must gain focus and then lose it for the caption to be stored; the first move to the
    // grid makes sure the box does not already hold focus.
    fieldGrid()->setFocus();
    comparisonCombo()->setFocus();
    fieldGrid()->setFocus();
    EXPECT_EQ(stored(QStringLiteral("BETA"), QStringLiteral("xyz")).comparativo, IsNullCaption);
}

TEST_F(FilterEditorTest, DateFieldsStoreDateAndTime)
{
    open();
    clickTable(QStringLiteral("ALFA"));
    markField(QStringLiteral("cadastro"));
    clickField(QStringLiteral("cadastro"));
    // BetweenCaption takes two bounds, so both date and both hour editors show and the plain text
    // editors hide.
    pickComparison(BetweenCaption);
    EXPECT_TRUE(date1Edit()->isVisible());
    EXPECT_TRUE(hour2Edit()->isVisible());
    EXPECT_FALSE(value1Edit()->isVisible());
    EXPECT_FALSE(value2Edit()->isVisible());
    // Each date editor gets focus before its change, so leaving it stores the date.
    date1Edit()->setFocus();
    date1Edit()->setDate(QDate(2012, 7, 19));
    date2Edit()->setFocus();
    date2Edit()->setDate(QDate(2012, 7, 31));
    fieldGrid()->setFocus();
    StoredFilter filter = stored(QStringLiteral("ALFA"), QStringLiteral("cadastro"));
    // Values are stored as year/month/day plus a time; with no hours typed, the lower bound takes
    // 00:00:00 and the upper 23:59:59.
    EXPECT_EQ(filter.valor1, QStringLiteral("2012/07/19 00:00:00"));
    EXPECT_EQ(filter.valor2, QStringLiteral("2012/07/31 23:59:59"));

    // A half-typed time keeps its blanks as zeros.
    hour1Edit()->setFocus();
    // Cleared from position 0, the hour field takes "134" as hours 13 and the first minute digit
    // 4; the blanks left become zeros, giving 13:40:00.
    hour1Edit()->setCursorPosition(0);
    hour1Edit()->clear();
    QTest::keyClicks(hour1Edit(), QStringLiteral("134"));
    fieldGrid()->setFocus();
    EXPECT_EQ(stored(QStringLiteral("ALFA"), QStringLiteral("cadastro")).valor1, QStringLiteral("2012/07/19 13:40:00"));

    // Showing the row again reads the stored values back into the editors.
    date1Edit()->setDate(QDate(2000, 1, 1));
    // The date set just above was never given focus and so was not stored; moving to id and back
    // to cadastro reloads the editors from tmp_filtros, bringing the stored date back.
    clickField(QStringLiteral("id"));
    clickField(QStringLiteral("cadastro"));
    EXPECT_EQ(date1Edit()->date(), QDate(2012, 7, 19));
    EXPECT_EQ(hour2Edit()->text(), QStringLiteral("23:59:59"));
}

TEST_F(FilterEditorTest, LegendSwatchHasTheColourOfMarkedFields)
{
    open();
    clickTable(QStringLiteral("BETA"));
    markField(QStringLiteral("abd"));
    // The cursor leaves the marked row, so that row is painted as marked and not as the cursor.
    clickField(QStringLiteral("xyz"));
    // Sampling colours means nothing unless abd is really marked, so this is an ASSERT.
    ASSERT_EQ(stored(QStringLiteral("BETA"), QStringLiteral("abd")).marcado, QStringLiteral("S"));

    auto* swatch = window->findChild<QFrame*>(QStringLiteral("markedSwatch"));
    ASSERT_NE(swatch, nullptr);
    EXPECT_TRUE(swatch->isVisible());
    // The swatch is the legend of the "Marcado" caption on its right, in the same line.
    QLabel* caption = nullptr;
    QStringList footerTexts;
    // Every label in the window is walked: the one reading "Marcado" is kept, and the texts of
    // labels sharing the swatch's parent are gathered as the footer.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("Marcado"))
            caption = label;
        if (label->parentWidget() == swatch->parentWidget())
            footerTexts << label->text();
    }
    ASSERT_NE(caption, nullptr);
    // The keys' legends, written from the window's key map.
    EXPECT_TRUE(footerTexts.contains(QStringLiteral("F4 - Alterna Foco"))) << footerTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(footerTexts.contains(QStringLiteral("F5 - Marca / Desmarca Campo")))
        << footerTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(caption->parentWidget(), swatch->parentWidget());
    // The caption starts right of the swatch; the two checks after this one together mean their
    // vertical extents overlap, putting them on one line.
    EXPECT_GT(caption->x(), swatch->geometry().right());
    EXPECT_LT(caption->geometry().top(), swatch->geometry().bottom());
    EXPECT_GT(caption->geometry().bottom(), swatch->geometry().top());

    // The swatch's colour is read from the centre pixel of its grabbed image.
    const QImage legend = swatch->grab().toImage();
    const QColor legendColour = legend.pixelColor(legend.rect().center());

    QTableView* grid = fieldGrid();
    // The viewport is grabbed once, after the cursor left abd, and every row is sampled from that
    // one image.
    const QImage rows = grid->viewport()->grab().toImage();
    // Finds a field's row by name as clickField does, then samples a pixel inside its first cell.
    auto rowColour = [&](const QString& field) {
        int row = -1;
        for (qsizetype i = 0; i < window->fields().size(); ++i)
            if (window->fields()[i].campo == field)
                row = static_cast<int>(i);
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        // Right of the name, clear of the text.
        return rows.pixelColor(cell.right() - 2, cell.top() + 1);
    };
    EXPECT_EQ(legendColour, rowColour(QStringLiteral("abd")));
    // Both unmarked neighbours look otherwise.
    EXPECT_NE(legendColour, rowColour(QStringLiteral("abc")));
    EXPECT_NE(legendColour, rowColour(QStringLiteral("codigo")));
}

TEST_F(FilterEditorTest, OkNarrowsTheChosenTables)
{
    open();
    // BETA's first marked row (abc) has no value: BETA leaves, though a later row is complete.
    clickTable(QStringLiteral("BETA"));
    // Both abc and abd are marked, but only abd gets a value, so abc stays blank.
    markField(QStringLiteral("abc"));
    markField(QStringLiteral("abd"));
    clickField(QStringLiteral("abd"));
    fillFilter(QStringLiteral("AND"), QStringLiteral("Igual (=)"), QStringLiteral("5"));
    clickTable(QStringLiteral("ALFA"));
    markField(QStringLiteral("id"));
    clickField(QStringLiteral("id"));
    // ALFA's id gets a complete filter: AND, greater than, 0.
    fillFilter(QStringLiteral("AND"), QStringLiteral("Maior (>)"), QStringLiteral("0"));

    clickTable(QStringLiteral("GAMA"));
    // F3 checks the current table: GAMA has no marked field, so the window shows
    // NoMarkedFieldMessage and stays open.
    QTest::keyClick(window->tableGrid(), Qt::Key_F3);
    EXPECT_EQ(messages.texts(), QStringList{NoMarkedFieldMessage});
    EXPECT_EQ(window->outcome(), FilterWindow::Outcome::Open);

    clickTable(QStringLiteral("BETA"));
    // With BETA current, the blank abc gives BlankFieldsMessage, and tmp_tabelas still holds all
    // three tables.
    QTest::keyClick(window->tableGrid(), Qt::Key_F3);
    EXPECT_EQ(messages.texts().last(), BlankFieldsMessage);
    EXPECT_EQ(chosenTables().size(), 3);

    clickTable(QStringLiteral("ALFA"));
    // With ALFA current, F3 closes with Ok and narrows tmp_tabelas to ALFA alone: GAMA goes for
    // having nothing marked, BETA for its blank first marked row.
    QTest::keyClick(window->tableGrid(), Qt::Key_F3);
    EXPECT_EQ(window->outcome(), FilterWindow::Outcome::Ok);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(chosenTables(), QStringList{QStringLiteral("ALFA")});
    // Only the two earlier messages exist; the successful Ok added none.
    EXPECT_EQ(messages.texts().size(), 2);
}

TEST_F(FilterEditorTest, TypingTheLetterOBlocksAMouseConfirmButNotF3)
{
    open();
    clickTable(QStringLiteral("GAMA"));
    markField(QStringLiteral("descricao"));
    clickField(QStringLiteral("descricao"));
    // "bar" is stored first, so the later "foo" replaces a stored value.
    fillFilter(QStringLiteral("OR"), QStringLiteral("Que Contenha"), QStringLiteral("bar"));
    value1Edit()->setFocus();
    value1Edit()->clear();
    QTest::keyClicks(value1Edit(), QStringLiteral("foo"));
    // Typing "foo", which holds the letter o, sets blockOk.
    EXPECT_TRUE(window->blockOk());
    // A mouse click on Ok then leaves the window open.
    QTest::mouseClick(okButton(), Qt::LeftButton);
    EXPECT_EQ(window->outcome(), FilterWindow::Outcome::Open);
    // The editor left by the click stored its value all the same.
    EXPECT_EQ(stored(QStringLiteral("GAMA"), QStringLiteral("descricao")).valor1, QStringLiteral("foo"));

    value1Edit()->setFocus();
    // Alt+O in the editor does not close it either.
    QTest::keyClick(value1Edit(), Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(window->outcome(), FilterWindow::Outcome::Open);

    // F3 closes with Ok although blockOk was set, and no message is shown.
    QTest::keyClick(value1Edit(), Qt::Key_F3);
    EXPECT_EQ(window->outcome(), FilterWindow::Outcome::Ok);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(FilterEditorTest, OnlyOkAndCancelClose)
{
    open();
    // Escape and Return on the grid and a direct close() are each tried; none hides the window.
    QTest::keyClick(window->tableGrid(), Qt::Key_Escape);
    QTest::keyClick(window->tableGrid(), Qt::Key_Return);
    window->close();
    EXPECT_TRUE(window->isVisible());
    // The cancel button ends it, with outcome Cancelled.
    window->cancelButton()->click();
    EXPECT_EQ(window->outcome(), FilterWindow::Outcome::Cancelled);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(FilterEditorTest, TypeAheadInTheFieldListWithBackspace)
{
    open();
    clickTable(QStringLiteral("BETA"));
    fieldGrid()->setFocus();
    // "ab" first matches abc, row 0 in ascending order.
    QTest::keyClicks(fieldGrid(), QStringLiteral("ab"));
    EXPECT_EQ(window->currentFieldRow(), 0);
    // Adding "d" makes "abd", which moves the cursor to abd.
    QTest::keyClick(fieldGrid(), Qt::Key_D);
    EXPECT_EQ(window->fields()[window->currentFieldRow()].campo, QStringLiteral("abd"));
    // Three backspaces remove the three typed letters, leaving the search text empty.
    QTest::keyClick(fieldGrid(), Qt::Key_Backspace);
    QTest::keyClick(fieldGrid(), Qt::Key_Backspace);
    QTest::keyClick(fieldGrid(), Qt::Key_Backspace);
    EXPECT_EQ(window->typeAhead().text(), QString());
    QTest::keyClicks(fieldGrid(), QStringLiteral("x"));
    EXPECT_EQ(window->fields()[window->currentFieldRow()].campo, QStringLiteral("xyz"));
    // Digits neither search nor move.
    QTest::keyClicks(fieldGrid(), QStringLiteral("9"));
    // The "9" was not added, so the text is still "x".
    EXPECT_EQ(window->typeAhead().text(), QStringLiteral("x"));
    // The pause ends the search: the next letter starts anew.
    EXPECT_TRUE(window->typeAhead().timer().isActive());
    // Each key restarts the timer with the interval TypeAheadSearch::IntervalMs.
    EXPECT_EQ(window->typeAhead().timer().interval(), TypeAheadSearch::IntervalMs);
    // Restarting it at 1 ms lets it expire at once instead of after the real pause.
    window->typeAhead().timer().start(1);
    // A loaded machine may take a while to let the timer fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->typeAhead().text().isEmpty(); }, 2000));
    // The real interval is restored, so the next key restarts the timer with it.
    window->typeAhead().timer().setInterval(TypeAheadSearch::IntervalMs);
    // "c" starts a new search: the text is "c" alone and the cursor moves to codigo.
    QTest::keyClicks(fieldGrid(), QStringLiteral("c"));
    EXPECT_EQ(window->typeAhead().text(), QStringLiteral("c"));
    EXPECT_EQ(window->fields()[window->currentFieldRow()].campo, QStringLiteral("codigo"));
}

TEST_F(FilterEditorTest, HostileValuesAreStoredAsTyped)
{
    open();
    clickTable(QStringLiteral("GAMA"));
    markField(QStringLiteral("descricao"));
    clickField(QStringLiteral("descricao"));
    pickComparison(QStringLiteral("Igual (=)"));
    // Double and single quotes, a backslash, a percent sign, a parenthesis, a semicolon and a
    // comment marker, each of which has meaning in SQL text.
    const QString hostile = QStringLiteral("a\"b\\c'd%\"); drop table gama; --");
    typeValue(value1Edit(), hostile);
    // valor1 comes back exactly as typed.
    EXPECT_EQ(stored(QStringLiteral("GAMA"), QStringLiteral("descricao")).valor1, hostile);
    // Longer than a value column once was: kept whole.
    typeValue(value1Edit(), QString(80, QLatin1Char('x')));
    EXPECT_EQ(stored(QStringLiteral("GAMA"), QStringLiteral("descricao")).valor1, QString(80, QLatin1Char('x')));
    // gama still exists afterwards, so none of the typed text was run as a statement.
    auto tables = side.open(QStringLiteral("show tables like 'gama'"));
    EXPECT_EQ(tables->rowCount(), 1);
}

TEST_F(FilterEditorTest, AnotherTableShowsItsOwnCurrentFieldAtOnce)
{
    open();
    clickTable(QStringLiteral("BETA"));
    markField(QStringLiteral("abc"));
    clickField(QStringLiteral("abc"));
    // BETA's abc gets OR, less than, 7, each stored as its editor is left.
    fillFilter(QStringLiteral("OR"), QStringLiteral("Menor (<)"), QStringLiteral("7"));

    // ALFA's first field, a date never filtered: BETA's connective, comparison and value are gone.
    clickTable(QStringLiteral("ALFA"));
    // Changing table puts the cursor on the new table's first row.
    ASSERT_EQ(window->currentFieldRow(), 0);
    const QString firstField = window->fields().front().campo;
    EXPECT_EQ(firstField, QStringLiteral("cadastro"));
    // The connective shows AND, not BETA's OR, and the comparison shows whatever tmp_filtros holds
    // for cadastro.
    EXPECT_EQ(connectiveCombo()->currentText(), QStringLiteral("AND"));
    EXPECT_EQ(comparisonCombo()->currentText(), stored(QStringLiteral("ALFA"), firstField).comparativo);
    EXPECT_TRUE(date1Edit()->isVisible());
    EXPECT_FALSE(value1Edit()->isVisible());
    // The value editor is emptied rather than left holding BETA's 7.
    EXPECT_EQ(value1Edit()->text(), QString());

    // Back on BETA, its first field's stored filter shows without a click on the field.
    clickTable(QStringLiteral("BETA"));
    // Back on BETA, row 0 is abc, so its stored OR, less than and 7 show without a click on the
    // field.
    EXPECT_EQ(connectiveCombo()->currentText(), QStringLiteral("OR"));
    EXPECT_EQ(comparisonCombo()->currentText(), QStringLiteral("Menor (<)"));
    EXPECT_TRUE(value1Edit()->isVisible());
    EXPECT_EQ(value1Edit()->text(), QStringLiteral("7"));
    EXPECT_EQ(stored(QStringLiteral("BETA"), QStringLiteral("abc")).valor1, QStringLiteral("7"));
}

// A pasted value reaches "tmp_filtros" and the snapshot's condition whole, however long and
// whatever its characters: the server then picks exactly the rows that hold it.
TEST_F(FilterEditorTest, PastedValuesOfAnyLengthAreKeptWhole)
{
    // A TEXT column's longest value, and one that differs from it only in its last character.
    const QString longest(65535, QLatin1Char('a'));
    // Same length as longest, differing only in its last character, so an equality or prefix match
    // on a shortened value would pick both rows.
    const QString nearly = QString(65534, QLatin1Char('a')) + QLatin1Char('b');
    // More than 50 characters, some of them beyond Latin-1.
    const QString accented = QStringLiteral("Ação ") + QString(60, QChar(0x00E7)) + QStringLiteral(" \U0001F69A fim");
    // notas is a TEXT column; nome is a 300-character utf8mb4 column, so characters outside the
    // Basic Multilingual Plane can be stored in it.
    db.execLocal(QStringLiteral("create table delta (id int primary key, notas text, "
                                "nome varchar(300) character set utf8mb4)"));
    // Row 1 holds longest and accented, row 2 holds nearly and accented plus "x", and row 3 holds
    // short values that no case picks.
    side.exec(QStringLiteral("insert into delta values (1, %1, %2), (2, %3, %4), (3, 'a', 'b')")
                  .arg(side.db.quoteText(longest), side.db.quoteText(accented), side.db.quoteText(nearly),
                       side.db.quoteText(accented + QLatin1Char('x'))));

    // Each case gives a field, a comparison, the pasted value and the ids its WHERE text must
    // pick; for "Entre os valores x,y" the value is two bounds joined by a comma, accented and
    // accented plus "x", which bracket nome of rows 1 and 2.
    const struct {
        QString field;
        QString comparison;
        QString value;
        QList<int> ids;  // the rows the condition picks
    } cases[] = {
        {QStringLiteral("notas"), QStringLiteral("Igual (=)"), longest, {1}},
        {QStringLiteral("notas"), QStringLiteral("Iniciando Com"), nearly, {2}},
        {QStringLiteral("nome"), QStringLiteral("Igual (=)"), accented, {1}},
        {QStringLiteral("nome"), QStringLiteral("Entre os valores x,y"), accented + QLatin1Char(',') + accented + QLatin1Char('x'),
         {1, 2}},
    };
    // Each pass rebuilds tmp_tabelas with DELTA alone and opens a fresh window, so no earlier
    // case's filter remains, and DELTA is current without a click.
    for (const auto& c : cases) {
        SCOPED_TRACE((c.field + QLatin1Char(' ') + c.comparison).toStdString());
        chooseTables({QStringLiteral("DELTA")});
        open();
        markField(c.field);
        clickField(c.field);
        connectiveCombo()->setFocus();
        connectiveCombo()->setCurrentIndex(connectiveCombo()->findText(QStringLiteral("AND")));
        pickComparison(c.comparison);
        // The value arrives through the clipboard and Ctrl+V, as a paste, instead of key by key.
        QGuiApplication::clipboard()->setText(c.value);
        value1Edit()->setFocus();
        value1Edit()->selectAll();
        QTest::keyClick(value1Edit(), Qt::Key_V, Qt::ControlModifier);
        // Leaving the editor stores the pasted value.
        fieldGrid()->setFocus();

        // Compared whole, but only sizes are printed: the values run to 65,535 characters.
        EXPECT_TRUE(value1Edit()->text() == c.value) << value1Edit()->text().size() << " characters";
        const QString storedValue = stored(QStringLiteral("DELTA"), c.field).valor1;
        EXPECT_TRUE(storedValue == c.value) << storedValue.size() << " characters stored";
        // The WHERE text from buildFilterWhere is run on the server against delta, so the check
        // covers the SQL it builds as well as the stored value.
        const ResultSet picked = side.db.query(QStringLiteral("select id from delta where %1 order by id")
                                                   .arg(buildFilterWhere(side, QStringLiteral("DELTA"))));
        QList<int> ids;
        for (int row = 0; row < picked.rowCount(); ++row)
            ids << picked.text(row, QStringLiteral("id")).toInt();
        EXPECT_EQ(ids, c.ids);
    }
}
