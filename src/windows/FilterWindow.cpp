/*
 * Lets the user mark fields of the local server's filter tables and give each marked field a
 * connective, a comparison and one or two values. On the first show the table list is loaded and
 * filter rows are created for it. Moving in the table grid reloads that table's fields into
 * fields_, and the editors show the current field. An editor's value is written into the current
 * field and saved when the editor loses focus, but only for a marked field. OK checks the whole
 * set through confirmFilters, only OK and Cancel close the window, and a key preview handles F3,
 * F4, F5 and type-ahead before the controls.
 */
#include "FilterWindow.h"

#include "FilterWhere.h"
#include "KeyPreview.h"
#include "MarkedRowPainter.h"
#include "NameListModel.h"
#include "Messages.h"
#include "ServerSide.h"
#include "TypeAhead.h"
#include "Utils.h"
#include "WindowPlacement.h"

#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <utility>

namespace {

bool isSearchCharacter(const QString& text)
{
    // Only a single ASCII letter or underscore starts a search. For example, "a" and "_" qualify,
    // while "ç", "1" and longer texts do not.
    if (text.size() != 1)
        return false;
    const QChar c = text.front();
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           c == QLatin1Char('_');
}

}  // namespace

// --- FilterWindow -----------------------------------------------------------------------------------

FilterWindow::FilterWindow(ServerSide& side, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      local_(side),
      tableListModel(new NameListModel(QStringLiteral("Tabelas"), this)),
      fieldListModel(new NameListModel(QStringLiteral("Campos"), this)),
      typeAheadSearch(new TypeAheadSearch(this))
{
    setObjectName(QStringLiteral("filterWindow"));
    setWindowTitle(QStringLiteral("Filtros"));
    setFixedSize(605, 248);
    centerOnScreen(*this);

    // The footer's two legends name F4 and F5 from the map.
    keys_.add({Qt::Key_F3, false, [this] { runCommand([this] { okClicked(); }); }})
        .add({Qt::Key_F4, false, [this] { (tableGrid_->hasFocus() ? fieldGrid : tableGrid_)->setFocus(); }, 0, "F4",
              "Alterna Foco"})
        .add({Qt::Key_F5, false,
              [this] {
                  if (fieldGrid->hasFocus())
                      runCommand([this] { toggleField(); });
              },
              1, "F5", "Marca / Desmarca Campo"});
    // The grids, editors and footer must exist before the connections and tab order below refer to
    // them.
    buildGrids();
    buildEditors();
    buildFooter();

    connect(tableGrid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // Row changes reload fields only once loadTables has attached the grid, so its own first
        // selection does nothing. fieldsFresh_ marks that this change has already reloaded.
        if (scrollAttached_) {
            runCommand([this] { tableChanged(); });
            fieldsFresh_ = true;
        }
    });
    // A click on another table has just reloaded its fields through the row change.
    connect(tableGrid_, &QTableView::clicked, this, [this] {
        // exchange reads and clears the flag in one step. A click that follows a row change skips
        // a second reload, while a click on the already current table reloads it.
        if (!std::exchange(fieldsFresh_, false))
            runCommand([this] { tableChanged(); });
    });
    connect(fieldGrid, &QTableView::clicked, this, [this] { runCommand([this] { fieldClicked(); }); });
    connect(comparisonCombo, &QComboBox::activated, this, [this] { runCommand([this] { comparisonActivated(); }); });
    connect(okButton, &QPushButton::clicked, this, [this] { runCommand([this] { okClicked(); }); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancelClicked(); });

    // Tab goes from the grids to the two combos, then the first value editors, the second ones and
    // the buttons.
    QWidget* const tabOrder[] = {tableGrid_, fieldGrid, connectiveCombo, comparisonCombo, value1Edit, date1Edit, hour1Edit,
                                 value2Edit, date2Edit, hour2Edit, okButton, cancelButton_};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // The window sees every key, and its editors' focus changes, before its controls.
    new KeyPreview(this, [this](QWidget* target, QEvent* event) { return previewEvent(target, event); });
}

FilterWindow::~FilterWindow() = default;

// --- opening ---------------------------------------------------------------------------------------

void FilterWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Tables load on the first show only; later shows keep the loaded lists and any edits.
    if (!shown_) {
        shown_ = true;
        runCommand([this] { loadTables(); });
    }
}

void FilterWindow::loadTables()
{
    // Names are set before filter rows are created for them. The first table is made current
    // before scrollAttached_ is set, so that selection does not run tableChanged, and fields are
    // then loaded once, directly.
    tableListModel->setNames(loadFilterTables(local_));
    createFilterRows(local_, tableListModel->names());
    if (!tableListModel->names().isEmpty())
        tableGrid_->setCurrentIndex(tableListModel->index(0, 0));
    scrollAttached_ = true;
    clearFields();
    showFieldList(currentTable());
    // Both dates start at today, so a date value with nothing stored begins there.
    date1Edit->setDate(QDate::currentDate());
    date2Edit->setDate(QDate::currentDate());
    tableGrid_->setFocus();
}

QString FilterWindow::currentTable() const
{
    const int row = tableGrid_->currentIndex().row();
    // An empty name when there is no current row or the row is past the list.
    return row >= 0 && row < tableListModel->names().size() ? tableListModel->names().at(row) : QString();
}

int FilterWindow::currentFieldRow() const { return fieldGrid->currentIndex().row(); }

FilterRow* FilterWindow::currentField()
{
    const int row = currentFieldRow();
    // Null when the field grid has no current row or fields_ is shorter than the grid's list.
    return row >= 0 && row < fields_.size() ? &fields_[row] : nullptr;
}

void FilterWindow::tableChanged()
{
    // The previous table's fields are cleared before the new ones load.
    clearFields();
    showFieldList(currentTable());
    // The editors show the table's current field, as a click on it would, never the last table's.
    if (currentField())
        fieldClicked();
    else
        clearEditors();
}

void FilterWindow::clearEditors()
{
    // Index -1 leaves both combos with nothing chosen.
    for (QComboBox* box : {connectiveCombo, comparisonCombo})
        box->setCurrentIndex(-1);
    value1Edit->clear();
    value2Edit->clear();
    // Hides both value rows: the first call hides the first row's editors, the second call the
    // other row's.
    showValueEditors(false, false, false);
    showValueEditors(true, false, false);
}

void FilterWindow::clearFields()
{
    fields_.clear();
    fieldListModel->setNames({});
}

void FilterWindow::showFieldList(const QString& tabela)
{
    // fields_ and the grid's names stay parallel by row, which lets currentField index fields_ by
    // the grid's row.
    fields_ = loadFieldList(local_, tabela);
    QStringList names;
    for (const FilterRow& field : fields_)
        names << field.campo;
    fieldListModel->setNames(names);
    if (!names.isEmpty())
        fieldGrid->setCurrentIndex(fieldListModel->index(0, 0));
}

// --- showing a field ---------------------------------------------------------------------------------

void FilterWindow::selectItem(QComboBox* box, const QString& text) { box->setCurrentIndex(box->findText(text, Qt::MatchExactly)); }

void FilterWindow::showField()
{
    const FilterRow* field = currentField();
    if (!field)
        return;
    // A text that is not found gives index -1, leaving that combo blank.
    selectItem(connectiveCombo, field->conectivo);
    selectItem(comparisonCombo, field->comparativo);
    if (field->isDateField()) {
        const std::pair<const QString&, std::pair<QDateEdit*, QLineEdit*>> values[] = {
            {field->valor1, {date1Edit, hour1Edit}}, {field->valor2, {date2Edit, hour2Edit}}};
        for (const auto& [value, editors] : values) {
            // An empty stored value leaves its date and hour editors as they were, for example on
            // today's date from loadTables.
            if (value.isEmpty())
                continue;
            const StoredDate stored = parseStoredDate(value);
            editors.first->setDate(stored.date);
            editors.second->setText(stored.time);
        }
    } else {
        value1Edit->setText(field->valor1);
        value2Edit->setText(field->valor2);
    }
}

void FilterWindow::fieldClicked()
{
    const FilterRow* field = currentField();
    if (!field)
        return;
    // A marked field shows its stored filter. An unmarked one gets a blank first value, AND and
    // its comparison, with the date, hour and second-value editors hidden until
    // comparisonActivated shows what the comparison needs.
    if (field->marcado) {
        showField();
    } else {
        for (QWidget* editor : std::initializer_list<QWidget*>{value2Label, value2Edit, date2Edit, hour2Label, hour2Edit, date1Edit, hour1Label,
                                                                hour1Edit})
            editor->hide();
        value1Edit->clear();
        selectItem(connectiveCombo, QStringLiteral("AND"));
        selectItem(comparisonCombo, field->comparativo);
    }
    comparisonActivated();
}

void FilterWindow::showValueEditors(bool second, bool visible, bool dateField)
{
    (second ? value2Label : value1Label)->setVisible(visible);
    (second ? value2Edit : value1Edit)->setVisible(visible && !dateField);
    QWidget* const firstEditors[] = {date1Edit, hour1Label, hour1Edit};
    QWidget* const secondEditors[] = {date2Edit, hour2Label, hour2Edit};
    for (QWidget* editor : second ? secondEditors : firstEditors)
        editor->setVisible(visible && dateField);
}

void FilterWindow::comparisonActivated()
{
    const FilterRow* field = currentField();
    const bool dateField = field && field->isDateField();
    showValueEditors(false, true, dateField);
    // The second value appears only for the between comparison.
    showValueEditors(true, comparisonCombo->currentText() == BetweenCaption, dateField);
    const QString comparison = comparisonCombo->currentText();
    // Null tests take no value, so the first value becomes "0" and goes through value1Edited,
    // which saves it only for a marked field.
    if (comparison == IsNullCaption || comparison == IsNotNullCaption) {
        value1Edit->setText(QStringLiteral("0"));
        value1Edited();
    }
}

// --- storing edits -----------------------------------------------------------------------------------

void FilterWindow::storeEdit(const std::function<void(FilterRow&)>& edit)
{
    FilterRow* field = currentField();
    // With no current field, or an unmarked one, the edit is neither applied nor saved. A marked
    // field is changed in fields_ and saved at once.
    if (!field || !field->marcado)
        return;
    edit(*field);
    saveFilterRow(local_.db, *field);
}

void FilterWindow::connectiveEdited()
{
    storeEdit([this](FilterRow& f) { f.conectivo = connectiveCombo->currentText(); });
}

void FilterWindow::comparisonEdited()
{
    storeEdit([this](FilterRow& f) { f.comparativo = comparisonCombo->currentText(); });
}

void FilterWindow::value1Edited()
{
    storeEdit([this](FilterRow& f) { f.valor1 = value1Edit->text(); });
}

void FilterWindow::value2Edited()
{
    storeEdit([this](FilterRow& f) { f.valor2 = value2Edit->text(); });
}

void FilterWindow::date1Edited()
{
    // The date and the hour's displayed text together make one stored value.
    storeEdit([this](FilterRow& f) { f.valor1 = storedDateValue(date1Edit->date(), hour1Edit->displayText()); });
}

void FilterWindow::date2Edited()
{
    storeEdit([this](FilterRow& f) { f.valor2 = storedDateValue(date2Edit->date(), hour2Edit->displayText()); });
}

void FilterWindow::toggleField()
{
    FilterRow* field = currentField();
    if (!field)
        return;
    // The grid row is refreshed for the new mark and the editors are updated. The row is saved
    // whether it is now marked or not.
    field->marcado = !field->marcado;
    fieldListModel->rowChanged(currentFieldRow());
    showField();
    saveFilterRow(local_.db, *field);
}

// --- confirming ----------------------------------------------------------------------------------------

void FilterWindow::okClicked()
{
    // A visible first date is stored before the checks, just as its focus-out would store it.
    if (date1Edit->isVisible())
        date1Edited();
    // While the last key was O, OK does nothing; previewEvent sets this flag for that key.
    if (blockOk_)
        return;
    // Taking focus sends the current editor its focus-out, which stores its value before the
    // filters are checked.
    okButton->setFocus();
    // Blank fields or no marked field keep the window open with a message. Only Confirmed sets the
    // outcome and accepts.
    switch (confirmFilters(local_, fields_)) {
    case OkResult::BlankFields:
        showError(BlankFieldsMessage);
        return;
    case OkResult::NoMarkedField:
        showError(NoMarkedFieldMessage);
        return;
    case OkResult::Confirmed:
        outcome_ = Outcome::Ok;
        accept();
        return;
    }
}

void FilterWindow::cancelClicked()
{
    // The outcome is set before reject, so a later close request is no longer refused by
    // closeEvent.
    outcome_ = Outcome::Cancelled;
    reject();
}

void FilterWindow::closeEvent(QCloseEvent* event)
{
    // Only OK and Cancel close the window.
    if (outcome_ == Outcome::Open)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// --- keys ------------------------------------------------------------------------------------------

void FilterWindow::searchField(const QString& key)
{
    const int row = typeAheadSearch->type(key, fieldListModel->names());
    if (row >= 0)
        fieldGrid->setCurrentIndex(fieldListModel->index(row, 0));
}

bool FilterWindow::previewEvent(QWidget* watched, QEvent* event)
{
    // Focus moving to a popup, such as a combo's list, does not count as leaving the editor. Any
    // other focus loss stores that editor's value through its method, and a date or hour editor
    // stores the date and hour pair together.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        const std::pair<QWidget*, void (FilterWindow::*)()> exits[] = {
            {connectiveCombo, &FilterWindow::connectiveEdited}, {comparisonCombo, &FilterWindow::comparisonEdited},
            {value1Edit, &FilterWindow::value1Edited},     {value2Edit, &FilterWindow::value2Edited},
            {date1Edit, &FilterWindow::date1Edited},                   {hour1Edit, &FilterWindow::date1Edited},
            {date2Edit, &FilterWindow::date2Edited},                 {hour2Edit, &FilterWindow::date2Edited}};
        for (const auto& [editor, exit] : exits)
            if (watched == editor)
                runCommand([this, exit] { (this->*exit)(); });
    }
    // A button's accelerator is taken before its key-down is seen, so "O" blocks OK already here.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_O)
        blockOk_ = true;
    // Only key presses are tried as commands; focus and shortcut events always continue to their
    // target.
    return event->type() == QEvent::KeyPress && runKeyCommand(static_cast<QKeyEvent*>(event));
}

bool FilterWindow::runKeyCommand(QKeyEvent* event)
{
    // Each key press sets the flag again, so only an O keeps OK blocked.
    blockOk_ = event->key() == Qt::Key_O;
    if (keys_.run(*event))
        return true;
    const bool inGrid = fieldGrid->hasFocus() || tableGrid_->hasFocus();
    // In the field grid, Backspace steps the search back and does not reach the grid.
    if (fieldGrid->hasFocus() && event->key() == Qt::Key_Backspace) {
        searchField(TypeAheadSearch::DeleteKey);
        return true;
    }
    // Every other printable key in either grid is consumed, even one that starts no search, such
    // as a digit or any letter typed in the table grid.
    if (inGrid && !event->text().isEmpty() && event->text().front().isPrint()) {
        // Typed characters search the field list; the grids do no search of their own.
        if (fieldGrid->hasFocus() && isSearchCharacter(event->text()))
            searchField(event->text());
        return true;
    }
    return false;
}

void FilterWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc and Enter do nothing special here.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // The early return above keeps QDialog from rejecting on Esc or pressing a default button on
    // Enter; every other key gets QDialog's usual handling.
    QDialog::keyPressEvent(event);
}
