#include "QueryModel.h"

#include "Query.h"

QueryModel::QueryModel(QObject* parent) : QAbstractTableModel(parent) {}

void QueryModel::setQuery(Query* query)
{
    beginResetModel();
    for (const auto& link : links_)
        disconnect(link);
    links_.clear();
    query_ = query;
    if (query_) {
        links_ << connect(query_, &Query::aboutToReset, this, [this] { beginResetModel(); });
        links_ << connect(query_, &Query::refreshed, this, [this] { endResetModel(); });
        links_ << connect(query_, &Query::rowsChanged, this,
                          [this](int first, int last) { emit dataChanged(index(first, 0), index(last, columnCount() - 1)); });
        links_ << connect(query_, &Query::rowAboutToBeRemoved, this,
                          [this](int row) { beginRemoveRows({}, row, row); });
        links_ << connect(query_, &Query::rowRemoved, this, [this](int) { endRemoveRows(); });
        links_ << connect(query_, &QObject::destroyed, this, [this] { setQuery(nullptr); });
    }
    endResetModel();
}

void QueryModel::setDateFormat(const QString& format)
{
    if (format == dateFormat_)
        return;
    dateFormat_ = format;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

int QueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !query_ ? 0 : query_->recordCount();
}

int QueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !query_ ? 0 : query_->fieldCount();
}

QVariant QueryModel::data(const QModelIndex& index, int role) const
{
    // Bounds are checked because a walk with controls disabled may change rows under a repaint.
    if (!query_ || role != Qt::DisplayRole || index.row() >= query_->recordCount() ||
        index.column() >= query_->fieldCount())
        return {};
    return displayText(query_->field(index.column()), query_->rows().field(index.row(), index.column()), dateFormat_);
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return query_ && section < query_->fieldCount() ? QVariant(query_->field(section).name) : QVariant();
    return {};
}
