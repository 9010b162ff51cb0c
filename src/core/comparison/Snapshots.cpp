/*
 * Builds and names the temporary snapshot table each server holds for one table during a
 * comparison run. prepareSnapshots drops any earlier snapshot on both servers, then reads the
 * primary key, its prefix lengths and the active filters from the local server only.
 * describeTableColumns reads one server's columns, and createSnapshotSql and insertIntoSnapshotSql
 * turn these into the statements that fill the snapshot. Snapshot and rebuild names go through one
 * shortening rule, so both fit the server's 64-character limit.
 */
#include "Snapshots.h"
#include "ProgramError.h"

#include "FilterWhere.h"
#include "ResultSet.h"
#include "ServerSide.h"

#include <QCryptographicHash>

#include <algorithm>
#include <stdexcept>

// A row counts only when its "Key" is exactly "PRI", so "UNI" and "MUL" columns are skipped; the
// order is that of the describe rows, and an empty list means no primary key, which
// prepareSnapshots rejects.
QStringList primaryKeyColumns(ServerSide& side, const QString& tabela)
{
    const ResultSet describe = side.db.query(QStringLiteral("describe ") + Connection::quoteName(tabela));
    QStringList columns;
    for (int row = 0; row < describe.rowCount(); ++row)
        if (describe.text(row, QStringLiteral("Key")) == QLatin1String("PRI"))
            columns << describe.text(row, QStringLiteral("Field"));
    return columns;
}

// Only PRIMARY index rows are read, and a NULL Sub_part means the column is keyed whole and gets
// no entry; names are lower-cased so createSnapshotSql finds them whatever the key column's case,
// e.g. a key on the first 10 characters of "Nome" gives {"nome": 10}.
QHash<QString, int> primaryKeyPrefixes(ServerSide& local, const QString& tabela)
{
    const ResultSet index = local.db.query(QStringLiteral("show index from ") + Connection::quoteName(tabela) +
                                           QStringLiteral(" where Key_name = \"PRIMARY\""));
    const int subPart = index.fieldIndex(QStringLiteral("Sub_part"));
    QHash<QString, int> prefixes;
    for (int row = 0; row < index.rowCount(); ++row)
        if (!index.field(row, subPart).null)
            prefixes.insert(index.text(row, QStringLiteral("Column_name")).toLower(),
                            index.text(row, QStringLiteral("Sub_part")).toInt());
    return prefixes;
}

namespace {

QString boundedName(const QString& prefix, const QString& tabela)
{
    constexpr qsizetype MaxName = 64;
    const QString name = prefix + tabela;
    if (name.size() <= MaxName)
        return name;
    // A name that fits is used as is; otherwise the first 16 hex digits of the MD5 of the whole
    // table name keep two long names with one start apart. With "tmp_div_" (8 characters) the
    // table name keeps 64 - 8 - 17 = 39 characters, and 8 + 39 + 1 + 16 = 64.
    const QByteArray digest =
        QCryptographicHash::hash(tabela.toUtf8(), QCryptographicHash::Md5).toHex().left(16);
    return prefix + tabela.left(MaxName - prefix.size() - 17) + QLatin1Char('_') + QString::fromLatin1(digest);
}

}  // namespace

QString snapshotName(const QString& tabela) { return boundedName(QStringLiteral("tmp_div_"), tabela); }

QString rebuildName(const QString& tabela) { return boundedName(QStringLiteral("tmp_dvn_"), tabela); }

QString dropSnapshotSql(const QString& tabela)
{
    return QStringLiteral("drop temporary table if exists ") + Connection::quoteName(snapshotName(tabela));
}

TableColumns describeTableColumns(Connection& db, const QString& tabela, const QStringList& keyColumns)
{
    const ResultSet describe = db.query(QStringLiteral("show full columns from ") + Connection::quoteName(tabela));
    TableColumns columns;
    QStringList visible;
    for (int row = 0; row < describe.rowCount(); ++row) {
        const QString name = describe.text(row, QStringLiteral("Field"));
        // INVISIBLE columns are kept apart because "select *" leaves them out; selectList adds
        // them back by name.
        if (describe.text(row, QStringLiteral("Extra")).contains(QLatin1String("INVISIBLE"), Qt::CaseInsensitive))
            columns.invisible << name;
        else
            visible << name;
        // The key match ignores case, since keyColumns come from the local server and this server
        // may spell the names differently.
        const bool key = std::any_of(keyColumns.begin(), keyColumns.end(),
                                     [&](const QString& k) { return k.compare(name, Qt::CaseInsensitive) == 0; });
        const QString collation = describe.text(row, QStringLiteral("Collation"));
        // Non-key columns and columns with no collation (numbers, dates) need no definition of
        // their own.
        if (!key || collation.isEmpty() || collation.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
            continue;
        // The character set is the collation's text before its first underscore, e.g.
        // "utf8mb4_general_ci" gives "utf8mb4"; a definition is added only when the column's
        // collation is not already the exact one the server features name.
        const QString charset = collation.section(QLatin1Char('_'), 0, 0);
        const QString exact = db.features().keyCollation(charset);
        if (collation.compare(exact, Qt::CaseInsensitive) != 0)
            columns.exactKeyDefinitions << QStringLiteral("%1 %2 character set %3 collate %4")
                                               .arg(Connection::quoteName(name), describe.text(row, QStringLiteral("Type")),
                                                    charset, exact);
    }
    // This order must match selectList, where "T.*" yields the visible columns and the invisible
    // ones follow; insertIntoSnapshotSql names its targets in this order.
    columns.names = visible + columns.invisible;
    return columns;
}

QString TableColumns::selectList(const QString& tabela) const
{
    const QString table = Connection::quoteName(tabela);
    QString list = table + QStringLiteral(".*");
    for (const QString& name : invisible)
        list += QLatin1Char(',') + table + QLatin1Char('.') + Connection::quoteName(name);
    return list;
}

QString createSnapshotSql(const QString& tabela, const QStringList& keyColumns, const QString& where,
                          const QHash<QString, int>& keyPrefixes, const TableColumns& columns)
{
    QStringList quotedKey;
    QStringList keyParts;
    for (const QString& column : keyColumns) {
        quotedKey << Connection::quoteName(column);
        // value() gives 0 for a column absent from the hash, which then stays whole; a prefix of
        // 10 gives "`c`(10)", so the key can index a TEXT column.
        const int prefix = keyPrefixes.value(column.toLower());
        keyParts << quotedKey.last() + (prefix > 0 ? QStringLiteral("(%1)").arg(prefix) : QString());
    }
    const QString key = quotedKey.join(QLatin1Char(','));
    const QString table = Connection::quoteName(tabela);
    // A trailing comma is added only when there are definitions, so "primary key(" follows either
    // directly or after them.
    const QString definitions =
        columns.exactKeyDefinitions.isEmpty() ? QString() : columns.exactKeyDefinitions.join(QLatin1Char(',')) + QLatin1Char(',');
    // Every copied row gets "N" in both mark columns.
    return QStringLiteral("create temporary table ") + Connection::quoteName(snapshotName(tabela)) + QStringLiteral(" (") +
           definitions + QStringLiteral("primary key(") + keyParts.join(QLatin1Char(',')) + QStringLiteral("))") +
           QStringLiteral(" select ") + columns.selectList(tabela) +
           QStringLiteral(",\"N\" as tmp_marcado, \"N\" as tmp_verificado ") + QStringLiteral("from ") + table +
           QStringLiteral(" where ") + where + QStringLiteral(" order by ") + key;
}

QString insertIntoSnapshotSql(const QString& tabela, const QString& where, const TableColumns& columns)
{
    // Named columns: a key column given a definition of its own stands first in the snapshot.
    QStringList targets;
    for (const QString& name : columns.names)
        targets << Connection::quoteName(name);
    // The two marks close the target list, matching the two "N" values after the select list.
    targets << QStringLiteral("tmp_marcado") << QStringLiteral("tmp_verificado");
    return QStringLiteral("insert into ") + Connection::quoteName(snapshotName(tabela)) + QStringLiteral(" (") +
           targets.join(QLatin1Char(',')) + QStringLiteral(") select ") + columns.selectList(tabela) +
           QStringLiteral(",\"N\",\"N\" from ") + Connection::quoteName(tabela) + QStringLiteral(" where ") + where;
}

SnapshotInputs prepareSnapshots(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting)
{
    const QString drop = dropSnapshotSql(tabela);
    onBothServers(
        servers,
        [&drop](ServerSide&, Connection& db) {
            db.neutraliseSessionModes();
            // The old snapshot is dropped on both servers before anything is read, so a failure
            // below leaves none from an earlier run.
            db.exec(drop);
        },
        whileWaiting);

    // Key, prefixes and filters all come from the local server; the central server's own key is
    // not consulted here.
    SnapshotInputs inputs{primaryKeyColumns(servers.local, tabela), primaryKeyPrefixes(servers.local, tabela),
                          readActiveFilters(servers.local, tabela)};
    // A missing key is reported before a missing filter.
    if (inputs.keyColumns.isEmpty())
        throw ProgramError(
            QStringLiteral("A tabela %1 não tem chave primária no servidor local; não é possível compará-la").arg(tabela));
    if (inputs.filters.isEmpty())
        throw ProgramError(QStringLiteral("A tabela %1 não tem filtro ativo").arg(tabela));
    return inputs;
}
