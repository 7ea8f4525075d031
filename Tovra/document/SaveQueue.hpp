// SaveQueue.hpp - one save of a document at a time; saves asked for meanwhile wait in order.
#pragma once

#include <deque>
#include <functional>
#include <utility>

namespace tovra {

class SaveQueue {
public:
    /// True from the start of a save until end().
    bool busy() const noexcept { return busy_; }
    void begin() noexcept { busy_ = true; }
    void end() noexcept { busy_ = false; }
    /// Keeps `start` until no save runs; startNext() then calls it.
    void wait(std::function<void()> start) { waiting_.push_back(std::move(start)); }
    /// Starts the oldest waiting save when none runs.
    void startNext() {
        if (waiting_.empty() || busy_) return;
        auto next = std::move(waiting_.front());
        waiting_.pop_front();
        next();
    }

private:
    bool busy_ = false;
    std::deque<std::function<void()>> waiting_;
};

}  // namespace tovra
