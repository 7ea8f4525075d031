// MainTaskTest.cpp - a flow's worker steps: the work off the main thread, the flow back on it
// with the result or the error, and a flow dropped, its locals destroyed, when its owner went or
// it was cancelled.
#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/MainTask.hpp"

using namespace tovra;

namespace {

struct Loop {
    Loop() : context(g_main_context_new()), queue(context) {}
    ~Loop() {
        worker.sync();
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_unref(context);
    }
    /// Turns the context until `done` holds; every step posts back, so this never waits forever
    /// unless a flow is lost.
    template <typename Done>
    void until(Done done) {
        while (!done()) g_main_context_iteration(context, TRUE);
    }
    GMainContext* context;
    MainQueue queue;
    SerialQueue worker;
};

struct Ended {
    explicit Ended(bool& flag) : flag(flag) {}
    ~Ended() { flag = true; }
    bool& flag;
};

// Flows are functions, not lambdas: a lambda's captures go with the closure, before the flow ends.
struct Seen {
    std::thread::id workedOn, resumedOn;
    std::string error;
    bool finished = false;
};

MainTask twoSteps(Loop& loop, const AliveToken& owner, Seen& seen) {
    const auto value = co_await onWorker(loop.worker, loop.queue, owner.watch(), {}, [&seen] {
        seen.workedOn = std::this_thread::get_id();
        return 41;
    });
    seen.resumedOn = std::this_thread::get_id();
    try {
        co_await onWorker(loop.worker, loop.queue, owner.watch(), {}, [] { throw std::runtime_error("disk"); });
    } catch (const std::runtime_error& failure) {
        seen.error = failure.what();
    }
    seen.finished = value == 41;
}

MainTask oneStep(Loop& loop, AliveToken::Watch owner, TaskCancel cancel, bool& ended, bool& worked, bool& resumed) {
    Ended guard(ended);
    co_await onWorker(loop.worker, loop.queue, owner, cancel, [&worked] { worked = true; });
    resumed = true;
}

}  // namespace

TEST(MainTask, StepsRunOnTheWorkerAndTheFlowGoesOnOnTheMainThread) {
    Loop loop;
    AliveToken owner;
    Seen seen;
    twoSteps(loop, owner, seen);
    EXPECT_FALSE(seen.finished) << "the flow returns to its caller at its first step";
    loop.until([&] { return seen.finished; });
    EXPECT_NE(seen.workedOn, std::this_thread::get_id());
    EXPECT_EQ(seen.resumedOn, std::this_thread::get_id());
    EXPECT_EQ(seen.error, "disk");
}

TEST(MainTask, AFlowWhoseOwnerWentOrThatWasCancelledIsDroppedWithItsLocals) {
    Loop loop;
    for (const bool cancelling : {false, true}) {
        auto owner = std::make_unique<AliveToken>();
        TaskCancel cancel;
        bool ended = false, resumed = false, worked = false;
        oneStep(loop, owner->watch(), cancel, ended, worked, resumed);
        if (cancelling)
            cancel.cancel();
        else
            owner.reset();
        loop.until([&] { return ended; });
        EXPECT_TRUE(worked) << "the step itself still runs";
        EXPECT_FALSE(resumed);
    }
}
