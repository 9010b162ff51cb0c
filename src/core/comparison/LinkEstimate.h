#pragma once
// What a connection's link costs, measured with a few small statements: one round trip, and the
// rate at which a result arrives.

class Connection;

struct LinkEstimate {
    double roundTripSeconds = 0;
    double bytesPerSecond = 0;
};

// The shortest of a few round trips.
double measureRoundTrip(Connection& db);
// The round trip, then a 64 KiB result (one more round trip and about 64 KiB on the link).
LinkEstimate measureLink(Connection& db);
