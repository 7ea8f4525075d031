// WatchBudget.hpp - how many inotify watches the sidebar's folder watches may hold together.
#pragma once

#include <atomic>
#include <cstddef>

namespace tovra {

/// A count shared by every folder watch of the process; safe from any thread. The application
/// owns one; tests make small ones.
class WatchBudget {
public:
    explicit WatchBudget(std::size_t limit) : limit_(limit) {}
    WatchBudget(const WatchBudget&) = delete;
    WatchBudget& operator=(const WatchBudget&) = delete;

    /// A quarter of the user's inotify watches (max_user_watches).
    static std::size_t standardLimit();

    /// Takes one watch; false when the budget is spent.
    bool take();
    void give(std::size_t count = 1);
    std::size_t held() const { return held_.load(std::memory_order_relaxed); }
    std::size_t limit() const { return limit_; }

private:
    const std::size_t limit_;
    std::atomic<std::size_t> held_{0};
};

}  // namespace tovra
