#include "ServerFeatures.h"

#include "Connection.h"
#include "ResultSet.h"

#include <errmsg.h>

namespace {

const QString Utf8mb4 = QStringLiteral("utf8mb4");

// A text as its utf8mb4 bytes: compared so, no collation pads or folds it.
QString asBytes(const QString& expression)
{
    return QStringLiteral("cast(convert(%1 using utf8mb4) as binary)").arg(expression);
}

}  // namespace

ServerFeatures ServerFeatures::mySql57() { return {}; }

ServerFeatures ServerFeatures::mySql8()
{
    ServerFeatures features;
    features.noPadBinaryCollations = {QStringLiteral("utf8mb4_0900_bin")};
    features.cachesTableStatistics = true;
    return features;
}

ServerFeatures ServerFeatures::of(Connection& db)
{
    // The collations and the process list's statement id in one round trip. information_schema.columns
    // answers with no row where the column (or the table) is missing, never with an error.
    const ResultSet found = db.query(QStringLiteral(
        "select 'collation', convert(collation_name using utf8mb4) from information_schema.collations"
        " where right(collation_name, 10) = '_nopad_bin' or collation_name = 'utf8mb4_0900_bin'"
        " union all"
        " select 'column', convert(column_name using utf8mb4) from information_schema.columns"
        " where table_schema = 'information_schema' and table_name = 'PROCESSLIST' and column_name = 'QUERY_ID'"));
    ServerFeatures features;
    for (int row = 0; row < found.rowCount(); ++row) {
        const FieldRef value = found.field(row, 1);
        if (found.field(row, 0).bytes() == "collation")
            features.noPadBinaryCollations << QString::fromUtf8(value.data, value.size).toLower();
        else
            features.stopsByQueryId = true;
    }
    features.cachesTableStatistics =
        !db.query(QStringLiteral("show variables where variable_name = 'information_schema_stats_expiry'")).isEmpty();
    return features;
}

QStringList ServerFeatures::sessionStatements() const
{
    QStringList statements;
    // The choice of a comparison reads each table's row count: yesterday's would mislead it.
    if (cachesTableStatistics)
        statements << QStringLiteral("set session information_schema_stats_expiry = 0");
    return statements;
}

QString ServerFeatures::exactCollation(const QString& charset) const
{
    const QString lower = charset.toLower();
    for (const QString& name : {lower + QStringLiteral("_nopad_bin"), lower + QStringLiteral("_0900_bin")})
        if (noPadBinaryCollations.contains(name))
            return name;
    return {};
}

QString ServerFeatures::keyCollation(const QString& charset) const
{
    const QString exact = exactCollation(charset);
    return exact.isEmpty() ? charset.toLower() + QStringLiteral("_bin") : exact;
}

QString ServerFeatures::exactEquals(const QString& expression, const QString& literal) const
{
    const QString collation = exactCollation(Utf8mb4);
    if (collation.isEmpty())
        return asBytes(expression) + QStringLiteral(" = ") + asBytes(literal);
    return QStringLiteral("%1 = %2 collate %3").arg(expression, literal, collation);
}

QString ServerFeatures::exactIn(const QString& expression, const QStringList& literals) const
{
    const QString collation = exactCollation(Utf8mb4);
    QStringList exact;
    for (const QString& literal : literals)
        exact << (collation.isEmpty() ? asBytes(literal) : literal + QStringLiteral(" collate ") + collation);
    const QString subject = collation.isEmpty() ? asBytes(expression) : expression;
    return subject + QStringLiteral(" in (") + exact.join(QLatin1Char(',')) + QLatin1Char(')');
}

QByteArray ServerFeatures::findStatementSql(unsigned long sessionId) const
{
    if (!stopsByQueryId)
        return {};
    return "select query_id from information_schema.processlist where id = " +
           QByteArray::number(static_cast<qulonglong>(sessionId));
}

QByteArray ServerFeatures::stopStatementSql(unsigned long sessionId, const QByteArray& found) const
{
    // "Unknown query id" only says the statement ended first.
    if (stopsByQueryId)
        return "KILL QUERY ID " + found;
    return "KILL QUERY " + QByteArray::number(static_cast<qulonglong>(sessionId));
}

bool isUnencryptedShaLoginRefused(const DbError& error)
{
    // Connector/C built with GnuTLS cannot encrypt with an RSA key at all; built with OpenSSL or
    // Schannel it fetches the server's key, and says so when that fails. MySQL's own library asks
    // for a secure connection.
    const QString text = error.message();
    return error.errorNumber() == CR_AUTH_PLUGIN_ERR &&
           (text.contains(QLatin1String("RSA"), Qt::CaseInsensitive) ||
            text.contains(QLatin1String("secure connection"), Qt::CaseInsensitive));
}
