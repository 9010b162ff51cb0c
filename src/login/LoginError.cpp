/*
 * Formats the Portuguese texts of login transport failures and abandoned calls. Each text is
 * handed to LoginError, which keeps it as message() and as what().
 */
#include "LoginError.h"

#include <QUrl>

LoginTransportError LoginTransportError::invalidAddress(const QString& address)
{
    return LoginTransportError(QStringLiteral("Endereço inválido do serviço de login: \"%1\"").arg(address));
}

LoginTransportError LoginTransportError::noAnswer(const QUrl& url, const QString& seconds)
{
    // The seconds come as text and are inserted unchanged.
    return LoginTransportError(
        QStringLiteral("O serviço de login em %1 não respondeu em %2 segundos.").arg(url.toString(), seconds));
}

LoginTransportError LoginTransportError::communication(const QUrl& url, const QString& detail)
{
    return LoginTransportError(
        QStringLiteral("Falha na comunicação com o serviço de login em %1: %2").arg(url.toString(), detail));
}

LoginTransportError LoginTransportError::invalidAnswer(const QUrl& url, const QString& reason)
{
    return LoginTransportError(
        QStringLiteral("Resposta inválida do serviço de login em %1: %2").arg(url.toString(), reason));
}

LoginTransportError LoginTransportError::withAddressOrigin(const QString& origin) const
{
    // Builds a new error with the origin after a CRLF; this error is left unchanged.
    return LoginTransportError(message() + QStringLiteral("\r\n") + origin);
}

LoginCallAbandoned::LoginCallAbandoned(const QString& address)
    : LoginError(QStringLiteral("A chamada ao serviço de login em %1 foi interrompida.").arg(address))
{
}
