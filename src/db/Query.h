#pragma once
// A reusable statement object on the window's side: statement text, the rows of its last result
// (a ResultSet), a cursor over them, and one pending edit of the current row that is written back
// (through RowWrites) when the cursor leaves the row, when the statement closes, or on submit().
// Views follow it through its signals. The rows can also be read on a worker and handed over
// with adopt().

#include "Connection.h"
#include "ResultSet.h"
#include "RowWrites.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class Query : public QObject {
    Q_OBJECT
public:
    explicit Query(Connection& connection, QObject* parent = nullptr);
    ~Query() override;

    Connection& connection() const { return *connection_; }

    void setSql(const QString& sql) { sql_ = sql; }
    const QString& sql() const { return sql_; }

    void open();
    // Shows rows read elsewhere (for example on the side's worker) as the result of sql. instants,
    // when given, holds per row (in the same order) the instants of its TIMESTAMP columns, named
    // as those columns: a write finds its row by them.
    void adopt(ResultSet rows, const QString& sql, ResultSet instants = {});
    // Runs the statement without a result; returns the matched row count.
    std::uint64_t exec();
    void close();
    bool isOpen() const { return open_; }

    const ResultSet& rows() const { return rows_; }
    int rowCount() const { return rows_.rowCount(); }
    bool isEmpty() const { return rows_.isEmpty(); }
    // Current row, counted from 0; -1 when there is none.
    int currentRow() const { return current_; }
    // A step past the last (or before the first) row was asked for, or there are no rows.
    bool atEnd() const { return atEnd_; }
    bool atStart() const { return atStart_; }
    void first();
    void last();
    void next();
    void previous();
    void seek(int row);

    int fieldCount() const { return rows_.fieldCount(); }
    const FieldInfo& field(int column) const;
    const std::vector<FieldInfo>& fields() const { return rows_.fields(); }
    int fieldIndex(const QString& name) const;  // case-insensitive; -1 when absent
    int requireField(const QString& name) const;

    FieldValue value(int row, int column) const;
    FieldValue value(int column) const { return value(current_, column); }
    FieldValue value(const QString& name) const { return value(current_, requireField(name)); }
    QString text(int row, int column) const;
    QString text(int column) const { return text(current_, column); }
    QString text(const QString& name) const { return text(current_, requireField(name)); }
    bool isNull(const QString& name) const { return !value(name).has_value(); }

    // Edits the current row; the server sees it when the cursor leaves the row.
    void setValue(const QString& name, const FieldValue& value);
    void setText(const QString& name, const QString& text) { setValue(name, text.toUtf8()); }
    bool hasPendingEdit() const { return !pendingColumns_.empty(); }
    // Writes the pending edit. When the server refuses it or finds no row, the edit is dropped
    // (the row shows its old values again) and the error is thrown, so the next move, close or
    // open works.
    void submit();
    // Drops the pending edit without writing it.
    void revert();
    // The instants of the row's TIMESTAMP columns, as adopt() was given them.
    RowInstants instantsOf(int row) const;
    // Deletes the current row on the server and from the rows.
    void removeCurrentRow();
    // Runs a statement on the query's connection; a caller may hand it to the side's worker so
    // that the window keeps painting meanwhile.
    using StatementRunner = std::function<void(const std::function<void(Connection&)>& statement)>;
    // Sets one column of every row, on the server in one statement and in the rows; the cursor
    // stays. Returns the rows the server found.
    std::uint64_t setAll(const QString& name, const FieldValue& value, const StatementRunner& run = {});

    // Views stop following the cursor while many rows are walked; they refresh once afterwards.
    void holdViewUpdates();
    void releaseViewUpdates();
    bool viewUpdatesHeld() const { return viewUpdatesHeld_ > 0; }

signals:
    // Emitted whenever the cursor moves, even while view updates are held.
    void currentRowChanged();
    // View events: held back while view updates are held, replaced by one reset afterwards.
    void aboutToReset();
    void cursorMoved(int row);
    void rowsChanged(int first, int last);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void refreshed();

private:
    void setCurrent(int row);
    void replaceRows(ResultSet rows);
    void restorePending();

    Connection* connection_;
    QString sql_;
    bool open_ = false;
    ResultSet rows_;
    ResultSet instants_;
    int current_ = -1;
    bool atEnd_ = true;
    bool atStart_ = true;
    RowValues pendingOriginal_;
    std::vector<int> pendingColumns_;
    int viewUpdatesHeld_ = 0;
};
