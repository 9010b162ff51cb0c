/*
 * Times the floor by opening one connection per server and running the same snapshot-building
 * statement on both at once through onBoth, which reports each side's seconds and the wall time.
 */
#include "FloorRun.h"

#include "Servers.h"

namespace bench::divergence {

namespace {

FloorRun buildByHand(Connection (&connections)[2], const Options& options)
{
    // The snapshot copies every row with a non-null key, ordered by key, and adds two marker
    // columns set to "N".
    const QString sql = QStringLiteral("create temporary table tmp_div_%1 (primary key(%2)) select %1.*,\"N\" as "
                                       "tmp_marcado, \"N\" as tmp_verificado from %1 where %2 is not null order by %2")
                            .arg(options.table, options.key);
    return onBoth(connections, "snapshot by hand", [&](int, Connection& db) { return db.exec(sql); });
}

}  // namespace

FloorRun runFloor(const Options& options, const QString& database)
{
    Connection connections[2];
    openBoth(connections, options, database);
    return buildByHand(connections, options);
}

}  // namespace bench::divergence
