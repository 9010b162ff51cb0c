/*
 * Turns a store number into its one-character lojas_leram code and parses a branch number from
 * text, failing with an error instead of returning a bad value.
 */
#include "LojasLeram.h"

#include "ProgramError.h"
#include "Utils.h"

#include <stdexcept>

QString lojasLeramCode(int store)
{
    static const QString symbols = QStringLiteral("@#$&+-!()={}[]<>;:");
    // Checked before the digit range, so store 1 gets "*" rather than "1".
    if (store == 1)
        return QStringLiteral("*");
    if (store >= 0 && store <= 9)
        return QString(QChar(u'0' + store));
    if (store >= 10 && store <= 35)
        return QString(QChar(u'A' + (store - 10)));
    // For example, store 40 takes symbols.at(4), "+".
    if (store >= 36 && store <= 53)
        return QString(symbols.at(store - 36));
    // Below 0 the digit rule would give the codes of other stores.
    throw ProgramError(QStringLiteral("O filial_id %1 não pode ser convertido para um \"lojas_leram\" válido").arg(store));
}

int branchNumber(const QString& codFisica) { return integerFromText(codFisica); }
