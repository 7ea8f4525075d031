// future.hpp - the future of an asynchronous call: polled by the application through a C
// callback, completed once, freed once.
//
// The work starts on a thread of its own at the first poll. Two locks: the future's own (work
// and result slot) and the continuation slot's. No callback is ever called while either is held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "ffi/export.hpp"
#include "ffi/handles.hpp"
#include "search/cancel_token.hpp"
#include "tovra_core.h"

namespace tovra::core::ffi {

/// An outcome in its lowered form; owns its buffer until it is delivered.
class Outcome {
public:
    static Outcome value(CoreBuffer buf) noexcept { return Outcome(kCodeSuccess, buf); }
    static Outcome error(const CoreError& e) noexcept;
    static Outcome fault(std::string_view message) noexcept;

    Outcome(Outcome&& other) noexcept : code_(other.code_), buf_(std::exchange(other.buf_, CoreBuffer{})) {}
    Outcome& operator=(Outcome&& other) noexcept {
        if (this != &other) {
            release_buffer(buf_);
            code_ = other.code_;
            buf_ = std::exchange(other.buf_, CoreBuffer{});
        }
        return *this;
    }
    ~Outcome() { release_buffer(buf_); }

    /// Hands the outcome to the caller: the value's buffer, or the status with the error's.
    CoreBuffer deliver(CoreCallStatus* status) noexcept;

private:
    Outcome(std::int8_t code, CoreBuffer buf) noexcept : code_(code), buf_(buf) {}
    std::int8_t code_;
    CoreBuffer buf_;
};

/// The state of one call between its creation and its outcome.
class Work {
public:
    virtual ~Work() = default;
    /// Runs one step; `waker` makes the callable that the worker calls when it has progressed.
    /// Returns the outcome, or nothing while the worker is still busy.
    virtual std::optional<Outcome> step(const std::function<std::function<void()>()>& waker) = 0;
};

class Future {
public:
    explicit Future(std::unique_ptr<Work> work) noexcept : work_(std::move(work)) {}

    void poll(const Ref<Future>& self, CoreFutureContinuation callback, std::uint64_t data);
    CoreBuffer complete(CoreCallStatus* status) noexcept;
    void cancel() noexcept;
    void wake() noexcept;

private:
    enum class Slot { Empty, Woken, Cancelled, Holding };

    std::mutex lock_;
    std::unique_ptr<Work> work_;
    std::optional<Outcome> result_;
    bool taken_ = false;

    std::mutex slotLock_;
    Slot slot_ = Slot::Empty;
    CoreFutureContinuation callback_ = nullptr;
    std::uint64_t data_ = 0;
};

/// A job that computes an asynchronous call's result from the arguments it owns.
template <class R> class Job {
public:
    virtual ~Job() = default;
    virtual R run() = 0;
};

/// Makes the work of a call: `job` runs on a new detached thread at the first poll; `token` is
/// the call's second reference to its token, set and given back when the outcome is known.
std::unique_ptr<Work> make_thread_work(std::function<Outcome()> job, Ref<std::shared_ptr<CancelToken>> token);
/// Work that has failed already: its first step gives the fault.
std::unique_ptr<Work> make_failed_work(std::string message);

std::uint64_t new_future(std::unique_ptr<Work> work) noexcept;

/// An asynchronous export: lifts `args` at once (owning copies), and returns a future whose work
/// calls `fn` with them on a thread of its own. A lift failure is kept for the first poll.
template <class R, class F, class... A> std::uint64_t async_call(F fn, A... args) noexcept {
    try {
        std::tuple<decltype(lift_owned_named(args))...> lifted{lift_owned_named(args)...};
        auto token = std::get<Ref<std::shared_ptr<CancelToken>>>(lifted).clone();
        // std::function needs a copyable callable; the arguments live behind a shared_ptr.
        auto owned = std::make_shared<decltype(lifted)>(std::move(lifted));
        std::function<Outcome()> job = [fn, owned]() noexcept -> Outcome {
            try {
                auto value = std::apply(fn, std::move(*owned));
                return Outcome::value(lower<R>(std::move(value)));
            } catch (const CoreError& e) {
                return Outcome::error(e);
            } catch (const std::exception& e) {
                return Outcome::fault(e.what());
            } catch (...) {
                return Outcome::fault("Unknown panic!");
            }
        };
        return new_future(make_thread_work(std::move(job), std::move(token)));
    } catch (const std::exception& e) {
        return new_future(make_failed_work(e.what()));
    } catch (...) {
        return new_future(make_failed_work("Unknown panic!"));
    }
}

}  // namespace tovra::core::ffi
