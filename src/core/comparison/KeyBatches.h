#pragma once
// Conditions that find many rows by their keys, in statements of bounded size.

#include "Connection.h"
#include "ResultSet.h"
#include "RowWrites.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace comparison {

// Statements that remove or keep rows carry at most this many keys, or this much text.
constexpr int KeysPerStatement = 2000;
constexpr qsizetype StatementChars = 512 * 1024;

// The conditions that find the rows whose flag in pick equals picked, in statements of bounded
// size: "key in (...)" for one key column, "(k1 = a and k2 = b) or ..." for several.
template <class Run>
void forKeyBatches(const Connection& db, const ResultSet& keys, const std::vector<bool>& pick, bool picked, Run&& run)
{
    const std::vector<FieldInfo>& fields = keys.fields();
    const bool single = fields.size() == 1;
    QStringList literals;
    QStringList rows;
    qsizetype chars = 0;
    const auto flush = [&] {
        if (literals.isEmpty() && rows.isEmpty())
            return;
        run(single ? exactMatchAny(db, fields[0], literals) : rows.join(QStringLiteral(" or ")));
        literals.clear();
        rows.clear();
        chars = 0;
    };
    for (int row = 0; row < keys.rowCount(); ++row) {
        if (pick[static_cast<std::size_t>(row)] != picked)
            continue;
        if (single) {
            literals << sqlLiteral(db, fields[0], keys.field(row, 0).copy());
            chars += literals.last().size();
        } else {
            QStringList conjunction;
            keys.forEachField(row, [&](int column, FieldRef ref) {
                conjunction << exactMatch(db, fields[static_cast<std::size_t>(column)], ref.copy());
            });
            rows << QLatin1Char('(') + conjunction.join(QStringLiteral(" and ")) + QLatin1Char(')');
            chars += rows.last().size();
        }
        if (literals.size() + rows.size() >= KeysPerStatement || chars >= StatementChars)
            flush();
    }
    flush();
}

// The same conditions, collected.
QStringList keyBatches(const Connection& db, const ResultSet& keys, const std::vector<bool>& pick, bool picked);

}  // namespace comparison
