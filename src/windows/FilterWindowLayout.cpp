// The filter editor's widgets: the two lists, the editors' column and the footer.
#include "FilterWindow.h"

#include "FilterWhere.h"
#include "MarkedRowPainter.h"
#include "NameListModel.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// The legend's swatch: what a marked field is painted with.
QColor markedFieldColor()
{
    // The swatch colour comes from painting a blank canvas with the same painter the field grid's
    // delegate uses. This keeps the legend and the marked rows in one brush.
    CellCanvas canvas;
    MarkedRowPainter::paintMarked(canvas);
    return canvas.brush;
}

// The editors' column at the right of both grids.
constexpr int EditorLeft = 396;
// The editors' column starts just past the field grid: 198 + 190 = 388, plus an 8-pixel gap gives
// 396. Its right edge, 396 + 203 = 599, stays inside the 605-pixel footer.
constexpr int EditorWidth = 203;

// Both lists select one cell at a time. With tab-key navigation off, Tab moves the focus out of
// the grid instead of between its cells. The last column stretches to fill the grid's width.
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
    // The mask needs six digits as hh:mm:ss and shows blanks as underscores. The initial text is
    // set after the mask, so it is read through it.
    editor->setInputMask(QStringLiteral("00:00:00;_"));
    editor->setText(initial);
    return editor;
}

QDateEdit* dateEditor(QWidget* parent)
{
    auto* editor = new QDateEdit(parent);
    // The date editors share FilterWindow::DateFormat, so they show dates in the same form as the
    // rest of the editor.
    editor->setDisplayFormat(FilterWindow::DateFormat);
    editor->setCalendarPopup(true);
    editor->calendarWidget()->setWindowTitle(QStringLiteral("Selecione uma data"));
    editor->calendarWidget()->setToolTip(QStringLiteral("Selecione uma data"));
    return editor;
}

}  // namespace

void FilterWindow::buildGrids()
{
    tableGrid_ = listGrid(tableListModel, this, new GridRowDelegate(this));
    tableGrid_->setObjectName(QStringLiteral("tableGrid"));
    tableGrid_->setGeometry(4, 4, 190, 204);
    // The size check keeps a model row beyond fields_ from being indexed; such a row is painted
    // unmarked.
    fieldGrid = listGrid(fieldListModel, this, new GridRowDelegate(this, [this](int row, CellCanvas& canvas) {
                              if (row < fields_.size() && fields_[row].marcado)
                                  MarkedRowPainter::paintMarked(canvas);
                          }));
    fieldGrid->setObjectName(QStringLiteral("fieldGrid"));
    fieldGrid->setGeometry(198, 4, 190, 204);
}

void FilterWindow::buildEditors()
{
    constexpr int left = EditorLeft;
    constexpr int width = EditorWidth;
    connectiveLabel = label(QStringLiteral("Conectivo :"), this, left, 6);
    connectiveLabel->setObjectName(QStringLiteral("connectiveLabel"));
    connectiveCombo = new QComboBox(this);
    connectiveCombo->setObjectName(QStringLiteral("connectiveCombo"));
    connectiveCombo->addItems({QStringLiteral("AND"), QStringLiteral("OR")});
    connectiveCombo->setGeometry(left, 22, width, 24);
    comparisonLabel = label(QStringLiteral("Comparativo"), this, left, 52);
    comparisonLabel->setObjectName(QStringLiteral("comparisonLabel"));
    comparisonCombo = new QComboBox(this);
    comparisonCombo->setObjectName(QStringLiteral("comparisonCombo"));
    comparisonCombo->addItems(comparisonCaptions());
    comparisonCombo->setMaxVisibleItems(15);
    comparisonCombo->setGeometry(left, 68, width, 24);
    // Both combos start with no item chosen, rather than on AND and the first comparison.
    for (QComboBox* box : {connectiveCombo, comparisonCombo})
        box->setCurrentIndex(-1);

    // Value 1's time starts at the first second of a day and value 2's at the last one.
    buildValueRow(value1Label, value1Edit, date1Edit, hour1Label, hour1Edit, 1, 98, QStringLiteral("00:00:00"));
    buildValueRow(value2Label, value2Edit, date2Edit, hour2Label, hour2Edit, 2, 144, QStringLiteral("23:59:59"));

    // Every value editor starts hidden. A row's text editor covers the same spot as its date and
    // time editors, so the two sets are not meant to be visible together.
    for (QWidget* editor : std::initializer_list<QWidget*>{value1Label, value1Edit, date1Edit, hour1Label, hour1Edit, value2Label, value2Edit,
                                                            date2Edit, hour2Label, hour2Edit})
        editor->hide();
}

// "Valor N" with its text editor, or its date and "Hora N" time editors, in one row.
void FilterWindow::buildValueRow(QLabel*& caption, QLineEdit*& text, QDateEdit*& date, QLabel*& timeCaption,
                              QLineEdit*& time, int number, int top, const QString& initialTime)
{
    constexpr int left = EditorLeft;
    constexpr int width = EditorWidth;
    constexpr int dateWidth = 112;
    // For example, timeLeft is 396 + 112 + 4 = 512, which leaves the time editor 396 + 203 - 512 =
    // 87 pixels wide.
    constexpr int timeLeft = left + dateWidth + 4;
    // Builds the object names, such as "value1Edit" or "hour2Label", from the row number. Other
    // code finds these widgets by these names.
    const auto named = [number](QWidget* widget, const char* pattern) {
        widget->setObjectName(QString::fromLatin1(pattern).arg(number));
    };
    caption = label(QStringLiteral("Valor %1").arg(number), this, left, top);
    named(caption, "value%1Label");
    text = new QLineEdit(this);
    named(text, "value%1Edit");
    text->setGeometry(left, top + 16, width, 24);
    // Caps the typed value at FilterValueMaxLength characters.
    text->setMaxLength(FilterValueMaxLength);
    date = dateEditor(this);
    named(date, "date%1Edit");
    date->setGeometry(left, top + 16, dateWidth, 24);
    timeCaption = label(QStringLiteral("Hora %1").arg(number), this, timeLeft, top);
    named(timeCaption, "hour%1Label");
    time = timeEditor(initialTime, this);
    named(time, "hour%1Edit");
    time->setGeometry(timeLeft, top + 16, left + width - timeLeft, 24);
}

void FilterWindow::buildFooter()
{
    auto* footer = new QFrame(this);
    footer->setFrameShape(QFrame::StyledPanel);
    // The footer lies below both grids, which end at 4 + 204 = 208.
    footer->setGeometry(0, 212, 605, 36);
    label(keys_.legend(0), footer, 8, 10);
    label(keys_.legend(1), footer, 126, 10);
    auto* swatch = new QFrame(footer);
    swatch->setObjectName(QStringLiteral("markedSwatch"));
    swatch->setGeometry(318, 11, 14, 14);
    swatch->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #404040;").arg(markedFieldColor().name()));
    label(QStringLiteral("Marcado"), footer, 338, 10);
    okButton = new QPushButton(QStringLiteral("&OK (F3)"), footer);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(436, 5, 80, 26);
    cancelButton_ = new QPushButton(QStringLiteral("Cancelar"), footer);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setGeometry(520, 5, 80, 26);
    for (QPushButton* button : {okButton, cancelButton_}) {
        // Enter has no special meaning in this window.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}
