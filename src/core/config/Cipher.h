#pragma once
// The reversible cipher of the stored database password. Mode "E" enciphers with a random start
// offset, "D" deciphers; any other mode (lower case included) gives an empty text. Characters are
// handled by their single-byte (Latin-1) codes.

#include "ProgramError.h"

#include <QString>

#include <functional>
#include <stdexcept>

// A text that mode "D" cannot read: the message says why in Portuguese, without the text itself.
class CipherError : public ProgramError {
public:
    explicit CipherError(const QString& message) : ProgramError(message) {}
};

QString cipherText(const QString& mode, const QString& text, const QString& key);

// The same, with the start offset of mode "E" given (0..255); for tests and tools.
QString cipherTextWithOffset(const QString& mode, const QString& text, const QString& key, int startOffset);

// The build's cipher key and default enciphered password.
QString cipherKey();
QString defaultEncipheredPassword();
