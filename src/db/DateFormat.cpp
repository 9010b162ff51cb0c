/*
 * Holds the format in a function-local static, starting as yyyy/MM/dd, which the setter
 * overwrites.
 */
#include "DateFormat.h"

namespace {
QString& currentFormat()
{
    static QString format = QStringLiteral("yyyy/MM/dd");
    return format;
}
}  // namespace

QString shortDateFormat() { return currentFormat(); }

void setShortDateFormat(const QString& format) { currentFormat() = format; }
