#pragma once
// Per-column filters of a verification run, kept in "tmp_filtros" on the local connection, and the
// WHERE text they make for a table's snapshot.

#include "WorkTables.h"

#include <QString>
#include <QList>
#include <QStringList>

#include <functional>

class Connection;
class ServerSide;

// The fifteen comparison captions, in the order the filter editor offers them.
const QStringList& comparisonCaptions();
inline const QString BetweenCaption = QStringLiteral("Entre (>= e <=)");
inline const QString IsNullCaption = QStringLiteral("É Nulo");
inline const QString IsNotNullCaption = QStringLiteral("Não é nulo");

// The condition that follows a column name, beginning with a blank; values are quoted and
// escaped for the connection. Fails on a caption outside the list.
QString comparisonSql(const Connection& connection, const QString& comparativo, const QString& valor1,
                         const QString& valor2);

// The table's active, complete filter rows, in the server's order of "tmp_filtros" (on the local
// connection): the ones a run applies.
QList<FilterRow> readActiveFilters(ServerSide& local, const QString& tabela);

// How a filter reads a column other than by its back-ticked name (a TIMESTAMP read in UTC while
// the technician typed times of the session's own zone, say).
struct FilterColumn {
    // The column's text for a comparison with a pattern (LIKE); empty: the name.
    QString asText;
    // Turns a quoted value into the literal a comparison by value takes; none: the quoted value.
    std::function<QString(const QString& literal)> valueLiteral;
};

// The condition text of the rows (without "where"), with values quoted for the server that runs
// it; empty when there are none. columnReading, when given, says how a column is read.
QString filterWhereText(const QList<FilterRow>& rows, const Connection& target,
                        const std::function<FilterColumn(const QString& campo)>& columnReading = {});

// The condition text of the table's active, complete filters for the local server.
QString buildFilterWhere(ServerSide& side, const QString& tabela);
