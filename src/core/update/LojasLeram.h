#pragma once
// The one-character code that marks a row as written by a store, in "lojas_leram".

#include <QString>

// Store 1 (the central server) is "*"; 0 and 2 to 9 their digit; 10 to 35 "A" to "Z"; 36 to 53
// one of "@#$&+-!()={}[]<>;:". Fails for any other number.
QString lojasLeramCode(int store);

// The branch number as a decimal integer; fails with the conversion error otherwise.
int branchNumber(const QString& codFisica);
