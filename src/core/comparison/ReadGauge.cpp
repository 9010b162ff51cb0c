/*
 * Adds both servers' statistical row estimates for a table, which the reading gauge starts from.
 * The table is matched by name without regard to case, in the connection's current database.
 */
#include "ReadGauge.h"

namespace comparison {

std::uint64_t estimatedRows(ServerPair& servers, const QString& tabela, const WhileWaiting& whileWaiting)
{
    const auto estimates = onBothServers<std::uint64_t>(
        servers,
        [&](ServerSide&, Connection& db) {
            const ResultSet rows = db.query(
                QStringLiteral("select table_rows from information_schema.tables where table_schema = database() and "
                               "lower(table_name) = lower(%1)")
                    .arg(db.quoteText(tabela)));
            // A table missing from the statistics, or a NULL estimate, counts as zero rows.
            return rows.isEmpty() || rows.field(0, 0).null ? std::uint64_t{0}
                                                          : rows.field(0, 0).copy()->toULongLong();
        },
        whileWaiting);
    return estimates[0] + estimates[1];
}

}  // namespace comparison
