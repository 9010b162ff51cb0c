/*
 * A flat, one-column table model whose rows are a list of names and whose column title is fixed
 * when the model is built.
 */
#pragma once

#include <QAbstractTableModel>
#include <QStringList>

// A one-column list of names under a title, for the editor's two grids.
class NameListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The title becomes the header of the only column.
    NameListModel(QString title, QObject* parent);
    void setNames(const QStringList& names);
    const QStringList& names() const { return names_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Emits dataChanged for that row's cell.
    void rowChanged(int row);

private:
    QString title_;
    QStringList names_;
};
