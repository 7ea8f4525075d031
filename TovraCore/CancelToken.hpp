// CancelToken.hpp - the flag that stops a running folder operation.
#pragma once

#include <cstdint>
#include <memory>

namespace TovraCore {

/// Owns one reference to a core token. A token serves one call: the end of the first call that
/// holds it sets it too. A running call keeps the core token alive after this object is gone.
class CancelToken {
public:
    struct NoHandle {};

    static std::shared_ptr<CancelToken> create();

    explicit CancelToken(std::uint64_t handle) noexcept : handle_(handle) {}
    explicit CancelToken(NoHandle) noexcept : handle_(0) {}
    ~CancelToken();
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    std::uint64_t handle() const noexcept { return handle_; }
    std::uint64_t cloneHandle() const;

    /// Sets the flag for good.
    void cancel();
    bool isCancelled();

private:
    const std::uint64_t handle_;
};

}  // namespace TovraCore
