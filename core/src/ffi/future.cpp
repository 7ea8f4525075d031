// future.cpp - futures of the asynchronous calls and their three exports.
#include "ffi/future.hpp"

#include <system_error>

#include "ffi/impl.hpp"
#include "ffi/types.hpp"
#include "search/off_thread.hpp"

namespace tovra::core::ffi {

// Carries an asynchronous call from its creation to its outcome. A poll runs one step of the
// future's work; while that is busy the callback is parked in the slot, and the worker's wake
// later fires it with 1, meaning poll again. Once there is an outcome, or nothing left to wait
// for, the callback gets 0 and complete hands over the outcome. Cancelling closes the slot for
// good and drops the work and any result. The work and result are guarded by one lock and the slot
// by another, so a worker can wake the future while a step is running.
Outcome Outcome::error(const CoreError& e) noexcept {
    try {
        return Outcome(kCodeError, lower_buffer(e));
    } catch (...) {
        // Lowering the error can itself throw, for instance when memory runs out. The outcome then
        // becomes a fault with an empty buffer, as an error code would promise a lowered CoreError
        // that does not exist.
        return Outcome(kCodeFault, CoreBuffer{});
    }
}

Outcome Outcome::fault(std::string_view message) noexcept {
    try {
        return Outcome(kCodeFault, make_buffer(message));
    } catch (...) {
        return Outcome(kCodeFault, CoreBuffer{});
    }
}

// Emptying buf_ first passes ownership to the caller; otherwise the destructor would release the
// same memory again. On success the status is left as the caller set it.
CoreBuffer Outcome::deliver(CoreCallStatus* status) noexcept {
    const CoreBuffer buf = std::exchange(buf_, CoreBuffer{});
    if (code_ == kCodeSuccess) return buf;
    status->code = code_;
    status->errorBuf = buf;
    return CoreBuffer{};
}

namespace {

// The job runs through off_thread, as every folder operation's work does; this adds the
// handle's reference to the call's token, which goes when the call is over.
class ThreadWork final : public Work {
public:
    // The job ignores the token it is passed because the call's own arguments already hold a
    // reference to it.
    ThreadWork(std::function<Outcome()> job, Ref<std::shared_ptr<CancelToken>> token)
        : token_(std::move(token)),
          worker_(off_thread<Outcome>(*token_, [job = std::move(job)](const CancelToken&) { return job(); })) {}

    // Each step makes a fresh waker before asking the worker, so a worker that is still busy has a
    // way to call for the next poll. Future::poll drops the work after the first outcome, so
    // take() is not reached twice.
    std::optional<Outcome> step(const std::function<std::function<void()>()>& waker) override {
        if (!worker_.poll(waker())) return std::nullopt;
        try {
            return finish(worker_.take());
        } catch (const CoreError& e) {  // the worker ended without a result
            return finish(Outcome::error(e));
        } catch (const std::system_error& e) {
            return finish(Outcome::fault(std::string("failed to start a worker thread: ") + e.what()));
        }
    }

private:
    // The call is over: its token is spent for good, and the second reference goes.
    std::optional<Outcome> finish(Outcome outcome) {
        // Cancel has to come before the reset, which may drop the last reference and destroy the
        // token.
        if (token_) (*token_)->cancel();
        token_.reset();
        return outcome;
    }

    // Must stay declared before worker_, whose initialiser reads *token_; members are initialised
    // in declaration order.
    Ref<std::shared_ptr<CancelToken>> token_;
    OffThread<Outcome> worker_;
};

// Stands in for the thread when async_call could not set the call up. It ignores the waker, so the
// first poll reports ready and complete delivers the fault.
class FailedWork final : public Work {
public:
    explicit FailedWork(std::string message) : message_(std::move(message)) {}
    std::optional<Outcome> step(const std::function<std::function<void()>()>&) override {
        return Outcome::fault(message_);
    }

private:
    std::string message_;
};

}  // namespace

std::unique_ptr<Work> make_thread_work(std::function<Outcome()> job,
                                       Ref<std::shared_ptr<CancelToken>> token) {
    return std::make_unique<ThreadWork>(std::move(job), std::move(token));
}

std::unique_ptr<Work> make_failed_work(std::string message) {
    return std::make_unique<FailedWork>(std::move(message));
}

// A Future holds mutexes and cannot be moved, so the lambda's result is constructed directly in
// the object's block. The handle carries the single initial reference, which the free export gives
// back.
std::uint64_t new_future(std::unique_ptr<Work> work) noexcept {
    return Ref<Future>::make([&] { return Future(std::move(work)); }).release();
}

void Future::poll(const Ref<Future>& self, CoreFutureContinuation callback, std::uint64_t data) {
    {
        std::unique_lock slot(slotLock_);
        if (slot_ == Slot::Cancelled) {
            // The callback may poll again at once, and std::mutex is not recursive, so the lock
            // has to go first.
            slot.unlock();
            callback(data, 0);
            return;
        }
    }
    bool ready;
    {
        std::lock_guard guard(lock_);
        if (!result_ && work_) {
            std::optional<Outcome> out;
            try {
                // This runs under lock_, while wake takes only slotLock_, so a worker finishing
                // right now does not wait for this poll. A step that throws is turned into a fault
                // outcome and not retried.
                out = work_->step([&] {
                    // The waker keeps the future alive until the worker has used it.
                    auto future = std::make_shared<Ref<Future>>(self.clone());
                    return std::function<void()>([future] { (*future)->wake(); });
                });
            } catch (const std::exception& e) {
                out = Outcome::fault(e.what());
            } catch (...) {
                out = Outcome::fault("Unknown panic!");
            }
            if (out) {
                result_ = std::move(out);
                work_.reset();
            }
        }
        // Without the last two terms, a poll after complete or cancel would park a callback that
        // no worker is left to wake.
        ready = result_.has_value() || taken_ || !work_;
    }
    if (ready) {
        callback(data, 0);
        return;
    }
    CoreFutureContinuation earlier = nullptr;
    std::uint64_t earlierData = 0;
    // -1 means the callback was parked and is not called now; 1 asks for another poll and 0 says
    // ready.
    std::int8_t now = -1;
    {
        std::lock_guard slot(slotLock_);
        switch (slot_) {
            case Slot::Empty:
                slot_ = Slot::Holding;
                callback_ = callback;
                data_ = data;
                break;
            // The worker woke the future between the step and this lock. Parking the callback
            // would lose that wake, so it is consumed and the caller is told to poll again.
            case Slot::Woken:
                slot_ = Slot::Empty;
                now = 1;
                break;
            // Only one callback fits, so the newer poll takes the slot and the earlier one is
            // answered with 1 rather than left waiting.
            case Slot::Holding:
                earlier = callback_;
                earlierData = data_;
                callback_ = callback;
                data_ = data;
                break;
            case Slot::Cancelled:
                now = 0;
                break;
        }
    }
    if (earlier) earlier(earlierData, 1);
    if (now >= 0) callback(data, now);
}

// Emptying the slot makes a parked callback fire once. With none parked the wake is remembered as
// Woken, repeated wakes merge into one, and a cancelled slot stays cancelled.
void Future::wake() noexcept {
    CoreFutureContinuation callback = nullptr;
    std::uint64_t data = 0;
    {
        std::lock_guard slot(slotLock_);
        if (slot_ == Slot::Holding) {
            callback = callback_;
            data = data_;
            slot_ = Slot::Empty;
        } else if (slot_ == Slot::Empty) {
            slot_ = Slot::Woken;
        }
    }
    if (callback) callback(data, 1);
}

CoreBuffer Future::complete(CoreCallStatus* status) noexcept {
    std::optional<Outcome> out;
    std::unique_ptr<Work> work;
    {
        std::lock_guard guard(lock_);
        out = std::move(result_);
        // A moved-from optional still holds a value. Without the reset, a second complete would
        // deliver an empty buffer as a success instead of the cancelled code.
        result_.reset();
        work = std::move(work_);
        if (out) taken_ = true;
    }
    // Completing before an outcome exists counts as cancelled, and the unfinished work is dropped
    // on return.
    if (!out) {
        status->code = kCodeCancelled;
        return CoreBuffer{};
    }
    return out->deliver(status);
}

void Future::cancel() noexcept {
    CoreFutureContinuation callback = nullptr;
    std::uint64_t data = 0;
    {
        std::lock_guard slot(slotLock_);
        if (slot_ == Slot::Holding) {
            callback = callback_;
            data = data_;
        }
        // Set before the work is dropped, so a wake that arrives later finds nothing to call.
        slot_ = Slot::Cancelled;
    }
    if (callback) callback(data, 0);
    std::unique_ptr<Work> work;
    std::optional<Outcome> out;
    {
        std::lock_guard guard(lock_);
        work = std::move(work_);
        out = std::move(result_);
        result_.reset();
    }
    // Both go here, outside the lock: dropping the work sets the call's token.
}

}  // namespace tovra::core::ffi

using namespace tovra::core::ffi;

extern "C" TOVRA_EXPORT void ffi_tovra_core_future_poll_buffer(std::uint64_t handle,
                                                               CoreFutureContinuation callback,
                                                               std::uint64_t data) {
    try {
        // The poll holds a reference of its own for as long as it runs.
        const Ref<Future> self = Ref<Future>::retain(handle);
        self->poll(self, callback, data);
    } catch (...) {
        // This export has no status to report through, and an exception must not cross into C.
        std::abort();
    }
}

// Borrows the caller's reference, so the handle must still be freed afterwards.
extern "C" TOVRA_EXPORT CoreBuffer ffi_tovra_core_future_complete_buffer(std::uint64_t handle,
                                                                         CoreCallStatus* status) {
    return reinterpret_cast<Future*>(static_cast<std::uintptr_t>(handle))->complete(status);
}

// A waker may still hold a reference, so the future can outlive this call; cancelling first makes
// its late wake harmless.
extern "C" TOVRA_EXPORT void ffi_tovra_core_future_free_buffer(std::uint64_t handle) {
    Ref<Future> caller = Ref<Future>::adopt(handle);
    caller->cancel();
}

#define TOVRA_FFI_ASYNC(name, app, kind, R, ...) TOVRA_FFI_ASYNC_##kind(name, R __VA_OPT__(,) __VA_ARGS__)
#define TOVRA_FFI_ASYNC_plain(...)
#define TOVRA_FFI_ASYNC_throws(...)
// There is no status parameter, as a lift failure is kept in the future. The comma needs no
// __VA_OPT__ because async_call requires a cancel token among the arguments.
#define TOVRA_FFI_ASYNC_async(name, R, ...)                                                       \
    extern "C" TOVRA_EXPORT std::uint64_t tovra_core_fn_func_##name(                              \
        TOVRA_FOR_EACH(TOVRA_FFI_C_PARAM, __VA_ARGS__)) {                                         \
        return async_call<types::R>(&impl::name, TOVRA_FOR_EACH(TOVRA_FFI_ARG, __VA_ARGS__));    \
    }

TOVRA_CORE_FUNCTIONS(TOVRA_FFI_ASYNC)
