// off_thread.hpp - runs the work of an asynchronous call on a thread of its own.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "common/core_error.hpp"
#include "search/cancel_token.hpp"

namespace tovra::core {

/// The pollable result of work that `off_thread` runs on a new detached thread. The thread
/// starts at the first poll (or wait). Once the outcome is taken in, and also when the future
/// is destroyed before that, the call's token is set: a token serves one call, and a worker
/// whose future is gone stops at its next test of the token; its late result is dropped.
template <class T>
class OffThread {
public:
    using Work = std::function<T(const CancelToken&)>;

    OffThread(std::shared_ptr<CancelToken> token, Work work)
        : token_(std::move(token)), work_(std::move(work)), channel_(std::make_shared<Channel>()) {}

    OffThread(OffThread&&) noexcept = default;
    OffThread& operator=(OffThread&&) = delete;
    OffThread(const OffThread&) = delete;
    OffThread& operator=(const OffThread&) = delete;

    ~OffThread() {
        if (channel_) {
            std::lock_guard lock(channel_->mutex);
            channel_->receiver_gone = true;
            channel_->wake = nullptr;
        }
        if (token_) token_->cancel();
    }

    /// Starts the worker on the first call. Returns true when the outcome is there; otherwise
    /// keeps `wake` (replacing an earlier one) and calls it once, from the worker thread and
    /// outside every lock, when the outcome arrives. When no thread can be started, that
    /// failure is the outcome.
    bool poll(std::function<void()> wake) {
        start();
        {
            std::lock_guard lock(channel_->mutex);
            if (!channel_->done) {
                channel_->wake = std::move(wake);
                return false;
            }
        }
        settle();
        return true;
    }

    /// Starts the worker if needed and blocks until its outcome is there.
    void wait() {
        start();
        {
            std::unique_lock lock(channel_->mutex);
            channel_->cv.wait(lock, [&] { return channel_->done; });
        }
        settle();
    }

    /// Takes the outcome after poll() returned true or wait() returned: the value, or the
    /// work's exception rethrown. A worker that ended without an outcome gives
    /// CoreError Cancelled. Call at most once.
    T take() {
        std::unique_lock lock(channel_->mutex);
        if (channel_->error) std::rethrow_exception(std::exchange(channel_->error, nullptr));
        if (!channel_->value) throw CoreError(CoreError::Cancelled{});
        T value = std::move(*channel_->value);
        channel_->value.reset();
        return value;
    }

    /// wait(), then take().
    T get() {
        wait();
        return take();
    }

private:
    struct Channel {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;           // sent, or the sender went away
        bool receiver_gone = false;  // the future was destroyed
        std::optional<T> value;
        std::exception_ptr error;
        std::function<void()> wake;
    };

    // Delivers the worker's outcome exactly once, even if the work never finishes sending.
    class Sender {
    public:
        explicit Sender(std::shared_ptr<Channel> c) : channel_(std::move(c)) {}
        Sender(const Sender&) = delete;
        Sender& operator=(const Sender&) = delete;
        ~Sender() { deliver(std::nullopt, nullptr); }

        void deliver(std::optional<T> value, std::exception_ptr error) {
            if (!channel_) return;
            std::function<void()> wake;
            {
                std::lock_guard lock(channel_->mutex);
                if (!channel_->receiver_gone) {
                    channel_->value = std::move(value);
                    channel_->error = std::move(error);
                }
                channel_->done = true;
                wake = std::move(channel_->wake);
                channel_->cv.notify_all();
            }
            channel_.reset();
            if (wake) wake();
        }

    private:
        std::shared_ptr<Channel> channel_;
    };

    void start() {
        if (!work_) return;
        // The worker owns the work and its own reference to the token.
        auto run = [work = std::move(work_), token = token_, channel = channel_]() mutable {
            Sender sender(std::move(channel));
            try {
                sender.deliver(work(*token), nullptr);
            } catch (...) {
                sender.deliver(std::nullopt, std::current_exception());
            }
        };
        work_ = nullptr;
        try {
            std::thread(std::move(run)).detach();
        } catch (...) {
            // No thread: the failure itself becomes the outcome.
            std::lock_guard lock(channel_->mutex);
            channel_->error = std::current_exception();
            channel_->done = true;
        }
    }

    // The outcome is in: spend the token and let go of it.
    void settle() {
        if (token_) {
            token_->cancel();
            token_.reset();
        }
    }

    std::shared_ptr<CancelToken> token_;
    Work work_;
    std::shared_ptr<Channel> channel_;
};

/// Wraps `work` so that it runs on a new detached thread when the returned future is first
/// polled; `work` receives the call's token and tests it as it goes.
template <class T>
OffThread<T> off_thread(std::shared_ptr<CancelToken> token, typename OffThread<T>::Work work) {
    return OffThread<T>(std::move(token), std::move(work));
}

}  // namespace tovra::core
