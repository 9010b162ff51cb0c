/*
 * Shows a Query as a flat table. Row and column counts come straight from the query, and its
 * reset, change and removal signals are passed on as the matching model notifications, so views
 * stay in step. Cells are formatted through displayText with the model's date format, and extra
 * roles give a sort key, the row number and, once differences are set, whether a cell or row
 * differs. The differences, the side and the other side's query also drive the vertical header's
 * row indicator and the hover text that quotes the other server's value.
 */
#include "QueryModel.h"

#include "MarkedRowPainter.h"
#include "Query.h"

QueryModel::QueryModel(QObject* parent) : QAbstractTableModel(parent) {}

void QueryModel::setQuery(Query* query)
{
    // One reset surrounds both the disconnect and the reconnect, so views never see a
    // half-switched model. The old links are dropped first so the previous query's signals cannot
    // reach this model.
    beginResetModel();
    for (const auto& link : links_)
        disconnect(link);
    links_.clear();
    query_ = query;
    if (query_) {
        // The query's own reset pair is forwarded unchanged, so a refresh of the same query
        // rebuilds views without another setQuery.
        links_ << connect(query_, &Query::aboutToReset, this, [this] { beginResetModel(); });
        links_ << connect(query_, &Query::refreshed, this, [this] { endResetModel(); });
        // A change to a range of rows is reported across every column, from the first column to
        // the last.
        links_ << connect(query_, &Query::rowsChanged, this,
                          [this](int first, int last) { emit dataChanged(index(first, 0), index(last, columnCount() - 1)); });
        links_ << connect(query_, &Query::rowAboutToBeRemoved, this,
                          [this](int row) { beginRemoveRows({}, row, row); });
        links_ << connect(query_, &Query::rowRemoved, this, [this](int) { endRemoveRows(); });
        // A destroyed query empties the model through setQuery itself, so query_ is never left
        // pointing at a freed object.
        links_ << connect(query_, &QObject::destroyed, this, [this] { setQuery(nullptr); });
    }
    endResetModel();
}

void QueryModel::setDateFormat(const QString& format)
{
    // An unchanged format emits nothing. With no rows there is no valid range to report, and the
    // changed-roles list names only DisplayRole.
    if (format == dateFormat_)
        return;
    dateFormat_ = format;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !query_ ? 0 : query_->rowCount();
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !query_ ? 0 : query_->fieldCount();
}

void QueryModel::setDifferences(const TableDifferences* differences, Side side, const Query* other)
{
    // Differences affect the indicator, tooltip and Differing role of every cell at once, so a
    // full reset is used instead of a range.
    beginResetModel();
    differences_ = differences;
    side_ = side;
    other_ = other;
    endResetModel();
}

const RowDifference* QueryModel::rowDifference(int row) const
{
    // Null without differences or a query; the bound check also covers a differences set that
    // describes more rows than the query now holds.
    return differences_ && query_ && row < query_->rowCount() ? differences_->row(side_, row) : nullptr;
}

QString QueryModel::cellText(const Query& rows, int row, int column) const
{
    // Takes either query, so the tooltip formats the other side's value with this model's date
    // format.
    return displayText(rows.field(column), rows.rows().field(row, column), dateFormat_);
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    // Bounds are checked because a walk with view updates held may change rows under a repaint.
    if (!query_ || index.row() >= query_->rowCount() || index.column() >= query_->fieldCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(*query_, index.row(), index.column());
    // True only when differences are set and they mark this cell on this side.
    case GridRoles::Differing:
        return differences_ && differences_->differs(side_, index.row(), index.column());
    case GridRoles::Record:
        return index.row();
    case GridRoles::SortKey:
        return sortKey(index);
    case GridRoles::Sent: {
        const RowDifference* row = rowDifference(index.row());
        return row && row->sent;
    }
    case Qt::ToolTipRole:
        return differenceToolTip(index);
    default:
        return {};
    }
}

// On a differing cell: the pair's value on the other server ("NULL" for none, so that it is told
// apart from an empty text).
QVariant QueryModel::differenceToolTip(const QModelIndex& index) const
{
    const RowDifference* row = rowDifference(index.row());
    // Only paired rows that differ in this cell get a tooltip; an unpaired row has no counterpart
    // to quote.
    if (!row || !row->paired() || !other_ || !differences_->differs(side_, index.row(), index.column()))
        return {};
    // Columns are matched by name because the other query may order its fields differently. A
    // missing column, or a counterpart past the other query's end, gives no tooltip.
    const int otherColumn = other_->fieldIndex(query_->field(index.column()).name);
    if (otherColumn < 0 || row->counterpart >= other_->rowCount())
        return {};
    const bool null = other_->rows().field(row->counterpart, otherColumn).null;
    const QString value = null ? QStringLiteral("NULL") : cellText(*other_, row->counterpart, otherColumn);
    return QStringLiteral("No servidor %1: %2").arg(sideLabel(otherSide(side_)), value);
}

QVariant QueryModel::sortKey(const QModelIndex& index) const
{
    const FieldInfo& field = query_->field(index.column());
    const FieldRef value = query_->rows().field(index.row(), index.column());
    if (value.null)
        return {};  // before every value
    switch (field.kind) {
    case FieldKind::Integer:
    case FieldKind::Decimal:
    case FieldKind::Float:
        // Numeric kinds sort by value, so "10" follows "9" instead of preceding it as text would;
        // text that is not a number converts to 0.
        return QByteArray(value.bytes().data(), static_cast<qsizetype>(value.bytes().size())).toDouble();
    case FieldKind::Bit:
        return QVariant::fromValue<qulonglong>(bitValue(value.bytes()));
    case FieldKind::Date:
    case FieldKind::DateTime:
    case FieldKind::Time:
        // The server's own text sorts in time order; the shown "dd/MM/yyyy" would not.
        return fieldText(field, value);
    default:
        return cellText(*query_, index.row(), index.column());
    }
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Column headers are field names; any other role, or a section past the last field, gives
    // nothing.
    if (orientation == Qt::Horizontal)
        return role == Qt::DisplayRole && query_ && section < query_->fieldCount() ? QVariant(query_->field(section).name)
                                                                                   : QVariant();
    // The row indicator: the row's category, as a sign and in words.
    const RowDifference* row = rowDifference(section);
    if (!row)
        return {};
    // A sent row shows a check, a paired row a not-equal sign, and a row found only on this side a
    // plus.
    if (role == Qt::DisplayRole)
        return row->sent ? QStringLiteral("✓") : row->paired() ? QStringLiteral("≠") : QStringLiteral("+");
    if (role == Qt::ToolTipRole)
        return rowDescription(section);
    return {};
}

QString QueryModel::rowDescription(int row) const
{
    const RowDifference* described = rowDifference(row);
    if (!described)
        return {};
    // Names are collected in column order so differenceText can name the differing columns.
    std::vector<QString> names;
    for (const FieldInfo& field : query_->fields())
        names.push_back(field.name);
    return differenceText(side_, *described, names);
}
