#pragma once
// A read-only table model over a Query: one column per result column, one row per record, each
// value in the display form the model is given.

#include <QAbstractTableModel>

class Query;

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject* parent = nullptr);

    // Follows another query, or none (an empty model).
    void setQuery(Query* query);
    Query* query() const { return query_; }

    // The form dates are shown in ("yyyy/MM/dd" until told otherwise).
    void setDateFormat(const QString& format);
    const QString& dateFormat() const { return dateFormat_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    Query* query_ = nullptr;
    QString dateFormat_ = QStringLiteral("yyyy/MM/dd");
    QList<QMetaObject::Connection> links_;
};
