#pragma once
// filters/: what the technician chooses before a run: the tables (TableSelection), the per-column
// filters (FilterEditor) and the WHERE text they make (FilterWhere), kept in the work tables here.
//
// The run's work tables on the local connection, and every statement on them: the chosen tables
// ("tmp_tabelas") and the per-column filters ("tmp_filtros"). Names are as wide as the server
// allows a name (64 characters). Each call reads or writes what it needs and leaves no cursor open.

#include <QList>
#include <QString>
#include <QStringList>

class Connection;

// One line of "tmp_filtros": a column of a chosen table and the filter given to it. The editor
// lists every column; a run takes only the marked lines with a connective, a comparison and a value.
struct FilterRow {
    QString tabela;
    QString campo;
    QString tipo;         // describe's type text
    bool marcado = false;
    QString conectivo;    // "AND" or "OR"
    QString comparativo;  // one of comparisonCaptions()
    QString valor1;
    QString valor2;       // the upper bound of "Entre"

    // "date" and "datetime" columns take a date and a time; "time" and "timestamp" do not.
    bool isDateField() const { return tipo.contains(QLatin1String("date")); }
};

QString createTablesTableSql();
QString createFiltersTableSql();

// "tmp_tabelas" made anew with the names, in order; true when it holds at least one.
bool writeTableList(Connection& local, const QStringList& names);
// The names in "tmp_tabelas", in the order they were written.
QStringList readTableList(Connection& local);
void removeFromTableList(Connection& local, const QString& tabela);

// "tmp_filtros" made anew, empty.
void createFiltersTable(Connection& local);
// An unmarked line for the column.
void insertFilterField(Connection& local, const QString& tabela, const QString& campo, const QString& tipo);
// The table's lines, in descending order of column name.
QList<FilterRow> readFilterRows(Connection& local, const QString& tabela);
// Writes the line's filter (connective, comparison, both values, the mark), found by its table
// and column.
void saveFilterRow(Connection& local, const FilterRow& row);
// The table's marked lines, in the server's order; each carries only its connective, comparison
// and first value, which is all the editor's OK rule looks at.
QList<FilterRow> readMarkedFilterRows(Connection& local, const QString& tabela);
// The table's marked lines with a connective, a comparison and a first value, in the server's order.
QList<FilterRow> readActiveFilterRows(Connection& local, const QString& tabela);
