// SerialQueue.cpp
#include "platform/SerialQueue.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cassert>

#include "platform/Guarded.hpp"

namespace tovra {

namespace {

/// The niceness of a background queue's thread: scheduled after the main thread, not starved.
constexpr int kBackgroundNice = 10;

}  // namespace

SerialQueue::SerialQueue(bool background) : worker_([this, background] { run(background); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        ++queued_;
    }
    wake_.notify_one();
}

void SerialQueue::sync() {
    assert(!onQueue());
    std::unique_lock lock(mutex_);
    const auto target = queued_;
    ran_.wait(lock, [&] { return done_ >= target; });
}

void SerialQueue::run(bool background) {
    // Linux gives each thread its own niceness; failing to lower it changes nothing else.
    if (background) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNice);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !work_.empty(); });
        if (work_.empty()) return;  // stopping, and nothing left to run
        auto work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        runGuarded(work, "serial queue");
        work = nullptr;  // what the work captured goes before the next runs
        lock.lock();
        ++done_;
        ran_.notify_all();
    }
}

}  // namespace tovra
