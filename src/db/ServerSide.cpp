#include "ServerSide.h"

ServerSide::ServerSide(Side side) : side_(side)
{
    DB.setServerName(QStringLiteral("servidor ") + label());
}

ServerSide::~ServerSide() = default;

QString sideLabel(Side side) { return side == Side::Local ? QStringLiteral("local") : QStringLiteral("central"); }

QString ServerSide::label() const { return sideLabel(side_); }

void ServerSide::exec(const QString& sql)
{
    Query statement(DB);
    statement.setSql(sql);
    statement.execSql();
}

std::unique_ptr<Query> ServerSide::open(const QString& sql)
{
    auto query = std::make_unique<Query>(DB);
    query->setSql(sql);
    query->open();
    return query;
}
