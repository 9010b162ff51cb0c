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
    QString condition;
    int inBatch = 0;
    const auto flush = [&] {
        if (inBatch == 0)
            return;
        run(single ? Connection::quoteName(fields[0].name) + QStringLiteral(" in (") + condition + QLatin1Char(')')
                    : condition);
        condition.clear();
        inBatch = 0;
    };
    for (int row = 0; row < keys.rowCount(); ++row) {
        if (pick[static_cast<std::size_t>(row)] != picked)
            continue;
        if (inBatch > 0)
            condition += single ? QStringLiteral(",") : QStringLiteral(" or ");
        if (single) {
            condition += sqlLiteral(db, fields[0], keys.field(row, 0).copy());
        } else {
            QString conjunction;
            keys.forEachField(row, [&](int column, FieldRef ref) {
                const FieldInfo& field = fields[static_cast<std::size_t>(column)];
                if (!conjunction.isEmpty())
                    conjunction += QStringLiteral(" and ");
                conjunction += Connection::quoteName(field.name) + QStringLiteral(" = ") + sqlLiteral(db, field, ref.copy());
            });
            condition += QLatin1Char('(') + conjunction + QLatin1Char(')');
        }
        if (++inBatch >= KeysPerStatement || condition.size() >= StatementChars)
            flush();
    }
    flush();
}

// The same conditions, collected.
QStringList keyBatches(const Connection& db, const ResultSet& keys, const std::vector<bool>& pick, bool picked);

}  // namespace comparison
