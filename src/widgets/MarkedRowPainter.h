#pragma once
// The colours shared by every list and grid, and the painter that applies them.

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>

class QTableView;

namespace GridColors {
inline const QColor OddRow{186, 211, 254};
inline const QColor SelectedCell{0, 0, 128};
inline const QColor TitleRow{0, 64, 128};
inline const QColor MarkedLocal{255, 128, 128};
inline const QColor MarkedCentral{104, 140, 236};
// The frame of the grid that has the keyboard focus (F4 moves it).
inline const QColor FocusFrame{255, 170, 0};
// The frame of a cell whose value differs from its pair's on the other server: dark enough to
// stand out on the stripe, the selection and both mark colours.
inline const QColor DifferingCell{200, 60, 0};
// The text of a row the update command has rewritten.
inline const QColor SentText{80, 80, 80};
}  // namespace GridColors

// What a grid's model says of a cell besides its text.
namespace GridRoles {
// bool: the cell's value differs from the one its row's pair has on the other server.
inline constexpr int Differing = Qt::UserRole + 1;
// bool: the update command rewrote the row in this run.
inline constexpr int Sent = Qt::UserRole + 2;
// int: the row of the data the cell shows, whatever order the grid shows the rows in.
inline constexpr int Record = Qt::UserRole + 3;
// What a click on the column's title sorts by: numbers as numbers, everything else as shown.
inline constexpr int SortKey = Qt::UserRole + 4;
}  // namespace GridRoles

// What a cell is painted with; the steps of a draw handler adjust it before the cell is drawn.
struct CellCanvas {
    QColor brush;
    QColor fontColor;
    bool bold = false;
    bool italic = false;
    QColor frame;  // drawn inside the cell when valid
};

class MarkedRowPainter {
public:
    // Prepares the canvas for a marked row: light red brush, black text. The caller draws.
    static void paintMarked(CellCanvas& canvas);
};

// Paints grid cells: odd record numbers light blue, even ones the window colour, the selected
// cell navy with white bold text; an optional step runs last (marks, for instance).
class GridRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using ExtraStep = std::function<void(int row, CellCanvas& canvas)>;
    explicit GridRowDelegate(QObject* parent = nullptr, ExtraStep extraStep = {});

    struct CellState {
        int row = 0;     // as painted: the stripes
        int record = 0;  // of the data shown: the marks
        bool selected = false;
        bool differing = false;
        bool sent = false;
    };
    // The canvas a cell gets, without drawing it (what the paint uses; tests read it).
    CellCanvas canvasFor(const CellState& cell, const QPalette& palette) const;
    // The same for a grid shown in its data's order.
    CellCanvas canvasFor(int row, bool selected, const QPalette& palette, bool differing = false, bool sent = false) const
    {
        return canvasFor(CellState{row, row, selected, differing, sent}, palette);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ExtraStep extraStep_;
};

// Title row colours and the common look of the program's read-only grids.
void styleDataGrid(QTableView* grid);
