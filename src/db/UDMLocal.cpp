/*
 * Sets up the local holder, giving the filter query its fixed statement. It also runs or opens
 * statements on the local connection.
 */
#include "UDMLocal.h"

TDMLocal::TDMLocal() { QLocalFiltros.setSql(QStringLiteral("select * from tmp_tabelas")); }

TDMLocal::~TDMLocal() = default;

void TDMLocal::ExecLocal(const QString& sql)
{
    Query statement(DBLocal);
    statement.setSql(sql);
    // The Query is discarded after running.
    statement.execSql();
}

std::unique_ptr<Query> TDMLocal::OpenLocal(const QString& sql)
{
    auto query = std::make_unique<Query>(DBLocal);
    query->setSql(sql);
    query->open();
    return query;
}
