/*
 * Holds the names in a QStringList that only setNames replaces, inside a model reset. rowChanged
 * asks the views to redraw a single row.
 */
#include "NameListModel.h"

#include <utility>

NameListModel::NameListModel(QString title, QObject* parent) : QAbstractTableModel(parent), title_(std::move(title)) {}

void NameListModel::setNames(const QStringList& names)
{
    beginResetModel();
    names_ = names;
    endResetModel();
}

// A flat table: only the invalid root has rows.
int NameListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : names_.size(); }

int NameListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant NameListModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end give an empty value rather than failing.
    if (role != Qt::DisplayRole || index.row() >= names_.size())
        return {};
    return names_.at(index.row());
}

QVariant NameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return role == Qt::DisplayRole && orientation == Qt::Horizontal && section == 0 ? QVariant(title_) : QVariant();
}

// Signals that row's only cell as changed; the names themselves are not touched.
void NameListModel::rowChanged(int row) { emit dataChanged(index(row, 0), index(row, 0)); }
