// SerialQueueTest.cpp - order, draining, work still queued when the queue goes, and the
// background queue's lower priority.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <vector>

#include "platform/SerialQueue.hpp"

using namespace tovra;

TEST(SerialQueue, RunsWorkInOrderOffTheCallingThreadAndSyncWaitsForIt) {
    SerialQueue queue;
    std::promise<void> release;
    // A shared future can be copied into the job, while a plain one can only be moved.
    auto released = release.get_future().share();
    std::vector<int> ran;  // written only on the queue until sync() returns
    bool onQueue = false;
    queue.async([released] { released.wait(); });  // holds everything behind it
    // Each job takes i by value, since the loop has moved on by the time the gate opens.
    for (int i = 0; i < 5; ++i) queue.async([&ran, i] { ran.push_back(i); });
    queue.async([&] { onQueue = queue.onQueue(); });
    EXPECT_FALSE(queue.onQueue());
    // Must come before sync(), which would otherwise wait forever behind the blocked first job.
    release.set_value();
    queue.sync();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onQueue);
}

TEST(SerialQueue, DestructionRunsWhatIsStillQueued) {
    std::vector<int> ran;
    {
        // Declared before the promise, so destroyed after it; the gate job therefore keeps its own
        // copy of the future.
        SerialQueue queue;
        std::promise<void> release;
        auto released = release.get_future().share();
        queue.async([released] { released.wait(); });
        queue.async([&] { ran.push_back(1); });
        queue.async([&] { ran.push_back(2); });
        // Opened only once both appends are queued, so the destructor follows at once, usually
        // with work still waiting.
        release.set_value();
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(SerialQueue, WorkThatThrowsEndsAloneAndTheQueueGoesOn) {
    SerialQueue queue;
    std::vector<int> ran;
    // An exception that left a thread's function would end the whole process, so the queue has to
    // catch it around each job.
    queue.async([] { throw std::runtime_error("broken job"); });
    queue.async([&ran] { ran.push_back(2); });
    queue.sync();
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST(SerialQueue, ABackgroundQueueRunsBelowTheCallersPriority) {
    // Linux keeps niceness per thread, so a thread id is passed here; a higher number means a
    // lower priority.
    const int caller = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    if (caller >= 10) GTEST_SKIP() << "this test runs at niceness " << caller << " already";
    const auto niceness = [](SerialQueue& queue) {
        int value = 0;
        queue.async([&] { value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
        // The job writes to a local of this lambda, so it must have finished before the value is
        // read and goes out of scope.
        queue.sync();
        return value;
    };
    SerialQueue normal;
    SerialQueue background(true);
    EXPECT_EQ(niceness(normal), caller);
    EXPECT_GT(niceness(background), caller);
}
