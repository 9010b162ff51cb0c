#include "FilterWindow.h"

#include "FilterWhere.h"
#include "KeyPreview.h"
#include "MarkedRowPainter.h"
#include "Messages.h"
#include "ServerSide.h"
#include "TypeAhead.h"
#include "Utils.h"
#include "WindowPlacement.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <utility>

namespace {

// The legend's swatch: what a marked field is painted with.
QColor markedFieldColor()
{
    CellCanvas canvas;
    MarkedRowPainter::paintMarked(canvas);
    return canvas.brush;
}

// The editors' column at the right of both grids.
constexpr int EditorLeft = 396;
constexpr int EditorWidth = 203;

QTableView* listGrid(QAbstractItemModel* model, QWidget* parent, GridRowDelegate* delegate)
{
    auto* grid = new QTableView(parent);
    grid->setModel(model);
    grid->setItemDelegate(delegate);
    grid->verticalHeader()->hide();
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setTabKeyNavigation(false);
    styleDataGrid(grid);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

QLabel* label(const QString& text, QWidget* parent, int x, int y)
{
    auto* result = new QLabel(text, parent);
    result->move(x, y);
    result->adjustSize();
    return result;
}

QLineEdit* timeEditor(const QString& initial, QWidget* parent)
{
    auto* editor = new QLineEdit(parent);
    editor->setInputMask(QStringLiteral("00:00:00;_"));
    editor->setText(initial);
    return editor;
}

QDateEdit* dateEditor(QWidget* parent)
{
    auto* editor = new QDateEdit(parent);
    editor->setDisplayFormat(FilterWindow::DateFormat);
    editor->setCalendarPopup(true);
    editor->calendarWidget()->setWindowTitle(QStringLiteral("Selecione uma data"));
    editor->calendarWidget()->setToolTip(QStringLiteral("Selecione uma data"));
    return editor;
}

bool isSearchCharacter(const QString& text)
{
    if (text.size() != 1)
        return false;
    const QChar c = text.front();
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           c == QLatin1Char('_');
}

}  // namespace

// --- NameListModel -------------------------------------------------------------------------------

NameListModel::NameListModel(QString title, QObject* parent) : QAbstractTableModel(parent), title_(std::move(title)) {}

void NameListModel::setNames(const QStringList& names)
{
    beginResetModel();
    names_ = names;
    endResetModel();
}

int NameListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : names_.size(); }

int NameListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant NameListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || index.row() >= names_.size())
        return {};
    return names_.at(index.row());
}

QVariant NameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return role == Qt::DisplayRole && orientation == Qt::Horizontal && section == 0 ? QVariant(title_) : QVariant();
}

void NameListModel::rowChanged(int row) { emit dataChanged(index(row, 0), index(row, 0)); }

// --- FilterWindow -----------------------------------------------------------------------------------

FilterWindow::FilterWindow(ServerSide& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      dm_(dm),
      mTabela(new NameListModel(QStringLiteral("Tabelas"), this)),
      fieldListModel(new NameListModel(QStringLiteral("Campos"), this)),
      typeAheadSearch(new TypeAheadSearch(this))
{
    setObjectName(QStringLiteral("FFiltros"));
    setWindowTitle(QStringLiteral("Filtros"));
    setFixedSize(605, 248);
    centerOnScreen(*this);

    GridTabelas = listGrid(mTabela, this, new GridRowDelegate(this));
    GridTabelas->setObjectName(QStringLiteral("GridTabelas"));
    GridTabelas->setGeometry(4, 4, 190, 204);
    GridCampos = listGrid(fieldListModel, this, new GridRowDelegate(this, [this](int row, CellCanvas& canvas) {
                              if (row < static_cast<int>(fieldFilters.size()) && fieldFilters[static_cast<std::size_t>(row)].isMarked())
                                  MarkedRowPainter::paintMarked(canvas);
                          }));
    GridCampos->setObjectName(QStringLiteral("GridCampos"));
    GridCampos->setGeometry(198, 4, 190, 204);
    buildEditors();
    buildFooter();

    connect(GridTabelas->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (scrollAttached_) {
            runCommand([this] { mTabelaAfterScroll(); });
            fieldsFresh_ = true;
        }
    });
    // A click on another table has just reloaded its fields through the row change.
    connect(GridTabelas, &QTableView::clicked, this, [this] {
        if (!std::exchange(fieldsFresh_, false))
            runCommand([this] { mTabelaAfterScroll(); });
    });
    connect(GridCampos, &QTableView::clicked, this, [this] { runCommand([this] { gridCamposCellClick(); }); });
    connect(cbComparativo, &QComboBox::activated, this, [this] { runCommand([this] { cbComparativoChange(); }); });
    connect(btnOk, &QPushButton::clicked, this, [this] { runCommand([this] { btnOkClick(); }); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { btnCancelarClick(); });

    QWidget* const tabOrder[] = {GridTabelas, GridCampos, cbConectivo, cbComparativo, txtValor1, dt, EditHora1,
                                 txtValor2, dt2, EditHora2, btnOk, btnCancelar};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    formCreate();
    // The window sees every key, and its editors' focus changes, before its controls.
    new KeyPreview(this, [this](QWidget* target, QEvent* event) { return previewEvent(target, event); });
}

FilterWindow::~FilterWindow() = default;

void FilterWindow::buildEditors()
{
    constexpr int left = EditorLeft;
    constexpr int width = EditorWidth;
    connectiveLabel = label(QStringLiteral("Conectivo :"), this, left, 6);
    cbConectivo = new QComboBox(this);
    cbConectivo->addItems({QStringLiteral("AND"), QStringLiteral("OR")});
    cbConectivo->setGeometry(left, 22, width, 24);
    Label2 = label(QStringLiteral("Comparativo"), this, left, 52);
    cbComparativo = new QComboBox(this);
    cbComparativo->addItems(comparisonCaptions());
    cbComparativo->setMaxVisibleItems(15);
    cbComparativo->setGeometry(left, 68, width, 24);
    for (QComboBox* box : {cbConectivo, cbComparativo})
        box->setCurrentIndex(-1);

    buildValueRow(lblV1, txtValor1, dt, lblhr1, EditHora1, 1, 98, QStringLiteral("00:00:00"));
    buildValueRow(lblV2, txtValor2, dt2, lblhr2, EditHora2, 2, 144, QStringLiteral("23:59:59"));

    for (QWidget* editor : std::initializer_list<QWidget*>{lblV1, txtValor1, dt, lblhr1, EditHora1, lblV2, txtValor2,
                                                            dt2, lblhr2, EditHora2})
        editor->hide();
}

// "Valor N" with its text editor, or its date and "Hora N" time editors, in one row.
void FilterWindow::buildValueRow(QLabel*& caption, QLineEdit*& text, QDateEdit*& date, QLabel*& timeCaption,
                              QLineEdit*& time, int number, int top, const QString& initialTime)
{
    constexpr int left = EditorLeft;
    constexpr int width = EditorWidth;
    constexpr int dateWidth = 112;
    constexpr int timeLeft = left + dateWidth + 4;
    caption = label(QStringLiteral("Valor %1").arg(number), this, left, top);
    text = new QLineEdit(this);
    text->setGeometry(left, top + 16, width, 24);
    text->setMaxLength(FilterValueWidth);
    date = dateEditor(this);
    date->setGeometry(left, top + 16, dateWidth, 24);
    timeCaption = label(QStringLiteral("Hora %1").arg(number), this, timeLeft, top);
    time = timeEditor(initialTime, this);
    time->setGeometry(timeLeft, top + 16, left + width - timeLeft, 24);
}

void FilterWindow::buildFooter()
{
    auto* footer = new QFrame(this);
    footer->setFrameShape(QFrame::StyledPanel);
    footer->setGeometry(0, 212, 605, 36);
    label(QStringLiteral("F4 - Alterna Foco"), footer, 8, 10);
    label(QStringLiteral("F5 - Marca / Desmarca Campo"), footer, 126, 10);
    auto* swatch = new QFrame(footer);
    swatch->setObjectName(QStringLiteral("markedSwatch"));
    swatch->setGeometry(318, 11, 14, 14);
    swatch->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #404040;").arg(markedFieldColor().name()));
    label(QStringLiteral("Marcado"), footer, 338, 10);
    btnOk = new QPushButton(QStringLiteral("&OK (F3)"), footer);
    btnOk->setGeometry(436, 5, 80, 26);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), footer);
    btnCancelar->setGeometry(520, 5, 80, 26);
    for (QPushButton* button : {btnOk, btnCancelar}) {
        // Enter has no special meaning in this window.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

// --- opening ---------------------------------------------------------------------------------------

void FilterWindow::formCreate()
{
    scrollAttached_ = false;
}

void FilterWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!shown_) {
        shown_ = true;
        runCommand([this] { formShow(); });
    }
}

void FilterWindow::formShow()
{
    mTabela->setNames(loadFilterTables(dm_));
    createFilterRows(dm_, mTabela->names());
    if (!mTabela->names().isEmpty())
        GridTabelas->setCurrentIndex(mTabela->index(0, 0));
    scrollAttached_ = true;
    clearCampos();
    loadFieldFilters(currentTable());
    dt->setDate(QDate::currentDate());
    dt2->setDate(QDate::currentDate());
    GridTabelas->setFocus();
}

QString FilterWindow::currentTable() const
{
    const int row = GridTabelas->currentIndex().row();
    return row >= 0 && row < mTabela->names().size() ? mTabela->names().at(row) : QString();
}

int FilterWindow::currentFieldRow() const { return GridCampos->currentIndex().row(); }

FieldFilter* FilterWindow::currentField()
{
    const int row = currentFieldRow();
    return row >= 0 && row < static_cast<int>(fieldFilters.size()) ? &fieldFilters[static_cast<std::size_t>(row)] : nullptr;
}

void FilterWindow::mTabelaAfterScroll()
{
    clearCampos();
    loadFieldFilters(currentTable());
}

void FilterWindow::clearCampos()
{
    fieldFilters.clear();
    fieldListModel->setNames({});
}

void FilterWindow::loadFieldFilters(const QString& tabela)
{
    fieldFilters = ::loadFieldFilters(dm_, tabela);
    QStringList names;
    for (const FieldFilter& field : fieldFilters)
        names << field.nome;
    fieldListModel->setNames(names);
    if (!names.isEmpty())
        GridCampos->setCurrentIndex(fieldListModel->index(0, 0));
}

// --- showing a field ---------------------------------------------------------------------------------

void FilterWindow::selectItem(QComboBox* box, const QString& text) { box->setCurrentIndex(box->findText(text, Qt::MatchExactly)); }

void FilterWindow::showCampo()
{
    const FieldFilter* field = currentField();
    if (!field)
        return;
    selectItem(cbConectivo, field->conectivo);
    selectItem(cbComparativo, field->comparativo);
    if (field->isDateField()) {
        const std::pair<const QString&, std::pair<QDateEdit*, QLineEdit*>> values[] = {
            {field->valor1, {dt, EditHora1}}, {field->valor2, {dt2, EditHora2}}};
        for (const auto& [value, editors] : values) {
            if (value.isEmpty())
                continue;
            const StoredDate stored = parseStoredDate(value);
            editors.first->setDate(stored.date);
            editors.second->setText(stored.time);
        }
    } else {
        txtValor1->setText(field->valor1);
        txtValor2->setText(field->valor2);
    }
}

void FilterWindow::gridCamposCellClick()
{
    const FieldFilter* field = currentField();
    if (!field)
        return;
    if (field->isMarked()) {
        showCampo();
    } else {
        for (QWidget* editor : std::initializer_list<QWidget*>{lblV2, txtValor2, dt2, lblhr2, EditHora2, dt, lblhr1,
                                                                EditHora1})
            editor->hide();
        txtValor1->clear();
        selectItem(cbConectivo, QStringLiteral("AND"));
        selectItem(cbComparativo, field->comparativo);
    }
    cbComparativoChange();
}

void FilterWindow::showValueEditors(bool second, bool visible, bool dateField)
{
    (second ? lblV2 : lblV1)->setVisible(visible);
    (second ? txtValor2 : txtValor1)->setVisible(visible && !dateField);
    QWidget* const firstEditors[] = {dt, lblhr1, EditHora1};
    QWidget* const secondEditors[] = {dt2, lblhr2, EditHora2};
    for (QWidget* editor : second ? secondEditors : firstEditors)
        editor->setVisible(visible && dateField);
}

void FilterWindow::cbComparativoChange()
{
    const FieldFilter* field = currentField();
    const bool dateField = field && field->isDateField();
    showValueEditors(false, true, dateField);
    showValueEditors(true, cbComparativo->currentText() == BetweenCaption, dateField);
    const QString comparison = cbComparativo->currentText();
    if (comparison == IsNullCaption || comparison == IsNotNullCaption) {
        txtValor1->setText(QStringLiteral("0"));
        txtValor1Exit();
    }
}

// --- storing edits -----------------------------------------------------------------------------------

void FilterWindow::storeEdit(const std::function<void(FieldFilter&)>& edit)
{
    FieldFilter* field = currentField();
    if (!field || !field->isMarked())
        return;
    edit(*field);
    saveFieldFilter(dm_, *field, currentTable());
}

void FilterWindow::cbConectivoExit()
{
    storeEdit([this](FieldFilter& f) { f.conectivo = cbConectivo->currentText(); });
}

void FilterWindow::cbComparativoExit()
{
    storeEdit([this](FieldFilter& f) { f.comparativo = cbComparativo->currentText(); });
}

void FilterWindow::txtValor1Exit()
{
    storeEdit([this](FieldFilter& f) { f.valor1 = txtValor1->text(); });
}

void FilterWindow::txtValor2Exit()
{
    storeEdit([this](FieldFilter& f) { f.valor2 = txtValor2->text(); });
}

void FilterWindow::dtExit()
{
    storeEdit([this](FieldFilter& f) { f.valor1 = storedDateValue(dt->date(), EditHora1->displayText()); });
}

void FilterWindow::dt2Exit()
{
    storeEdit([this](FieldFilter& f) { f.valor2 = storedDateValue(dt2->date(), EditHora2->displayText()); });
}

void FilterWindow::toggleCampo()
{
    FieldFilter* field = currentField();
    if (!field)
        return;
    field->marcado = field->isMarked() ? QStringLiteral("N") : QStringLiteral("S");
    fieldListModel->rowChanged(currentFieldRow());
    showCampo();
    saveFieldFilter(dm_, *field, currentTable());
}

// --- confirming ----------------------------------------------------------------------------------------

void FilterWindow::btnOkClick()
{
    if (dt->isVisible())
        dtExit();
    if (FBlockOk)
        return;
    btnOk->setFocus();
    switch (confirmFilters(dm_, fieldFilters)) {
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

void FilterWindow::btnCancelarClick()
{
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

void FilterWindow::searchCampo(const QString& key)
{
    const int row = typeAheadSearch->type(key, fieldListModel->names());
    if (row >= 0)
        GridCampos->setCurrentIndex(fieldListModel->index(row, 0));
}

bool FilterWindow::previewEvent(QWidget* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        const std::pair<QWidget*, void (FilterWindow::*)()> exits[] = {
            {cbConectivo, &FilterWindow::cbConectivoExit}, {cbComparativo, &FilterWindow::cbComparativoExit},
            {txtValor1, &FilterWindow::txtValor1Exit},     {txtValor2, &FilterWindow::txtValor2Exit},
            {dt, &FilterWindow::dtExit},                   {EditHora1, &FilterWindow::dtExit},
            {dt2, &FilterWindow::dt2Exit},                 {EditHora2, &FilterWindow::dt2Exit}};
        for (const auto& [editor, exit] : exits)
            if (watched == editor)
                runCommand([this, exit] { (this->*exit)(); });
    }
    // A button's accelerator is taken before its key-down is seen, so "O" blocks OK already here.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_O)
        FBlockOk = true;
    return event->type() == QEvent::KeyPress && formKeyDown(static_cast<QKeyEvent*>(event));
}

bool FilterWindow::formKeyDown(QKeyEvent* event)
{
    FBlockOk = event->key() == Qt::Key_O;
    switch (event->key()) {
    case Qt::Key_F3:
        runCommand([this] { btnOkClick(); });
        return true;
    case Qt::Key_F4:
        (GridTabelas->hasFocus() ? GridCampos : GridTabelas)->setFocus();
        return true;
    case Qt::Key_F5:
        if (GridCampos->hasFocus())
            runCommand([this] { toggleCampo(); });
        return true;
    default:
        break;
    }
    const bool inGrid = GridCampos->hasFocus() || GridTabelas->hasFocus();
    if (GridCampos->hasFocus() && event->key() == Qt::Key_Backspace) {
        searchCampo(TypeAheadSearch::DeleteKey);
        return true;
    }
    if (inGrid && !event->text().isEmpty() && event->text().front().isPrint()) {
        // Typed characters search the field list; the grids do no search of their own.
        if (GridCampos->hasFocus() && isSearchCharacter(event->text()))
            searchCampo(event->text());
        return true;
    }
    return false;
}

void FilterWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc and Enter do nothing special here.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}
