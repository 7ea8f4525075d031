// SerialQueue.cpp
#include "platform/SerialQueue.hpp"

#include <cassert>

#include "platform/Guarded.hpp"

namespace tovra {

SerialQueue::SerialQueue() : worker_([this] { run(); }) {}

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

void SerialQueue::run() {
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
