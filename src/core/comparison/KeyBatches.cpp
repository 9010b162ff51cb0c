/*
 * Collects, in order, each bounded key condition that forKeyBatches yields into one list.
 */
#include "KeyBatches.h"

namespace comparison {

QStringList keyBatches(const Connection& db, const ResultSet& keys, const std::vector<bool>& pick, bool picked)
{
    QStringList batches;
    forKeyBatches(db, keys, pick, picked, [&](const QString& condition) { batches << condition; });
    return batches;
}

}  // namespace comparison
