// SerialQueue.hpp - one worker thread that runs queued work in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tovra {

/// Runs callables one at a time, in the order queued, on a thread of its own. Work must not
/// touch main-thread state; it hands results back through a MainQueue.
class SerialQueue {
public:
    /// `background`: the thread runs at a lower priority than the main thread, so that on a
    /// busy machine its work never takes the core from drawing.
    explicit SerialQueue(bool background = false);
    /// Runs everything still queued, then stops the thread.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    /// Queues `work` and returns at once. Safe from any thread.
    void async(std::function<void()> work);
    /// Returns once everything queued before the call has run. Must not be called from work on
    /// this queue (it would wait for itself).
    void sync();
    /// True when called from work running on this queue.
    bool onQueue() const noexcept { return std::this_thread::get_id() == worker_.get_id(); }

private:
    void run(bool background);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ran_;
    std::deque<std::function<void()>> work_;
    std::uint64_t queued_ = 0;  // pieces of work ever queued
    std::uint64_t done_ = 0;    // pieces of work finished
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace tovra
