// CancelToken.hpp - the flag that stops a running folder operation.
#pragma once

#include <cstdint>
#include <memory>

namespace TovraCore {

/// What a token offers; tests substitute their own.
class CancelTokenProtocol {
public:
    virtual ~CancelTokenProtocol() = default;
    /// Sets the flag for good.
    virtual void cancel() = 0;
    virtual bool isCancelled() = 0;
};

/// Owns one reference to a core token. A token serves one call: the end of the first call that
/// holds it sets it too. A running call keeps the core token alive after this object is gone.
class CancelToken : public CancelTokenProtocol {
public:
    struct NoHandle {};

    static std::shared_ptr<CancelToken> create();

    explicit CancelToken(std::uint64_t handle) noexcept : handle_(handle) {}
    explicit CancelToken(NoHandle) noexcept : handle_(0) {}
    ~CancelToken() override;
    CancelToken(const CancelToken&) = delete;
    CancelToken& operator=(const CancelToken&) = delete;

    std::uint64_t handle() const noexcept { return handle_; }
    virtual std::uint64_t cloneHandle() const;

    void cancel() override;
    bool isCancelled() override;

private:
    const std::uint64_t handle_;
};

}  // namespace TovraCore
