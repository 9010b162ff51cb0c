/*
 * Builds the temporary snapshot tables of one table on both servers. prepareSnapshots drops any
 * earlier snapshot on both sides, then reads the primary key, its prefix lengths and the active
 * filters from the local server. createSnapshotSql turns those into the create statement. Names
 * stay within 64 characters by trimming the table name and adding a digest.
 */
#include "Snapshots.h"
#include "ProgramError.h"

#include "FilterWhere.h"
#include "ResultSet.h"
#include "ServerSide.h"

#include <QCryptographicHash>

#include <stdexcept>

// Key columns come in the order describe lists them, so a composite key keeps its column order; an
// empty list means no primary key.
QStringList primaryKeyColumns(ServerSide& side, const QString& tabela)
{
    const ResultSet describe = side.db.query(QStringLiteral("describe ") + Connection::quoteName(tabela));
    QStringList columns;
    for (int row = 0; row < describe.rowCount(); ++row)
        if (describe.text(row, QStringLiteral("Key")) == QLatin1String("PRI"))
            columns << describe.text(row, QStringLiteral("Field"));
    return columns;
}

// Only prefix-indexed key parts (non-NULL Sub_part) get an entry, under the lower-cased column
// name; a whole-column part is absent and later reads as 0.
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

// With prefix "tmp_div_" (8 characters), a table name of up to 56 characters stays whole; a
// 60-character name keeps its first 39 characters, then "_" and 16 hex digits of the MD5 of the
// whole name, 8 + 39 + 1 + 16 = 64, so long names sharing their start still differ.
QString boundedName(const QString& prefix, const QString& tabela)
{
    constexpr qsizetype MaxName = 64;
    const QString name = prefix + tabela;
    if (name.size() <= MaxName)
        return name;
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

QString createSnapshotSql(const QString& tabela, const QStringList& keyColumns, const QString& where,
                          const QHash<QString, int>& keyPrefixes)
{
    QStringList quotedKey;
    QStringList keyParts;
    for (const QString& column : keyColumns) {
        quotedKey << Connection::quoteName(column);
        // Lower-cased to match the keys from primaryKeyPrefixes; an unlisted column gives 0 and is
        // keyed whole, while a prefixed one gets "(n)" as on the source table.
        const int prefix = keyPrefixes.value(column.toLower());
        keyParts << quotedKey.last() + (prefix > 0 ? QStringLiteral("(%1)").arg(prefix) : QString());
    }
    const QString key = quotedKey.join(QLatin1Char(','));
    const QString table = Connection::quoteName(tabela);
    return QStringLiteral("create temporary table ") + Connection::quoteName(snapshotName(tabela)) +
           QStringLiteral(" (primary key(") + keyParts.join(QLatin1Char(',')) + QStringLiteral("))") + QStringLiteral(" select ") + table +
           QStringLiteral(".*,\"N\" as tmp_marcado, \"N\" as tmp_verificado ") + QStringLiteral("from ") + table +
           QStringLiteral(" where ") + where + QStringLiteral(" order by ") + key;
}

SnapshotInputs prepareSnapshots(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting)
{
    const QString drop = dropSnapshotSql(tabela);
    // Dropped on both servers first so a snapshot left in the session by an earlier comparison of
    // the same table cannot make the create fail.
    onBothServers(servers, [&drop](ServerSide&, Connection& db) { db.exec(drop); }, whileWaiting);

    SnapshotInputs inputs{primaryKeyColumns(servers.local, tabela), primaryKeyPrefixes(servers.local, tabela),
                          readActiveFilters(servers.local, tabela)};
    if (inputs.keyColumns.isEmpty())
        throw ProgramError(
            QStringLiteral("A tabela %1 não tem chave primária no servidor local; não é possível compará-la").arg(tabela));
    if (inputs.filters.isEmpty())
        throw ProgramError(QStringLiteral("A tabela %1 não tem filtro ativo").arg(tabela));
    return inputs;
}
