#pragma once
// A read-only table model over a Query: one column per result column, one row per record.

#include <QAbstractTableModel>

class Query;

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject* parent = nullptr);

    // Follows another query, or none (an empty model).
    void setQuery(Query* query);
    Query* query() const { return query_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    Query* query_ = nullptr;
    QList<QMetaObject::Connection> links_;
};
