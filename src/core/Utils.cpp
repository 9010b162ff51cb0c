/*
 * Turns errors into the text a technician reads, and formats version and integer texts. The
 * exception_ptr overloads rethrow the held error and sort it by catching it again by type.
 */
#include "Utils.h"

#include "DbError.h"
#include "Platform.h"
#include "ProgramError.h"

#include <QRegularExpression>

#include <limits>

QString errorText(const DbError& error)
{
    // A server's own text is in English and names no server: say which one, keep its text.
    if (error.server().isEmpty() || error.cancelled())
        return error.message();
    if (error.connectionLost())
        return QStringLiteral("A conexão com o %1 foi perdida; o próximo comando conecta de novo.\r\nDetalhes: %2")
            .arg(error.server(), error.message());
    return QStringLiteral("Erro no %1.\r\nDetalhes: %2").arg(error.server(), error.message());
}

QString errorText(const ProgramError& error) { return error.message(); }

QString errorText(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        // The program's own types are caught before the generic std::exception handler, so a type
        // that also derives from it still gets its own wording.
        std::rethrow_exception(error);
    } catch (const DbError& caught) {
        return errorText(caught);
    } catch (const ProgramError& caught) {
        return errorText(caught);
    } catch (const std::exception& caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
}

bool isConnectionLoss(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DbError& caught) {
        return caught.connectionLost();
    } catch (...) {
        return false;
    }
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
    // A text the pattern rejects leaves inRange false, as does one too long for a qlonglong; both
    // throw, as does 2147483648, which fits 64 bits but not 32.
    const qlonglong value = signedDecimal.match(text).hasMatch() ? text.toLongLong(&inRange) : 0;
    if (!inRange || value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        // Word for word the text technicians and their support notes know, English included.
        throw ProgramError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return static_cast<qint32>(value);
}
