/*
 * Measures what a connection's link costs. The round trip is the best of three trivial statements,
 * and the transfer rate comes from a 64 KiB result, timed minus one round trip.
 */
#include "LinkEstimate.h"

#include "Connection.h"
#include "ResultSet.h"

#include <QElapsedTimer>

#include <algorithm>
#include <limits>

namespace {

constexpr int ProbeBytes = 65536;

double secondsOf(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }

}  // namespace

double measureRoundTrip(Connection& db)
{
    QElapsedTimer clock;
    // Starting at the largest double makes the first probe always the minimum so far.
    double roundTrip = std::numeric_limits<double>::max();
    for (int i = 0; i < 3; ++i) {
        clock.start();
        db.exec(QStringLiteral("do 1"));
        roundTrip = std::min(roundTrip, secondsOf(clock));
    }
    return roundTrip;
}

LinkEstimate measureLink(Connection& db)
{
    const double roundTrip = measureRoundTrip(db);
    QElapsedTimer clock;
    clock.start();
    db.query(QStringLiteral("select repeat('x', %1)").arg(ProbeBytes));
    // The floor of one microsecond keeps the rate finite when the result comes back no slower than
    // a bare round trip.
    const double transfer = std::max(secondsOf(clock) - roundTrip, 1e-6);
    return {roundTrip, ProbeBytes / transfer};
}
