#pragma once
// Per-column filters of a verification run, kept in "tmp_filtros" on the local connection, and the
// WHERE text they make for a table's snapshot.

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

// One active, complete filter row of a table, as "tmp_filtros" holds it.
struct FilterRow {
    QString campo;
    QString conectivo;
    QString comparativo;
    QString valor1;
    QString valor2;
};

// The table's active, complete filter rows, in the server's order of "tmp_filtros" (on the local
// connection).
QList<FilterRow> readActiveFilters(ServerSide& local, const QString& tabela);

// The condition text of the rows (without "where"), with values quoted for the server that runs
// it; empty when there are none. columnExpression, when given, says how a column is read (a
// TIMESTAMP shown in another zone, say); by default the back-ticked name.
QString filterWhereText(const QList<FilterRow>& rows, const Connection& target,
                        const std::function<QString(const QString& campo)>& columnExpression = {});

// The condition text of the table's active, complete filters for the local server.
QString buildFilterWhere(ServerSide& side, const QString& tabela);
