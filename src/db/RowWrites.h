#pragma once
// The statements that change one row of a result's base table on the server, apart from any
// cursor, so that whoever holds the connection (the window or a worker) can run them.
// The row is found by the table's primary key, or by all of its columns when the result has no
// key. A write that matches no row is an error naming the row, never a silent success.

#include "Field.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class Connection;

using RowValues = std::vector<FieldValue>;

// The base table the result's rows come from; fails when they come from none.
QString baseTable(const std::vector<FieldInfo>& fields);

// A value as an SQL literal: numbers (and BIT values) bare, binary as hex, everything else quoted for the connection.
QString sqlLiteral(const Connection& connection, const FieldInfo& field, const FieldValue& value);

// "`column` = value" that holds only for the value's exact bytes: a text column is compared once
// more exactly, as the server allows (ServerFeatures), so that neither the column's collation
// (case, accents, trailing blanks) nor its character set lets it find another row; NULL is
// "is null".
QString exactMatch(const Connection& connection, const FieldInfo& field, const FieldValue& value);
// "`column` in (...)" with the same exactness, for values of one column.
QString exactMatchAny(const Connection& connection, const FieldInfo& field, const QStringList& literals);

// Per TIMESTAMP column that finds a row, its instant in seconds since the epoch (with its
// fractions): the text a session shows is one text for the two instants of a repeated hour.
using RowInstants = std::vector<std::pair<QString, QByteArray>>;

// The condition that finds the row: "`key` = value and ...", a TIMESTAMP key with an instant by
// that instant.
QString rowCondition(const Connection& connection, const std::vector<FieldInfo>& fields, const RowValues& row,
                     const RowInstants& instants = {});

// Writes the changed columns; the row is found by its values before the change.
void updateRow(Connection& connection, const std::vector<FieldInfo>& fields, const RowValues& original,
               const std::vector<std::pair<int, FieldValue>>& changes, const RowInstants& instants = {});
void deleteRow(Connection& connection, const std::vector<FieldInfo>& fields, const RowValues& row,
               const RowInstants& instants = {});

// Sets one column of every row of the base table in a single statement; returns the rows the
// server found, for the caller to hold against the rows it shows.
std::uint64_t setColumnOfAllRows(Connection& connection, const std::vector<FieldInfo>& fields, int column,
                                 const FieldValue& value);
