#pragma once
// One thread that runs a server side's database work in the order it was handed in, so that the
// window keeps painting and the two servers work at the same time.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

class Worker {
public:
    Worker();
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    template <class F>
    auto submit(F task) -> std::future<std::invoke_result_t<F&>>
    {
        using Result = std::invoke_result_t<F&>;
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(task));
        std::future<Result> result = packaged->get_future();
        post([packaged] { (*packaged)(); });
        return result;
    }

private:
    void post(std::function<void()> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

// What the window's thread does while it waits for a worker: the windows install it (their events
// keep running: painting, timers, input when acceptInput); without one, a wait only waits.
using EventPump = std::function<void(bool acceptInput)>;
void setEventPump(EventPump pump);

// Waits until ready(); on the window's thread the installed pump runs meanwhile. Input is held
// back unless acceptInput, for a window that refuses its commands itself while it waits and offers
// a way to stop. whileWaiting, when given, runs a few times a second (progress).
void awaitKeepingWindowAlive(const std::function<bool()>& ready, const std::function<void()>& whileWaiting = {},
                             bool acceptInput = false);

template <class T>
bool isReady(const std::future<T>& future)
{
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

template <class T>
T awaitResult(std::future<T> future)
{
    awaitKeepingWindowAlive([&] { return isReady(future); });
    return future.get();
}
