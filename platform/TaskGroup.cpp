// TaskGroup.cpp
#include "platform/TaskGroup.hpp"

#include <cassert>

#include "platform/MainQueue.hpp"

namespace tovra {

// Keeps a count and a list of callables under one mutex; whichever call finds or makes the count
// zero posts them to the main queue.
TaskGroup::TaskGroup(const MainQueue& queue) : queue_(queue) {}

void TaskGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void TaskGroup::leave() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        assert(count_ > 0 && "TaskGroup left more often than entered");
        if (count_ == 0) return;
        if (--count_ == 0) ready.swap(waiting_);
    }
    // Posted with the mutex already released, from a list no other thread can see.
    for (auto& done : ready) queue_.post(std::move(done));
}

bool TaskGroup::empty() const {
    std::lock_guard lock(mutex_);
    return count_ == 0;
}

void TaskGroup::notify(std::function<void()> done) {
    {
        std::lock_guard lock(mutex_);
        // Checked and stored under one lock, or the last leave() could slip in between and strand
        // the callable.
        if (count_ > 0) {
            waiting_.push_back(std::move(done));
            return;
        }
    }
    queue_.post(std::move(done));
}

}  // namespace tovra
