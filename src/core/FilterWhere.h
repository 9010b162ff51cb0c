#pragma once
// Per-column filters of a verification run, kept in "tmp_filtros" on the local connection, and the
// WHERE text they make for a table's snapshot.

#include <QString>
#include <QStringList>

class Connection;
class ServerSide;

// The fifteen comparison captions, in the order the filter editor offers them.
const QStringList& ComparisonCaptions();
inline const QString BetweenCaption = QStringLiteral("Entre (>= e <=)");
inline const QString IsNullCaption = QStringLiteral("É Nulo");
inline const QString IsNotNullCaption = QStringLiteral("Não é nulo");

// The condition that follows a column name, beginning with a blank; values are quoted and
// escaped for the connection. Fails on a caption outside the list.
QString ComparativoToSql(const Connection& connection, const QString& comparativo, const QString& valor1,
                         const QString& valor2);

// The condition text of the table's active, complete filters (without "where"); empty when none.
// Leaves the local filter cursor open on the filter rows it read.
QString BuildFilterWhere(ServerSide& dm, const QString& tabela);
