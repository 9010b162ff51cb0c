#pragma once
// (a) The floor: both snapshot statements by hand, each on its own connection, at the same time.
// Also the way every other read of both servers at once is timed.

#include "BenchSupport.h"
#include "Clocks.h"
#include "Connection.h"
#include "Options.h"

#include <QString>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench::divergence {

// Each side's seconds and rows, and the wall time for both.
struct FloorRun {
    double wall = 0;
    double side[2] = {0, 0};
    std::uint64_t rows[2] = {0, 0};
};

// Runs work(side, connection) on both connections at once, one thread each; returns each side's
// seconds and the wall time for both.
template <class Work>
FloorRun onBoth(Connection (&connections)[2], const char* what, Work&& work)
{
    FloorRun run;
    std::string errors[2];
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] {
            try {
                run.rows[i] = work(i, connections[i]);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
            run.side[i] = secondsSince(start);
        });
    for (std::thread& thread : threads)
        thread.join();
    run.wall = secondsSince(start);
    for (const std::string& error : errors)
        if (!error.empty())
            throw std::runtime_error(std::string(what) + ": " + error);
    return run;
}

FloorRun runFloor(const Options& options, const QString& database);

}  // namespace bench::divergence
