// ManualMainLoop.hpp - a private main context, a queue that posts to it, and a clock and
// scheduler that move only when the test says so.
#pragma once

#include <glib.h>

#include "platform/Clock.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"

namespace tovra::test {

/// The base of test harnesses. Work still posted when it goes is dropped, not run: a harness
/// drains in its own destructor while what that work uses still exists.
class ManualMainLoop {
public:
    ManualMainLoop() : context_(g_main_context_new()), queue(context_), scheduler(clock) {}
    ~ManualMainLoop() { g_main_context_unref(context_); }
    ManualMainLoop(const ManualMainLoop&) = delete;
    ManualMainLoop& operator=(const ManualMainLoop&) = delete;

    GMainContext* mainContext() const { return context_; }
    /// Runs everything posted to the main queue, including what that posts.
    void drain() {
        while (g_main_context_iteration(context_, FALSE)) {
        }
    }
    /// Moves the clock, running the timers that fall due, then drains.
    void advance(Clock::Duration by) {
        scheduler.advance(by);
        drain();
    }

private:
    GMainContext* context_;

public:
    MainQueue queue;
    ManualClock clock;
    ManualScheduler scheduler;
};

}  // namespace tovra::test
