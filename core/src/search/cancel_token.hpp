// cancel_token.hpp - the flag that stops a running folder operation.
#pragma once

#include <atomic>

namespace tovra::core {

/// A one-way cancel flag shared (through std::shared_ptr) by the application and the calls
/// given it. Once set it stays set, so a token serves one call: the end of that call sets it too.
class CancelToken {
public:
    CancelToken() = default;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    /// Sets the flag for good; returns at once.
    void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }

    /// Returns whether the flag has been set.
    bool is_cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
};

/// Throws CoreError Cancelled when `token` is set: the last test of a folder operation, so that
/// a cancelled call never returns partial data.
void throw_if_cancelled(const CancelToken& token);

}  // namespace tovra::core
