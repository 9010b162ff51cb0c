/*
 * Holds one result's rows with a cursor and at most one pending edit, which always belongs to the
 * current row. setCurrent and close call submit() before the rows or cursor change, and open and
 * adopt go through close, so an edit reaches the server through updateRow before its row stops
 * being current. View signals pass through the viewUpdatesHeld_ counter, while currentRowChanged
 * is emitted regardless. instants_ runs parallel to rows_, row for row, and both are trimmed
 * together on deletion.
 */
#include "Query.h"

#include <algorithm>
#include <utility>

Query::Query(Connection& connection, QObject* parent) : QObject(parent), connection_(&connection) {}

Query::~Query() = default;

void Query::open()
{
    // close() comes first, so a pending edit is written, or its error thrown, before the old rows
    // go.
    close();
    replaceRows(connection_->query(sql_));
}

void Query::adopt(ResultSet rows, const QString& sql, ResultSet instants)
{
    close();
    sql_ = sql;
    // The instants are kept only when they have exactly one row per result row; otherwise they are
    // dropped and writes get none.
    instants_ = instants.rowCount() == rows.rowCount() ? std::move(instants) : ResultSet();
    replaceRows(std::move(rows));
}

RowInstants Query::instantsOf(int row) const
{
    // Pairs each instants column name with that row's bytes. A NULL instant becomes empty bytes. A
    // row out of range, or no instants at all, gives an empty list.
    RowInstants instants;
    if (row < 0 || row >= instants_.rowCount())
        return instants;
    for (int column = 0; column < instants_.fieldCount(); ++column)
        instants.emplace_back(instants_.fields()[static_cast<std::size_t>(column)].name,
                              instants_.field(row, column).copy().value_or(QByteArray()));
    return instants;
}

void Query::replaceRows(ResultSet rows)
{
    // The cursor lands on row 0, or on -1 with atEnd set when there are no rows. currentRowChanged
    // is emitted even while view updates are held.
    if (viewUpdatesHeld_ == 0)
        emit aboutToReset();
    rows_ = std::move(rows);
    open_ = true;
    current_ = rows_.isEmpty() ? -1 : 0;
    atEnd_ = rows_.isEmpty();
    atStart_ = true;
    if (viewUpdatesHeld_ == 0)
        emit refreshed();
    emit currentRowChanged();
}

std::uint64_t Query::exec()
{
    close();
    return connection_->exec(sql_);
}

void Query::close()
{
    // Closing a closed query does nothing. If submit() throws, the rows stay open and the error
    // propagates; the edit is already dropped, so a second close succeeds.
    if (!open_)
        return;
    submit();
    if (viewUpdatesHeld_ == 0)
        emit aboutToReset();
    open_ = false;
    rows_ = ResultSet();
    instants_ = ResultSet();
    current_ = -1;
    atEnd_ = atStart_ = true;
    if (viewUpdatesHeld_ == 0)
        emit refreshed();
}

void Query::setCurrent(int row)
{
    // submit() runs before the cursor moves, so the pending edit always belongs to current_. If it
    // throws, the cursor stays where it was. currentRowChanged fires even when the row is
    // unchanged.
    if (row != current_) {
        submit();
        current_ = row;
        if (viewUpdatesHeld_ == 0)
            emit cursorMoved(row);
    }
    emit currentRowChanged();
}

void Query::first()
{
    // With no rows the cursor stays at -1 and both flags end up set.
    if (!rows_.isEmpty())
        setCurrent(0);
    atEnd_ = rows_.isEmpty();
    atStart_ = true;
}

void Query::last()
{
    if (!rows_.isEmpty())
        setCurrent(rowCount() - 1);
    atEnd_ = true;
    atStart_ = rows_.isEmpty();
}

void Query::next()
{
    // At the last row the cursor stays and only atEnd is set. With no rows current_ is -1 and 0 <
    // 0 fails, so the same holds.
    if (current_ + 1 < rowCount()) {
        atStart_ = false;
        atEnd_ = false;
        setCurrent(current_ + 1);
    } else {
        atEnd_ = true;
    }
}

void Query::previous()
{
    if (current_ > 0) {
        atStart_ = false;
        atEnd_ = false;
        setCurrent(current_ - 1);
    } else {
        atStart_ = true;
    }
}

void Query::seek(int row)
{
    // An index out of range is ignored and emits nothing. Otherwise both flags are cleared, even
    // when row is 0 or the last.
    if (row < 0 || row >= rowCount())
        return;
    atEnd_ = atStart_ = false;
    setCurrent(row);
}

const FieldInfo& Query::field(int column) const
{
    if (column < 0 || column >= fieldCount())
        throw DbError(QStringLiteral("Índice de campo fora dos limites: %1").arg(column));
    return fields()[static_cast<std::size_t>(column)];
}

int Query::fieldIndex(const QString& name) const
{
    // The first match wins when names repeat.
    for (int i = 0; i < fieldCount(); ++i)
        if (fields()[static_cast<std::size_t>(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Query::requireField(const QString& name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw DbError(missingFieldText(name));
    return index;
}

FieldValue Query::value(int row, int column) const
{
    // A row out of range gives NULL. A bad column on a valid row still throws, because field() is
    // called here only for its range check.
    if (row < 0 || row >= rowCount())
        return std::nullopt;
    field(column);
    return rows_.field(row, column).copy();
}

QString Query::text(int row, int column) const
{
    // Unlike value(), this checks the column first, so a bad column throws even when there is no
    // current row.
    const FieldInfo& info = field(column);
    if (row < 0 || row >= rowCount())
        return {};
    return fieldText(info, rows_.field(row, column));
}

void Query::setValue(const QString& name, const FieldValue& newValue)
{
    const int column = requireField(name);
    if (current_ < 0)
        throw DbError(QStringLiteral("Não há registro atual para alterar"));
    // The row is snapshotted only at its first change, so pendingOriginal_ holds the row as the
    // server has it however many edits follow. The new value goes into the rows at once, and each
    // column is listed only once.
    if (pendingColumns_.empty())
        pendingOriginal_ = rows_.rowValues(current_);
    rows_.setField(current_, column, newValue);
    if (std::find(pendingColumns_.begin(), pendingColumns_.end(), column) == pendingColumns_.end())
        pendingColumns_.push_back(column);
    if (viewUpdatesHeld_ == 0)
        emit rowsChanged(current_, current_);
}

void Query::submit()
{
    if (pendingColumns_.empty())
        return;
    // Sends the current values of the edited columns together with the snapshot, which updateRow
    // uses to find the row, and the row's instants.
    std::vector<std::pair<int, FieldValue>> changes;
    for (int column : pendingColumns_)
        changes.emplace_back(column, rows_.field(current_, column).copy());
    try {
        updateRow(*connection_, fields(), pendingOriginal_, changes, instantsOf(current_));
    } catch (...) {
        // The snapshot is put back before rethrowing, so a failed write leaves no pending edit.
        restorePending();
        throw;
    }
    pendingColumns_.clear();
    pendingOriginal_.clear();
}

void Query::restorePending()
{
    // pendingOriginal_ is indexed by column, as rowValues produced it.
    for (int column : pendingColumns_)
        rows_.setField(current_, column, pendingOriginal_[static_cast<std::size_t>(column)]);
    pendingColumns_.clear();
    pendingOriginal_.clear();
    if (viewUpdatesHeld_ == 0 && current_ >= 0)
        emit rowsChanged(current_, current_);
}

void Query::revert()
{
    if (!pendingColumns_.empty())
        restorePending();
}

void Query::removeCurrentRow()
{
    if (current_ < 0)
        throw DbError(QStringLiteral("Não há registro atual para excluir"));
    // A pending edit is dropped, not written, so deleteRow gets the values the server holds. The
    // server deletes first; if deleteRow throws, the local rows are untouched.
    revert();
    deleteRow(*connection_, fields(), rows_.rowValues(current_), instantsOf(current_));
    const int removed = current_;
    if (viewUpdatesHeld_ == 0)
        emit rowAboutToBeRemoved(removed);
    std::vector<bool> flags(static_cast<std::size_t>(rowCount()), false);
    flags[static_cast<std::size_t>(removed)] = true;
    rows_.removeRows(flags);
    // instants_ is trimmed with the same flags so it stays row for row with rows_.
    if (!instants_.isEmpty())
        instants_.removeRows(flags);
    // The cursor keeps its index, which now points at the following row. Removing the last of 5
    // rows moves it from 4 to 3 and sets atEnd. Removing the only row leaves -1.
    if (current_ >= rowCount()) {
        current_ = rowCount() - 1;
        atEnd_ = true;
    }
    if (viewUpdatesHeld_ == 0) {
        emit rowRemoved(removed);
        emit cursorMoved(current_);
    }
    emit currentRowChanged();
}

std::uint64_t Query::setAll(const QString& name, const FieldValue& newValue, const StatementRunner& run)
{
    // The column is looked up first, so a missing name throws even on a closed query. A closed or
    // empty query then returns 0 without touching the server.
    const int column = requireField(name);
    if (!open_ || rows_.isEmpty())
        return 0;
    // A pending edit is written first, so the bulk statement and the local loop below work on rows
    // the server already holds.
    submit();
    std::uint64_t found = 0;
    // found is captured by reference and read after run returns, so run must have finished the
    // statement by then. If the statement throws, the rows keep their old values.
    const auto statement = [&](Connection& db) { found = setColumnOfAllRows(db, fields(), column, newValue); };
    if (run)
        run(statement);
    else
        statement(*connection_);
    for (int row = 0; row < rowCount(); ++row)
        rows_.setField(row, column, newValue);
    if (viewUpdatesHeld_ == 0)
        emit rowsChanged(0, rowCount() - 1);
    return found;
}

void Query::holdViewUpdates() { ++viewUpdatesHeld_; }

void Query::releaseViewUpdates()
{
    // Releases nest with holds; only the last one emits the reset pair. A release with nothing
    // held does nothing.
    if (viewUpdatesHeld_ > 0 && --viewUpdatesHeld_ == 0) {
        emit aboutToReset();
        emit refreshed();
    }
}
