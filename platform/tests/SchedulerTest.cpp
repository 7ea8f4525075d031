// SchedulerTest.cpp - the manual scheduler's ordering and the GLib scheduler on a real context.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"

using namespace std::chrono_literals;
using namespace tovra;

// Checks timers on a manual clock, which moves only when a test advances it, and on a real GLib
// context that the test turns itself. Advancing sets the clock to each item's due time before
// running it, so work that schedules more work counts from that moment and not from the end of the
// advance. Cancelling a handle, or dropping the scoped timer that holds it, keeps the work from
// running.
TEST(ManualScheduler, RunsDueWorkInOrderWithTheClockAtItsDueTime) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    const auto start = clock.now();
    std::vector<std::string> ran;
    // Each entry joins the name and the milliseconds since the start, so one comparison checks
    // both the order and the clock the work saw.
    auto at = [&](const char* name) { return [&, name] { ran.push_back(name + std::string("@") + std::to_string((clock.now() - start) / 1ms)); }; };

    scheduler.after(2s, at("b"));
    scheduler.after(1s, at("a"));
    scheduler.after(2s, at("c"));  // same due time: scheduling order
    auto cancelled = scheduler.after(1500ms, at("x"));
    // Work scheduled while running falls due within the same advance.
    scheduler.after(500ms, [&] { scheduler.after(100ms, at("nested")); });
    cancelled.cancel();

    // Stops 1 ms short of b and c. The outer item runs at 500 and asks for 100 more, which gives
    // "nested@600", ahead of a at 1000.
    scheduler.advance(1999ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"nested@600", "a@1000"}));
    scheduler.advance(1ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"nested@600", "a@1000", "b@2000", "c@2000"}));
    EXPECT_EQ(scheduler.pending(), 0u);
    EXPECT_FALSE(cancelled.pending());
}

TEST(ManualScheduler, ScopedTimerCancelsWhenDropped) {
    ManualClock clock;
    ManualScheduler scheduler(clock);
    int runs = 0;
    {
        ScopedTimer timer(scheduler.after(1s, [&] { ++runs; }));
        EXPECT_TRUE(timer.pending());
    }
    scheduler.advance(5s);
    EXPECT_EQ(runs, 0);
}

TEST(GLibScheduler, FiresOnItsContextAndHonoursCancel) {
    GMainContext* context = g_main_context_new();
    {
        // The inner block destroys the handles and the scheduler before the context is released.
        GLibScheduler scheduler(context);
        bool fired = false, cancelledFired = false;
        auto cancelled = scheduler.after(1ms, [&] { cancelledFired = true; });
        auto handle = scheduler.after(1ms, [&] { fired = true; });
        cancelled.cancel();
        EXPECT_TRUE(handle.pending());
        // Wait on the condition, not on time; the deadline only stops a broken build hanging.
        const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
        while (!fired && g_get_monotonic_time() < deadline) g_main_context_iteration(context, TRUE);
        // Runs whatever else is ready, so a cancelled timer that was still attached could show
        // itself before the checks.
        while (g_main_context_iteration(context, FALSE)) {
        }
        EXPECT_TRUE(fired);
        EXPECT_FALSE(cancelledFired);
        EXPECT_FALSE(handle.pending());
    }
    g_main_context_unref(context);
}
