// HandleMap.hpp - values held on the application side under odd handles given out once each.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "BridgeError.hpp"
#include "Fatal.hpp"

namespace TovraCore::detail {

template <class T> class HandleMap {
public:
    /// Stores `value` and returns its handle: 1, 3, 5 and so on, never reused.
    std::uint64_t insert(T value) {
        std::lock_guard guard(lock_);
        const std::uint64_t handle = currentHandle_;
        if (handle >= UINT64_MAX - 1) fatal("HandleMap has no handles left");
        currentHandle_ = handle + 2;
        map_.emplace(handle, std::move(value));
        return handle;
    }

    /// Takes the value out; throws BridgeError (unexpectedStaleHandle) when there is none.
    T remove(std::uint64_t handle) {
        std::unique_lock guard(lock_);
        auto it = map_.find(handle);
        if (it == map_.end()) {
            guard.unlock();
            throw BridgeError(BridgeError::Kind::unexpectedStaleHandle);
        }
        T value = std::move(it->second);
        map_.erase(it);
        return value;
    }

    std::size_t size() const {
        std::lock_guard guard(lock_);
        return map_.size();
    }

private:
    mutable std::mutex lock_;
    std::map<std::uint64_t, T> map_;
    std::uint64_t currentHandle_ = 1;
};

}  // namespace TovraCore::detail
