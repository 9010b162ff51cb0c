#pragma once
// Texts shared by the program: an error as the technician reads it, version texts, numbers.

#include <QString>

#include <exception>

class DbError;
class ProgramError;

// An error's text as the technician reads it, one overload per layer's error type. A server's
// error names the server, and says so when the connection went with it.
QString errorText(const DbError& error);
// The program's own errors are written for the technician already.
QString errorText(const ProgramError& error);
// An error held without its type (caught by catch (...), or kept for later), told apart by
// catching it again by type; any other std::exception reads as its own text.
QString errorText(const std::exception_ptr& error);
// Whether the error is a server's session lost under a statement.
bool isConnectionLoss(const std::exception_ptr& error);

// The file version of the given file ("" = this executable) as four numbers, or "" without one.
QString fileVersionText(const QString& filePath = {});

// A signed 32-bit decimal integer: an optional sign and ASCII digits, nothing else. Fails with
// ProgramError "'<text>' is not a valid integer value" otherwise.
qint32 integerFromText(const QString& text);

// The version text of a "versao" value: digits only, left-filled with "0" to 10, four groups of
// three, each written as a decimal number.
QString serverVersionText(const QString& versao);
