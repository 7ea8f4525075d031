// poisonable_mutex.hpp - a mutex that stays broken once a fault escapes while it is held.
#pragma once

#include <mutex>
#include <stdexcept>
#include <utility>

#include "common/core_error.hpp"

namespace tovra::core {

/// Runs callables one at a time. A `CoreError` passes through as a normal refusal; any other
/// exception means the guarded state may be half changed, so it marks the mutex broken and every
/// later `run` throws std::logic_error instead of touching that state.
class PoisonableMutex {
public:
    template <class F> decltype(auto) run(F&& f) {
        std::lock_guard lock(mutex_);
        if (poisoned_) throw std::logic_error("lock broken by an earlier fault");
        try {
            return std::forward<F>(f)();
        } catch (const CoreError&) {
            throw;
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
};

}  // namespace tovra::core
