/*
 * Checks cipherText and cipherTextWithOffset. Enciphering with "E" writes a two-digit hex offset
 * and then two hex digits per character. Deciphering with "D" reverses this against the same key,
 * and the other modes tried give an empty string. Known answers use the local key with fixed
 * offsets, while calls without an offset get a varying one. Malformed cipher text throws
 * CipherError, whose message gives a 1-based position but never the text. The last test ties the
 * key and the default password to the build settings.
 */
#include "Cipher.h"

#include "BuildSettings.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The known answers below were made with this key; a build may set its own key (see the last test).
const QString Key = QStringLiteral("MXT");

// Fixes the mode to "D" and the key to the test key, so each known answer below supplies only the
// cipher text.
QString decipher(const QString& text) { return cipherText(QStringLiteral("D"), text, Key); }

// Turns a deciphering failure into its what() text so messages compare as plain strings; "no
// error" marks text that deciphered.
std::string failureOf(const QString& text)
{
    try {
        decipher(text);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

}  // namespace

TEST(Cipher, RoundTripOfEveryCodeFrom1To254AtEveryStartOffset)
{
    QString all;
    // Codes 0 and 255 are left out because they do not survive the round trip, as the next test
    // shows.
    for (int code = 1; code <= 254; ++code)
        all += QChar(code);
    // All 256 values a two-digit hex prefix can hold.
    for (int offset = 0; offset <= 255; ++offset) {
        const QString enciphered = cipherTextWithOffset(QStringLiteral("E"), all, Key, offset);
        // Two digits for the offset plus two for each of the 254 characters gives 510.
        ASSERT_EQ(enciphered.size(), 2 + 2 * all.size());
        ASSERT_EQ(decipher(enciphered), all) << "offset " << offset;
    }
}

TEST(Cipher, CodesZeroAnd255ComeBackSwapped)
{
    // The modulus is 255, so 0 and 255 cannot be told apart after enciphering.
    const QString text = QString(QChar(0)) + QChar(255);
    const QString back = decipher(cipherTextWithOffset(QStringLiteral("E"), text, Key, 0));
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back.at(0).unicode(), 255);
    EXPECT_EQ(back.at(1).unicode(), 255);
}

TEST(Cipher, EncipheringIsUpperCaseHexWithTheOffsetFirst)
{
    const QString enciphered = cipherTextWithOffset(QStringLiteral("E"), QStringLiteral("a"), Key, 0x0B);
    // 'a' = 97; (97 + 11) mod 255 = 108; 108 xor 'M' (77) = 33 = 0x21.
    EXPECT_EQ(enciphered, QStringLiteral("0B21"));
    // Lower-case hex digits are accepted when deciphering, though enciphering writes upper case.
    EXPECT_EQ(decipher(QStringLiteral("0b21")), QStringLiteral("a"));
}

TEST(Cipher, RandomOffsetsDifferButDecipherAlike)
{
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        // Without an explicit offset, each call picks its own, so the same plain text gives
        // varying cipher text.
        const QString enciphered = cipherText(QStringLiteral("E"), QStringLiteral("segredo"), Key);
        EXPECT_EQ(decipher(enciphered), QStringLiteral("segredo"));
        seen.insert(enciphered);
    }
    // More than one distinct result in 20 calls shows the offset is not fixed, and every result
    // still deciphered to the original.
    EXPECT_GT(seen.size(), 1);
}

TEST(Cipher, OtherModesGiveEmptyText)
{
    // Only "E" and "D" in exactly that case are taken; lower case, empty and longer modes give an
    // empty string, not an error.
    for (const char* mode : {"e", "d", "", "X", "ED"})
        EXPECT_EQ(cipherText(QString::fromLatin1(mode), QStringLiteral("0B21"), Key), QString()) << mode;
}

TEST(Cipher, OddLengthsAndTheThreeCharacterRule)
{
    const QString two = cipherTextWithOffset(QStringLiteral("E"), QStringLiteral("ab"), Key, 7);
    // A trailing odd character is dropped.
    EXPECT_EQ(decipher(two + QStringLiteral("F")), QStringLiteral("ab"));
    // Exactly three characters: the third is read as a one-digit number.
    const QString three = QStringLiteral("0A5");
    // The lone third digit 5 xor 'M' (77) gives 72, the value before the offset 0x0A is taken
    // away.
    const int t = 0x5 ^ 'M';
    // Deciphering subtracts the offset modulo 255: 72 > 10, so the character is 62, '>'. A value
    // at or below the offset would wrap by adding 255.
    const QChar expected(t > 0x0A ? t - 0x0A : t + 255 - 0x0A);
    EXPECT_EQ(decipher(three), QString(expected));
}

TEST(Cipher, UndecipherableValuesFailSayingWhereWithoutShowingTheText)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Positions count from 1 over the whole text, offset digits included. "0A1 " fails on its
    // space, and in "0A21$NO" the '$' is reported although the length is odd.
    const Case cases[] = {
        {"", "o texto cifrado está vazio"},
        {"AB", "o texto cifrado tem menos de 3 caracteres"},
        {"G0AB", "o texto cifrado tem um caractere que não é dígito hexadecimal na posição 1"},
        {"0AZZ", "o texto cifrado tem um caractere que não é dígito hexadecimal na posição 3"},
        {"0A1 ", "o texto cifrado tem um caractere que não é dígito hexadecimal na posição 4"},
        {"0A21$NO", "o texto cifrado tem um caractere que não é dígito hexadecimal na posição 5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(QString::fromLatin1(c.text)), c.message) << c.text;
    // The failure's type is CipherError, which failureOf catches through std::exception.
    EXPECT_THROW(decipher(QStringLiteral("0AZZ")), CipherError);
}

TEST(Cipher, BuildSettingsCarryTheKeyAndDefaultPassword)
{
    EXPECT_EQ(cipherKey(), QStringLiteral(TESSIVAR_CIPHER_KEY));
    const QString text = QStringLiteral("tessivar-sandbox");
    // A round trip with the build's key, whatever it is.
    EXPECT_EQ(cipherText(QStringLiteral("D"), cipherText(QStringLiteral("E"), text, cipherKey()), cipherKey()), text);
    EXPECT_EQ(defaultEncipheredPassword(), QStringLiteral(TESSIVAR_DEFAULT_PASSWORD));
    // 20 characters: the two-digit offset and nine enciphered characters.
    EXPECT_EQ(defaultEncipheredPassword().size(), 20);
    // The program deciphers the default password with its own key.
    EXPECT_FALSE(cipherText(QStringLiteral("D"), defaultEncipheredPassword(), cipherKey()).isEmpty());
}
