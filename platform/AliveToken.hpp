// AliveToken.hpp - what an object holds so that deferred work that captured `this` can tell,
// when it runs, whether the object is still there.
#pragma once

#include <memory>

namespace tovra {

/// Held as a member; callbacks capture watch() beside `this` and do nothing once expired().
/// Neither copied nor moved: a copy would answer for the wrong object.
class AliveToken {
public:
    /// A callback's cheap check; safe to copy to other threads.
    class Watch {
    public:
        Watch() = default;
        /// The object that gave it is gone (or it never had one).
        bool expired() const noexcept { return token_.expired(); }

    private:
        friend class AliveToken;
        explicit Watch(std::weak_ptr<const char> token) : token_(std::move(token)) {}
        std::weak_ptr<const char> token_;
    };

    AliveToken() = default;
    AliveToken(const AliveToken&) = delete;
    AliveToken& operator=(const AliveToken&) = delete;

    Watch watch() const { return Watch(token_); }

private:
    std::shared_ptr<const char> token_ = std::make_shared<const char>();
};

}  // namespace tovra
