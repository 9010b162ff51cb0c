#pragma once
// filters/: what the technician chooses before a run: the tables (TableSelection), the per-column
// filters (FilterEditor) and the WHERE text they make (FilterWhere), kept in the work tables here.
//
// The run's work tables on the local connection, and every statement on them: the chosen tables
// ("tmp_tabelas") and the per-column filters ("tmp_filtros"). Names are as wide as the server
// allows a name (64 characters). Each call reads or writes what it needs and leaves no cursor open.

#include <QString>
#include <QStringList>

class Connection;
class ResultSet;

QString createTablesTableSql();
QString createFiltersTableSql();

// "tmp_tabelas" made anew with the names, in order; true when it holds at least one.
bool writeTableList(Connection& local, const QStringList& names);
// The names in "tmp_tabelas", in the server's order.
QStringList readTableList(Connection& local);
void removeFromTableList(Connection& local, const QString& tabela);

// "tmp_filtros" made anew, empty.
void createFiltersTable(Connection& local);
void insertFilterField(Connection& local, const QString& tabela, const QString& campo, const QString& tipo);
// The table's filter rows, every column, in descending order of column name.
ResultSet readFilterRows(Connection& local, const QString& tabela);
// One column's filter: comparison, connective, both values and the mark.
struct FilterFieldValues {
    QString campo, conectivo, comparativo, valor1, valor2, marcado;
};
void saveFilterField(Connection& local, const QString& tabela, const FilterFieldValues& field);
// The table's marked filter rows (valor1, conectivo, comparativo), in the server's order.
ResultSet readMarkedFilterRows(Connection& local, const QString& tabela);
// The table's active, complete filter rows, every column, in the server's order.
ResultSet readActiveFilterRows(Connection& local, const QString& tabela);
