#pragma once
// Texts shared by the program: an error as the technician reads it, version texts, numbers.

#include <QString>

#include <exception>

// An error's text as the technician reads it: a server's error names the server.
QString errorText(const std::exception& error);

// The file version of the given file ("" = this executable) as four numbers, or "" without one.
QString fileVersionText(const QString& filePath = {});

// A signed 32-bit decimal integer: an optional sign and ASCII digits, nothing else. Fails with
// "'<text>' is not a valid integer value" otherwise.
qint32 integerFromText(const QString& text);

// The version text of a "versao" value: digits only, left-filled with "0" to 10, four groups of
// three, each written as a decimal number.
QString serverVersionText(const QString& versao);
