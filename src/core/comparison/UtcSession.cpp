#include "UtcSession.h"

#include "Connection.h"

#include <QDateTime>

#include <algorithm>

UtcSession::UtcSession(Connection& db, bool needed) : db_(db), needed_(needed)
{
    // A stretch that could not switch back (a stopped walk) still left the own zone in the
    // variable: it is kept rather than replaced by UTC.
    if (needed_)
        db_.exec(QStringLiteral("set @tessivar_time_zone = coalesce(@tessivar_time_zone, @@session.time_zone), "
                                "time_zone = '+00:00'"));
}

UtcSession::~UtcSession()
{
    if (!needed_)
        return;
    try {
        db_.exec(QStringLiteral("set time_zone = @tessivar_time_zone, @tessivar_time_zone = null"));
    } catch (const DbError&) {
        // A stopped walk leaves the connection refusing statements; the next stretch ends in the
        // own zone again.
    }
}

QString UtcSession::shownInOwnZone(const QString& column)
{
    return QStringLiteral("convert_tz(%1, '+00:00', @tessivar_time_zone)").arg(Connection::quoteName(column));
}

QString UtcSession::instantOfOwnZoneText(const QString& literal)
{
    return QStringLiteral("convert_tz(%1, @tessivar_time_zone, '+00:00')").arg(literal);
}

QByteArray utcTextOfInstant(const QByteArray& instant)
{
    const qsizetype dot = instant.indexOf('.');
    bool whole = false;
    const qint64 seconds = instant.left(dot < 0 ? instant.size() : dot).toLongLong(&whole);
    const QByteArray fraction = dot < 0 ? QByteArray() : instant.mid(dot);
    if (!whole || seconds <= 0 ||
        !std::all_of(fraction.begin() + (fraction.isEmpty() ? 0 : 1), fraction.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1() +
           fraction;
}
