#pragma once
// The filtered copy of a table that each server keeps for a verification run: a temporary table
// "tmp_div_<table>" keyed like the local table, with the marks "tmp_marcado" and "tmp_verificado".

#include "BothServers.h"
#include "FilterWhere.h"

#include <QHash>
#include <QString>
#include <QStringList>

class ServerSide;
class Connection;

// The primary-key columns of the table as the side's server describes it (the run's key is the
// local server's), in column order.
QStringList primaryKeyColumns(ServerSide& side, const QString& tabela);
// The key's prefix lengths (a key on the first n characters of a TEXT column), by column name in
// lower case; columns keyed whole are absent.
QHash<QString, int> primaryKeyPrefixes(ServerSide& local, const QString& tabela);

// "tmp_div_<table>"; a name that would pass the server's 64 characters keeps the table name's
// start and ends in a digest of the whole name.
QString snapshotName(const QString& tabela);
// A work table of the same kind for rebuilding a snapshot.
QString rebuildName(const QString& tabela);
QString dropSnapshotSql(const QString& tabela);
// A table's columns as one server describes them, for copying its rows whole and exactly.
struct TableColumns {
    // Every column, those that "select *" gives first, then the INVISIBLE ones it leaves out.
    QStringList names;
    QStringList invisible;
    // Per key column whose collation would take two different texts for one key (case, accents,
    // trailing blanks): its definition under the character set's binary no-pad collation, or the
    // binary one where the server has none (which still takes "a" and "a " for one key).
    QStringList exactKeyDefinitions;

    // "`T`.*" and the invisible columns, as a select list.
    QString selectList(const QString& tabela) const;
};
// Describes the table on the connection's server; keyColumns are the run's (the local key).
TableColumns describeTableColumns(Connection& db, const QString& tabela, const QStringList& keyColumns);

// The statement that builds one server's snapshot; names are back-ticked, the filter is the
// filter builder's text.
QString createSnapshotSql(const QString& tabela, const QStringList& keyColumns, const QString& where,
                          const QHash<QString, int>& keyPrefixes = {}, const TableColumns& columns = {});
// The statement that adds the table's rows that satisfy where to its snapshot.
QString insertIntoSnapshotSql(const QString& tabela, const QString& where, const TableColumns& columns);

// Rows each side's snapshot got, local first.
struct SnapshotRows {
    std::uint64_t local = 0;
    std::uint64_t central = 0;
};

// What a table's snapshots are built from: the local key (in column order) and the run's filter
// rows, which each server gets as its own text.
struct SnapshotInputs {
    QStringList keyColumns;
    QHash<QString, int> keyPrefixes;
    QList<FilterRow> filters;
};

// Drops the table's old snapshot on both servers, then reads the local key and filter; a table
// whose key or filter cannot be read keeps no snapshot. Fails with a clear message when the table
// has no primary key on the local server.
SnapshotInputs prepareSnapshots(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting = {});
