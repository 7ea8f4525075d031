// MainTask.hpp - sequential flows on the main thread written as C++ coroutines: a blocking step
// runs on a worker, and the flow goes on on the main thread afterwards, or is dropped there when
// its owner is gone or it was cancelled meanwhile.
#pragma once

#include <atomic>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/AliveToken.hpp"
#include "platform/MainQueue.hpp"
#include "platform/SerialQueue.hpp"

namespace tovra {

/// Cancels a flow from any thread; copies share one flag.
class TaskCancel {
public:
    void cancel() const noexcept { flag_->store(true); }
    bool cancelled() const noexcept { return flag_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

/// The return type of a flow: calling the coroutine runs it at once up to its first step. Its
/// frame goes when the body ends, or when it is dropped at a step, destroying its locals
/// either way. A flow catches its own failures: an exception leaving the body ends the program.
/// Write flows as functions or member functions: the captures of a lambda coroutine go with
/// its closure, before the flow's first step is over.
struct MainTask {
    struct promise_type {
        MainTask get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

/// Awaited by a flow: `work` runs on `worker`; then, on `queue`'s thread, the flow resumes with
/// its result (an exception it threw is rethrown at the co_await), unless `owner` expired or
/// `cancel` was set by then: the flow is then destroyed without resuming.
template <typename Work>
class WorkerStep {
public:
    using Result = std::invoke_result_t<Work&>;

    WorkerStep(SerialQueue& worker, const MainQueue& queue, AliveToken::Watch owner, TaskCancel cancel, Work work)
        : worker_(worker), queue_(queue), owner_(std::move(owner)), cancel_(std::move(cancel)), work_(std::move(work)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> flow) {
        // The step lives in the suspended frame until the flow resumes or is destroyed.
        worker_.async([this, flow] {
            try {
                if constexpr (std::is_void_v<Result>)
                    work_();
                else
                    result_.emplace(work_());
            } catch (...) {
                error_ = std::current_exception();
            }
            queue_.post([this, flow] {
                if (owner_.expired() || cancel_.cancelled())
                    flow.destroy();
                else
                    flow.resume();
            });
        });
    }
    Result await_resume() {
        if (error_) std::rethrow_exception(error_);
        if constexpr (!std::is_void_v<Result>) return std::move(*result_);
    }

private:
    SerialQueue& worker_;
    const MainQueue& queue_;
    AliveToken::Watch owner_;
    TaskCancel cancel_;
    Work work_;
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result_{};
    std::exception_ptr error_;
};

template <typename Work>
WorkerStep<Work> onWorker(SerialQueue& worker, const MainQueue& queue, AliveToken::Watch owner, TaskCancel cancel,
                          Work work) {
    return {worker, queue, std::move(owner), std::move(cancel), std::move(work)};
}

}  // namespace tovra
