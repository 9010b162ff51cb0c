/*
 * Reversible cipher of a password over its Latin-1 bytes with a key walked cyclically. encipher
 * writes the start offset as the first hex pair, then each character as (code + previous output)
 * mod 255 XORed with the next key byte, chaining every output into the next step. decipher reads
 * the same hex pairs and undoes each step in turn. cipherText draws the start offset at random, so
 * one password gives different texts.
 */
#include "Cipher.h"

#include "BuildSettings.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

// Walks the key cyclically, starting before its first character.
class KeyWalker {
public:
    explicit KeyWalker(const QByteArray& key) : key_(key) {}
    int nextCode()
    {
        if (key_.isEmpty())
            return 0;
        // The position runs 1, 2, …, size, then back to 1, so a two-byte key gives its codes in
        // the order first, second, first, second; an empty key gives 0, which leaves the XOR
        // without effect.
        position_ = position_ < key_.size() ? position_ + 1 : 1;
        return static_cast<unsigned char>(key_.at(position_ - 1));
    }

private:
    QByteArray key_;
    qsizetype position_ = 0;
};

// Two upper-case hex digits, e.g. 10 gives "0A".
QString hexByte(int value) { return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper(); }

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The pair of digits at the 1-based position of the text. The message says where the text is
// wrong, never what it holds: it stands for a password.
int hexValue(const QString& text, qsizetype position)
{
    const QString digits = text.mid(position - 1, 2);
    // The empty text is checked first; a position past its end gives empty digits and the "fewer
    // than 3 characters" message.
    if (text.isEmpty())
        throw CipherError(QStringLiteral("o texto cifrado está vazio"));
    if (digits.isEmpty())
        throw CipherError(QStringLiteral("o texto cifrado tem menos de 3 caracteres"));
    const auto bad = std::find_if_not(digits.begin(), digits.end(), isHexDigit);
    if (bad != digits.end())
        throw CipherError(QStringLiteral("o texto cifrado tem um caractere que não é dígito hexadecimal na posição %1")
                              .arg(position + (bad - digits.begin())));
    return digits.toInt(nullptr, 16);
}

QString encipher(const QString& text, const QByteArray& key, int start)
{
    KeyWalker walker(key);
    int s = start;
    QString result = hexByte(s);
    for (const char ch : text.toLatin1()) {
        // Mod 255 keeps v within 0..254 before the XOR: code 65 with s = 200 gives 265 % 255 = 10.
        int v = (static_cast<unsigned char>(ch) + s) % 255;
        v ^= walker.nextCode();
        result += hexByte(v);
        s = v;
    }
    return result;
}

QString decipher(const QString& text, const QByteArray& key)
{
    KeyWalker walker(key);
    int s = hexValue(text, 1);
    QByteArray result;
    qsizetype p = 3;
    // The do-while reads at least one pair after the offset, so a text holding only the offset
    // fails at position 3.
    do {
        const int v = hexValue(text, p);
        const int t = v ^ walker.nextCode();
        // This undoes the mod 255: when t is above s, the code is t - s, otherwise 255 is added
        // back first.
        result += static_cast<char>(t > s ? t - s : t + 255 - s);
        s = v;
        p += 2;
    } while (p < text.size());
    return QString::fromLatin1(result);
}

}  // namespace

QString cipherTextWithOffset(const QString& mode, const QString& text, const QString& key, int startOffset)
{
    // Masking keeps any given offset within 0..255, the range of one hex pair.
    if (mode == QLatin1String("E"))
        return encipher(text, key.toLatin1(), startOffset & 0xFF);
    if (mode == QLatin1String("D"))
        return decipher(text, key.toLatin1());
    return {};
}

QString cipherText(const QString& mode, const QString& text, const QString& key)
{
    // bounded(256) gives 0..255, the full range of the first hex pair.
    return cipherTextWithOffset(mode, text, key, static_cast<int>(QRandomGenerator::global()->bounded(256)));
}

// Both values are fixed at build time by the build settings.
QString cipherKey() { return QStringLiteral(TESSIVAR_CIPHER_KEY); }

QString defaultEncipheredPassword() { return QStringLiteral(TESSIVAR_DEFAULT_PASSWORD); }
