#include "ServerSide.h"

ServerSide::ServerSide(Side side) : side_(side)
{
    QFiltros.setSql(QStringLiteral("select * from tmp_tabelas"));
    DB.setServerName(QStringLiteral("servidor ") + label());
}

ServerSide::~ServerSide() = default;

QString ServerSide::label() const { return side_ == Side::Local ? QStringLiteral("local") : QStringLiteral("central"); }

void ServerSide::Exec(const QString& sql)
{
    Query statement(DB);
    statement.setSql(sql);
    statement.execSql();
}

std::unique_ptr<Query> ServerSide::Open(const QString& sql)
{
    auto query = std::make_unique<Query>(DB);
    query->setSql(sql);
    query->open();
    return query;
}
