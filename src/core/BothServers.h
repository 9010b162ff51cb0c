#pragma once
// Running one piece of work on both servers at the same time, each on its side's worker, while
// the window keeps painting. When one side fails the other is stopped, so nothing is left running,
// and the first failure is thrown as its server reported it.

#include "ServerSide.h"

#include <array>
#include <functional>

// Polled while both sides work (on the window's thread, a few times a second).
using WhileWaiting = std::function<void()>;

template <class Result>
std::array<Result, 2> onBothServers(ServerPair& servers, const std::function<Result(ServerSide&, Connection&)>& work,
                                     const WhileWaiting& whileWaiting = {});

void onBothServers(ServerPair& servers, const std::function<void(ServerSide&, Connection&)>& work,
                   const WhileWaiting& whileWaiting = {});

// Waits for the futures of both sides as above; index 0 is the local side.
void awaitBothSides(ServerPair& servers, const std::function<bool(int side)>& ready,
                    const std::function<void(int side)>& get, const WhileWaiting& whileWaiting);

template <class Result>
std::array<Result, 2> onBothServers(ServerPair& servers, const std::function<Result(ServerSide&, Connection&)>& work,
                                     const WhileWaiting& whileWaiting)
{
    std::array<std::future<Result>, 2> futures;
    for (int i = 0; i < 2; ++i) {
        ServerSide& side = servers[i == 0 ? Side::Local : Side::Central];
        futures[static_cast<std::size_t>(i)] = side.run([&side, work](Connection& db) { return work(side, db); });
    }
    std::array<Result, 2> results;
    awaitBothSides(
        servers, [&](int i) { return isReady(futures[static_cast<std::size_t>(i)]); },
        [&](int i) { results[static_cast<std::size_t>(i)] = futures[static_cast<std::size_t>(i)].get(); }, whileWaiting);
    return results;
}
