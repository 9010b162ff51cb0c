#pragma once
// The program-wide short date format: every conversion between dates and text uses the one in force.

#include <QString>

QString shortDateFormat();
void setShortDateFormat(const QString& format);
