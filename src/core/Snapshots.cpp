#include "Snapshots.h"

#include "FilterWhere.h"
#include "Query.h"
#include "ServerSide.h"

#include <stdexcept>

QStringList PrimaryKeyColumns(ServerSide& local, const QString& tabela)
{
    Query& describe = local.QSelect;
    describe.setSql(QStringLiteral("describe ") + Connection::quoteName(tabela));
    describe.open();
    QStringList columns;
    for (describe.first(); !describe.eof(); describe.next())
        if (describe.text(QStringLiteral("Key")) == QLatin1String("PRI"))
            columns << describe.text(QStringLiteral("Field"));
    return columns;
}

QString JoinWithCommas(const QStringList& names)
{
    QString text;
    for (const QString& name : names)
        text += QLatin1Char(',') + name;
    return text.mid(1);
}

QString SnapshotName(const QString& tabela) { return QStringLiteral("tmp_div_") + tabela; }

QString DropSnapshotSql(const QString& tabela)
{
    return QStringLiteral("drop temporary table if exists ") + Connection::quoteName(SnapshotName(tabela));
}

QString CreateSnapshotSql(const QString& tabela, const QStringList& keyColumns, const QString& where)
{
    QStringList quotedKey;
    for (const QString& column : keyColumns)
        quotedKey << Connection::quoteName(column);
    const QString key = JoinWithCommas(quotedKey);
    const QString table = Connection::quoteName(tabela);
    return QStringLiteral("create temporary table ") + Connection::quoteName(SnapshotName(tabela)) +
           QStringLiteral(" (primary key(") + key + QStringLiteral("))") + QStringLiteral(" select ") + table +
           QStringLiteral(".*,\"N\" as tmp_marcado, \"N\" as tmp_verificado ") + QStringLiteral("from ") + table +
           QStringLiteral(" where ") + where + QStringLiteral(" order by ") + key;
}

SnapshotInputs PrepareSnapshots(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting)
{
    const QString drop = DropSnapshotSql(tabela);
    OnBothServers(servers, [&drop](ServerSide&, Connection& db) { db.exec(drop); }, whileWaiting);

    SnapshotInputs inputs{PrimaryKeyColumns(servers.local, tabela), BuildFilterWhere(servers.local, tabela)};
    if (inputs.keyColumns.isEmpty())
        throw std::runtime_error(
            QStringLiteral("A tabela %1 não tem chave primária no servidor local; não é possível compará-la")
                .arg(tabela)
                .toStdString());
    if (inputs.where.isEmpty())
        throw std::runtime_error(QStringLiteral("A tabela %1 não tem filtro ativo").arg(tabela).toStdString());
    return inputs;
}
