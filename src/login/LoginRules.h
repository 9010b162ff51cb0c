#pragma once
// What the login window accepts as a code and how it reads the service's answer.

#include <QString>

// The code field as a signed 32-bit number: an optional sign and decimal digits, nothing else.
// Throws ProgramError("'<text>' is not a valid integer value") otherwise.
qint32 employeeIdFromText(const QString& text);

enum class LoginAnswer {
    ServiceMessage,  // longer than 8 characters: the service explains a refusal
    Success,         // the code exactly as typed
    Ignored,         // any other short answer
};
LoginAnswer classifyLoginAnswer(const QString& answer, const QString& typedCode);
