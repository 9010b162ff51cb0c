#include "Utils.h"

#include "DbError.h"
#include "Platform.h"
#include "ProgramError.h"

#include <QRegularExpression>

#include <limits>
#include <stdexcept>

QString errorText(const std::exception& error)
{
    const auto* dbError = dynamic_cast<const DbError*>(&error);
    if (!dbError)
        return QString::fromUtf8(error.what());
    // A server's own text is in English and names no server: say which one, keep its text.
    if (dbError->server().isEmpty() || dbError->cancelled())
        return dbError->message();
    if (dbError->connectionLost())
        return QStringLiteral("A conexão com o %1 foi perdida; o próximo comando conecta de novo.\r\nDetalhes: %2")
            .arg(dbError->server(), dbError->message());
    return QStringLiteral("Erro no %1.\r\nDetalhes: %2").arg(dbError->server(), dbError->message());
}

QString fileVersionText(const QString& filePath) { return fileVersionOf(filePath); }

QString serverVersionText(const QString& versao)
{
    QString digits;
    for (const QChar c : versao)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    if (digits.size() < 10)
        digits = QString(10 - digits.size(), QLatin1Char('0')) + digits;
    QStringList groups;
    for (int start = 0; start < 12; start += 3)
        groups << QString::number(digits.mid(start, 3).toLongLong());
    return groups.join(QLatin1Char('.'));
}

qint32 integerFromText(const QString& text)
{
    static const QRegularExpression signedDecimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    bool inRange = false;
    const qlonglong value = signedDecimal.match(text).hasMatch() ? text.toLongLong(&inRange) : 0;
    if (!inRange || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw ProgramError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return static_cast<qint32>(value);
}
