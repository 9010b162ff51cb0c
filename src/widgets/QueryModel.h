#pragma once
// A read-only table model over a Query: one column per result column, one row per record, each
// value in the display form the model is given.

#include "RowDifferences.h"

#include <QAbstractTableModel>

class Query;

class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject* parent = nullptr);

    // Follows another query, or none (an empty model).
    void setQuery(Query* query);
    Query* query() const { return query_; }

    // Why each row is listed, for the rows of this side; the other side's rows give the values
    // shown on hover. None: the rows are shown without.
    void setDifferences(const TableDifferences* differences, Side side, const Query* other);
    const RowDifference* rowDifference(int row) const;
    // "Só no servidor local", "Difere do servidor central em PRECO"; empty when nothing is known.
    QString rowDescription(int row) const;

    // The form dates are shown in ("yyyy/MM/dd" until told otherwise).
    void setDateFormat(const QString& format);
    const QString& dateFormat() const { return dateFormat_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QString cellText(const Query& rows, int row, int column) const;
    QVariant differenceToolTip(const QModelIndex& index) const;
    QVariant sortKey(const QModelIndex& index) const;

    Query* query_ = nullptr;
    const TableDifferences* differences_ = nullptr;
    Side side_ = Side::Local;
    const Query* other_ = nullptr;
    QString dateFormat_ = QStringLiteral("yyyy/MM/dd");
    QList<QMetaObject::Connection> links_;
};
