/*
 * Runs queued jobs one after another on a single thread. It also lets the window's thread wait
 * while events keep flowing. post appends under the mutex and wakes the loop, which runs each job
 * outside the lock. The destructor sets stopping_ and joins.
 */
#include "Worker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

EventPump& installedPump()
{
    static EventPump pump;
    return pump;
}

}  // namespace

void setEventPump(EventPump pump) { installedPump() = std::move(pump); }

Worker::Worker() : thread_([this] { loop(); }) {}

Worker::~Worker()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Worker::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void Worker::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // The loop ends only when stopping and the queue is empty, so jobs posted before
            // destruction still run.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void awaitKeepingWindowAlive(const std::function<bool()>& ready, const std::function<void()>& whileWaiting,
                             bool acceptInput)
{
    // The pump runs only on the application's thread.
    const bool onGuiThread = QCoreApplication::instance() &&
                             QThread::currentThread() == QCoreApplication::instance()->thread();
    const EventPump& pump = installedPump();
    QElapsedTimer sinceReport;
    sinceReport.start();
    while (!ready()) {
        if (onGuiThread && pump)
            pump(acceptInput);
        // Progress runs at most every 150 ms; readiness is polled every 2 ms.
        if (whileWaiting && sinceReport.elapsed() >= 150) {
            whileWaiting();
            sinceReport.restart();
        }
        QThread::msleep(2);
    }
}
