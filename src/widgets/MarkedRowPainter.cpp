/*
 * canvasFor builds a cell's CellCanvas in a fixed order (stripe, selection, differing frame, extra
 * step, sent text), and each step overrides what came before. paint draws that canvas: the fill,
 * the optional frame, then the text with an ellipsis where it does not fit. styleDataGrid sets the
 * shared look that the delegate's colours sit in.
 */
#include "MarkedRowPainter.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

void MarkedRowPainter::paintMarked(CellCanvas& canvas)
{
    canvas.brush = GridColors::MarkedLocal;
    canvas.fontColor = Qt::black;
}

GridRowDelegate::GridRowDelegate(QObject* parent, ExtraStep extraStep)
    : QStyledItemDelegate(parent), extraStep_(std::move(extraStep))
{
}

CellCanvas GridRowDelegate::canvasFor(const CellState& cell, const QPalette& palette) const
{
    CellCanvas canvas;
    // Row 0 counts as row number 1, so the first row shown gets the light-blue stripe and the
    // second gets the window colour.
    const bool oddRecord = (cell.row + 1) % 2 == 1;
    canvas.brush = oddRecord ? GridColors::OddRow : palette.color(QPalette::Base);
    canvas.fontColor = palette.color(QPalette::Text);
    if (cell.selected) {
        canvas.brush = GridColors::SelectedCell;
        canvas.fontColor = Qt::white;
        canvas.bold = true;
    }
    if (cell.differing) {
        canvas.frame = GridColors::DifferingCell;
        canvas.bold = true;
    }
    // The step receives the record, not the painted row, so marks stay with their data when the
    // view is sorted; it may override the selection's colours.
    if (extraStep_)
        extraStep_(cell.record, canvas);
    // Muted and slanted, still readable on both mark colours; the selection keeps its white.
    if (cell.sent) {
        canvas.italic = true;
        if (!cell.selected)
            canvas.fontColor = GridColors::SentText;
    }
    return canvas;
}

void GridRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant record = index.data(GridRoles::Record);
    // Models without a Record role give the painted row as the record.
    const CellCanvas canvas = canvasFor({index.row(), record.isValid() ? record.toInt() : index.row(),
                                         (option.state & QStyle::State_Selected) != 0,
                                         index.data(GridRoles::Differing).toBool(), index.data(GridRoles::Sent).toBool()},
                                        option.palette);
    painter->fillRect(option.rect, canvas.brush);
    if (canvas.frame.isValid()) {
        // Two pixels inside the cell, so that the grid lines keep their place.
        painter->save();
        painter->setPen(QPen(canvas.frame, 2));
        painter->drawRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5));
        painter->restore();
    }

    QFont font = option.font;
    font.setBold(canvas.bold);
    font.setItalic(canvas.italic);
    const QFontMetrics metrics(font);
    // 3 px of padding on each side; text wider than that ends in an ellipsis.
    const QRect textRect = option.rect.adjusted(3, 0, -3, 0);
    painter->save();
    painter->setFont(font);
    painter->setPen(canvas.fontColor);
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width()));
    painter->restore();
}

void styleDataGrid(QTableView* grid)
{
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(true);
    // Off, because the delegate paints its own stripes.
    grid->setAlternatingRowColors(false);
    grid->horizontalHeader()->setHighlightSections(false);
    // Rows are the font's height plus 6 px, the same height RowIndicatorHeader uses.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // Title text uses the Base colour on the TitleRow background, with a border 30 % darker.
    grid->setStyleSheet(QStringLiteral("QHeaderView::section:horizontal { background-color: %1; color: %2;"
                                       " border: 1px solid %3; padding: 2px 4px; }")
                            .arg(GridColors::TitleRow.name(), grid->palette().color(QPalette::Base).name(),
                                 GridColors::TitleRow.darker(130).name()));
}
