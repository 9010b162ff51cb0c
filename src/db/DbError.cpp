/*
 * Builds DbError values. fromServer sets the origin fields after construction and returns the same
 * object, so it can be chained onto a constructor inside a throw expression.
 */
#include "DbError.h"

DbError::DbError(const QString& message, unsigned errorNumber, const QString& sql, bool cancelled)
    : std::runtime_error(message.toStdString()),
      message_(message),
      errorNumber_(errorNumber),
      sql_(sql),
      cancelled_(cancelled)
{
}

DbError DbError::cancellation(const QString& sql)
{
    return DbError(QStringLiteral("Operação cancelada pelo usuário"), 0, sql, true);
}

DbError& DbError::fromServer(const QString& server, bool connectionLost)
{
    server_ = server;
    connectionLost_ = connectionLost;
    return *this;
}

QString missingFieldText(const QString& name) { return QStringLiteral("Campo %1 não encontrado").arg(name); }
