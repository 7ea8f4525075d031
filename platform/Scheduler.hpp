// Scheduler.hpp - delayed work on the main thread, with handles that cancel it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Clock.hpp"

typedef struct _GMainContext GMainContext;

namespace tovra {

namespace detail {
struct TimerState;
}

/// Refers to one piece of scheduled work. Copies refer to the same work; dropping a handle does
/// not cancel it (ScopedTimer does).
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}

    /// Stops the work from running; harmless once it ran or was cancelled.
    void cancel();
    /// True while the work is still to run.
    bool pending() const;

private:
    std::shared_ptr<detail::TimerState> state_;
};

/// Cancels its work when destroyed: for timers an object owns.
class ScopedTimer {
public:
    ScopedTimer() = default;
    explicit ScopedTimer(TimerHandle handle) : handle_(std::move(handle)) {}
    ~ScopedTimer() { handle_.cancel(); }
    ScopedTimer(ScopedTimer&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    ScopedTimer& operator=(ScopedTimer&& other) noexcept {
        if (this != &other) {
            handle_.cancel();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    void cancel() { handle_.cancel(); }
    bool pending() const { return handle_.pending(); }

private:
    TimerHandle handle_;
};

/// Runs work once after a delay, on the thread that owns the scheduler (the main thread).
class Scheduler {
public:
    virtual ~Scheduler() = default;
    virtual TimerHandle after(Clock::Duration delay, std::function<void()> work) = 0;
};

/// Timeouts on a GLib main context (the global default one when null). Schedule and cancel on
/// the context's thread.
class GLibScheduler final : public Scheduler {
public:
    explicit GLibScheduler(GMainContext* context = nullptr);
    ~GLibScheduler() override;
    GLibScheduler(const GLibScheduler&) = delete;
    GLibScheduler& operator=(const GLibScheduler&) = delete;

    TimerHandle after(Clock::Duration delay, std::function<void()> work) override;

private:
    GMainContext* context_;
};

/// Work that runs only when the test moves its ManualClock with advance(); nothing runs by
/// itself. Work falls due in order of due time, then of scheduling.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(ManualClock& clock);
    ~ManualScheduler() override;

    TimerHandle after(Clock::Duration delay, std::function<void()> work) override;

    /// Moves the clock forward by `by`, running every piece of work that falls due on the way
    /// with the clock set to its due time; work scheduled meanwhile runs too when due in time.
    void advance(Clock::Duration by);
    /// Number of pieces of work still to run.
    std::size_t pending() const;

private:
    struct Entry;
    ManualClock& clock_;
    std::uint64_t nextSeq_ = 0;
    std::unique_ptr<std::vector<Entry>> entries_;
};

}  // namespace tovra
