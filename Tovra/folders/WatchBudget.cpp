// WatchBudget.cpp
#include "folders/WatchBudget.hpp"

#include <fstream>

#include "folders/FolderLimits.hpp"

namespace tovra {

// Counts held watches against a fixed limit without a lock. take claims one in a compare-exchange
// loop, which rereads the count after losing a race, so concurrent callers cannot pass limit_;
// give returns watches taken earlier.
std::size_t WatchBudget::standardLimit() {
    std::size_t watches = kDefaultUserWatches;
    std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
    if (std::size_t value; in >> value) watches = value;
    return watches / kWatchBudgetDivisor;
}

bool WatchBudget::take() {
    std::size_t held = held_.load(std::memory_order_relaxed);
    do {
        if (held >= limit_) return false;
    } while (!held_.compare_exchange_weak(held, held + 1, std::memory_order_relaxed));
    return true;
}

void WatchBudget::give(std::size_t count) { held_.fetch_sub(count, std::memory_order_relaxed); }

}  // namespace tovra
