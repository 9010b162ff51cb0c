#pragma once
// The replicated tables a technician may verify, the marks set on them in the selection window,
// and the work table "tmp_tabelas" that carries the chosen ones into the rest of the run.

#include <QString>
#include <QStringList>

#include <vector>

class Query;
class ServerSide;

// The listing of replicated tables on the local server: upper-cased names, each once, all unmarked.
QString tableListingSql();

inline const QString MarkedFlag = QStringLiteral("S");
inline const QString UnmarkedFlag = QStringLiteral("N");

// The window's own copy of the listing; marks set here never reach the server.
class TableMarks {
public:
    struct Row {
        QString tabela;
        QString marcado;
    };

    // Replaces the list by the rows of an open listing (columns "tabela" and "marcado").
    void load(const Query& listing);
    void clear() { rows_.clear(); }

    int count() const { return static_cast<int>(rows_.size()); }
    const Row& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    bool isMarked(int index) const;
    // "S" becomes "N"; anything else becomes "S". Out-of-range rows are ignored.
    void toggle(int index);

    QStringList names() const;
    // The names of the marked rows, in list order.
    QStringList markedNames() const;

private:
    std::vector<Row> rows_;
};

// Why the listing holds no table, for the technician: the local server's "comunicacao" is empty,
// or none of its rows names a table the listing takes. Counts its rows to tell which.
QString noReplicatedTablesText(ServerSide& local);

// Drops, recreates and fills "tmp_tabelas" with the given names in order, then reads it back.
// Returns true when the table holds at least one row.
bool writeSelectedTables(ServerSide& local, const QStringList& names);
