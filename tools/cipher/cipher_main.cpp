// Reads a plain password from standard input (first line) and prints the enciphered form for the
// "senha" key of sistema_quv.ini. Reading it from standard input keeps it out of process lists.

#include "Cipher.h"

#include <iostream>
#include <string>

int main()
{
    std::string password;
    if (!std::getline(std::cin, password)) {
        std::cerr << "usage: echo PASSWORD | tessivar-cipher\n";
        return 2;
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    // The stored form works on single-byte (Latin-1) characters.
    const QString plain = QString::fromUtf8(password);
    std::cout << cipherText(QStringLiteral("E"), plain, cipherKey()).toStdString() << '\n';
    return 0;
}
