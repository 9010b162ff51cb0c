#include "LoginRules.h"

#include <QRegularExpression>

#include <limits>
#include <stdexcept>

qint32 employeeIdFromText(const QString& text)
{
    static const QRegularExpression signedDecimal(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    bool inRange = false;
    const qlonglong value = signedDecimal.match(text).hasMatch() ? text.toLongLong(&inRange) : 0;
    if (!inRange || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return static_cast<qint32>(value);
}

LoginAnswer classifyLoginAnswer(const QString& answer, const QString& typedCode)
{
    if (answer.size() > 8)
        return LoginAnswer::ServiceMessage;
    return answer == typedCode ? LoginAnswer::Success : LoginAnswer::Ignored;
}
