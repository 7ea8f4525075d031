// TaskGroup.hpp - counts work in progress and tells the main thread when none is left.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace tovra {

class MainQueue;

/// A count of running jobs, entered and left from any thread. Callables given to notify() are
/// posted to the main queue once the count is zero.
class TaskGroup {
public:
    explicit TaskGroup(const MainQueue& queue);
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    void enter();
    /// Leaves once for each enter(); the last leave posts the waiting callables.
    void leave();
    /// True when no job is in progress; never waits.
    bool empty() const;
    /// Posts `done` to the main queue now when the group is empty, else when it becomes empty.
    void notify(std::function<void()> done);

private:
    const MainQueue& queue_;
    mutable std::mutex mutex_;
    long count_ = 0;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace tovra
