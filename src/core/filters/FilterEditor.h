#pragma once
// What the filter editor does on the local server: "tmp_filtros" built from the chosen tables'
// columns, a table's field list read back, and the OK rule that narrows "tmp_tabelas". Each
// edit is written at once as its filter row (WorkTables).

#include "WorkTables.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

class ServerSide;

// The stored value columns hold any value a compared column holds, so the editors take whatever
// is typed or pasted, whole.
constexpr int FilterValueMaxLength = std::numeric_limits<int>::max();

// The chosen tables, read from "tmp_tabelas", last first.
QStringList loadFilterTables(ServerSide& side);

// Drops and recreates "tmp_filtros" with one unmarked row per column of each table. A table whose
// columns cannot be listed (missing, a type text the insert refuses) keeps the rows listed so far.
void createFilterRows(ServerSide& side, const QStringList& tables);

// The table's field list, one filter row per column, in ascending order of name.
QList<FilterRow> loadFieldList(ServerSide& side, const QString& tabela);

// A date value as stored: year/month/day, a blank and the time; blanks of a half-typed time
// become zeros.
QString storedDateValue(const QDate& date, const QString& maskedTime);
// The date and time parts of a stored date value; fails when the date part is not a date.
struct StoredDate {
    QDate date;
    QString time;
};
StoredDate parseStoredDate(const QString& value);

enum class OkResult {
    Confirmed,       // "tmp_tabelas" narrowed
    BlankFields,     // the first marked field lacks a connective, comparison or value
    NoMarkedField,   // the current table has no marked field
};
inline const QString BlankFieldsMessage = QStringLiteral("Campos em branco.");
inline const QString NoMarkedFieldMessage =
    QStringLiteral("Nenhuma tabela selecionada.\r\nSelecione a tabela desejada com o botão F5.");

// The OK rule over the current table's field list; on success every table whose first marked
// filter row is incomplete, or that has none, leaves "tmp_tabelas".
OkResult confirmFilters(ServerSide& side, const QList<FilterRow>& currentFields);
