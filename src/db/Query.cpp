#include "Query.h"

#include <algorithm>
#include <utility>

Query::Query(Connection& connection, QObject* parent) : QObject(parent), connection_(&connection) {}

Query::~Query() = default;

void Query::addSql(const QString& line)
{
    if (!sql_.isEmpty())
        sql_ += QLatin1Char('\n');
    sql_ += line;
}

void Query::open()
{
    close();
    replaceRows(connection_->query(sql_));
}

void Query::adopt(ResultSet rows, const QString& sql, ResultSet instants)
{
    close();
    sql_ = sql;
    instants_ = instants.rowCount() == rows.rowCount() ? std::move(instants) : ResultSet();
    replaceRows(std::move(rows));
}

RowInstants Query::instantsOf(int row) const
{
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
    if (controlsDisabled_ == 0)
        emit aboutToReset();
    rows_ = std::move(rows);
    open_ = true;
    current_ = rows_.isEmpty() ? -1 : 0;
    eof_ = rows_.isEmpty();
    bof_ = true;
    if (controlsDisabled_ == 0)
        emit refreshed();
    emit afterScroll();
}

std::uint64_t Query::execSql()
{
    close();
    return connection_->exec(sql_);
}

void Query::close()
{
    if (!open_)
        return;
    post();
    if (controlsDisabled_ == 0)
        emit aboutToReset();
    open_ = false;
    rows_ = ResultSet();
    instants_ = ResultSet();
    current_ = -1;
    eof_ = bof_ = true;
    if (controlsDisabled_ == 0)
        emit refreshed();
}

void Query::setCurrent(int row)
{
    if (row != current_) {
        post();
        current_ = row;
        if (controlsDisabled_ == 0)
            emit cursorMoved(row);
    }
    emit afterScroll();
}

void Query::first()
{
    if (!rows_.isEmpty())
        setCurrent(0);
    eof_ = rows_.isEmpty();
    bof_ = true;
}

void Query::last()
{
    if (!rows_.isEmpty())
        setCurrent(recordCount() - 1);
    eof_ = true;
    bof_ = rows_.isEmpty();
}

void Query::next()
{
    if (current_ + 1 < recordCount()) {
        bof_ = false;
        eof_ = false;
        setCurrent(current_ + 1);
    } else {
        eof_ = true;
    }
}

void Query::prior()
{
    if (current_ > 0) {
        bof_ = false;
        eof_ = false;
        setCurrent(current_ - 1);
    } else {
        bof_ = true;
    }
}

void Query::moveTo(int row)
{
    if (row < 0 || row >= recordCount())
        return;
    eof_ = bof_ = false;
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
    if (row < 0 || row >= recordCount())
        return std::nullopt;
    field(column);
    return rows_.field(row, column).copy();
}

QString Query::text(int row, int column) const
{
    const FieldInfo& info = field(column);
    if (row < 0 || row >= recordCount())
        return {};
    return fieldText(info, rows_.field(row, column));
}

void Query::setValue(const QString& name, const FieldValue& newValue)
{
    const int column = requireField(name);
    if (current_ < 0)
        throw DbError(QStringLiteral("Não há registro atual para alterar"));
    if (pendingColumns_.empty())
        pendingOriginal_ = rows_.rowValues(current_);
    rows_.setField(current_, column, newValue);
    if (std::find(pendingColumns_.begin(), pendingColumns_.end(), column) == pendingColumns_.end())
        pendingColumns_.push_back(column);
    if (controlsDisabled_ == 0)
        emit rowsChanged(current_, current_);
}

void Query::post()
{
    if (pendingColumns_.empty())
        return;
    std::vector<std::pair<int, FieldValue>> changes;
    for (int column : pendingColumns_)
        changes.emplace_back(column, rows_.field(current_, column).copy());
    try {
        updateRow(*connection_, fields(), pendingOriginal_, changes, instantsOf(current_));
    } catch (...) {
        restorePending();
        throw;
    }
    pendingColumns_.clear();
    pendingOriginal_.clear();
}

void Query::restorePending()
{
    for (int column : pendingColumns_)
        rows_.setField(current_, column, pendingOriginal_[static_cast<std::size_t>(column)]);
    pendingColumns_.clear();
    pendingOriginal_.clear();
    if (controlsDisabled_ == 0 && current_ >= 0)
        emit rowsChanged(current_, current_);
}

void Query::cancelPending()
{
    if (!pendingColumns_.empty())
        restorePending();
}

void Query::deleteCurrent()
{
    if (current_ < 0)
        throw DbError(QStringLiteral("Não há registro atual para excluir"));
    cancelPending();
    deleteRow(*connection_, fields(), rows_.rowValues(current_), instantsOf(current_));
    const int removed = current_;
    if (controlsDisabled_ == 0)
        emit rowAboutToBeRemoved(removed);
    std::vector<bool> flags(static_cast<std::size_t>(recordCount()), false);
    flags[static_cast<std::size_t>(removed)] = true;
    rows_.removeRows(flags);
    if (!instants_.isEmpty())
        instants_.removeRows(flags);
    if (current_ >= recordCount()) {
        current_ = recordCount() - 1;
        eof_ = true;
    }
    if (controlsDisabled_ == 0) {
        emit rowRemoved(removed);
        emit cursorMoved(current_);
    }
    emit afterScroll();
}

void Query::setAll(const QString& name, const FieldValue& newValue, const StatementRunner& run)
{
    const int column = requireField(name);
    if (!open_ || rows_.isEmpty())
        return;
    post();
    const auto statement = [&](Connection& db) {
        setColumnOfAllRows(db, fields(), column, newValue, static_cast<std::uint64_t>(recordCount()));
    };
    if (run)
        run(statement);
    else
        statement(*connection_);
    for (int row = 0; row < recordCount(); ++row)
        rows_.setField(row, column, newValue);
    if (controlsDisabled_ == 0)
        emit rowsChanged(0, recordCount() - 1);
}

void Query::disableControls() { ++controlsDisabled_; }

void Query::enableControls()
{
    if (controlsDisabled_ > 0 && --controlsDisabled_ == 0) {
        emit aboutToReset();
        emit refreshed();
    }
}
