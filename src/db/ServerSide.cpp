/*
 * Gives each side's connection a name built from the side's label. exec and open run statements on
 * that connection directly from the calling thread.
 */
#include "ServerSide.h"

ServerSide::ServerSide(Side side) : side_(side)
{
    db.setServerName(QStringLiteral("servidor ") + label());
}

ServerSide::~ServerSide() = default;

QString sideLabel(Side side) { return side == Side::Local ? QStringLiteral("local") : QStringLiteral("central"); }

QString ServerSide::label() const { return sideLabel(side_); }

void ServerSide::exec(const QString& sql)
{
    Query statement(db);
    statement.setSql(sql);
    // The Query lives only for this call.
    statement.exec();
}

std::unique_ptr<Query> ServerSide::open(const QString& sql)
{
    auto query = std::make_unique<Query>(db);
    query->setSql(sql);
    query->open();
    return query;
}
