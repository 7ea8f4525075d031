// SerialQueueTest.cpp - order, draining, and work still queued when the queue goes.
#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <vector>

#include "platform/SerialQueue.hpp"

using namespace tovra;

TEST(SerialQueue, RunsWorkInOrderOffTheCallingThreadAndSyncWaitsForIt) {
    SerialQueue queue;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::vector<int> ran;  // written only on the queue until sync() returns
    bool onQueue = false;
    queue.async([released] { released.wait(); });  // holds everything behind it
    for (int i = 0; i < 5; ++i) queue.async([&ran, i] { ran.push_back(i); });
    queue.async([&] { onQueue = queue.onQueue(); });
    EXPECT_FALSE(queue.onQueue());
    release.set_value();
    queue.sync();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onQueue);
}

TEST(SerialQueue, DestructionRunsWhatIsStillQueued) {
    std::vector<int> ran;
    {
        SerialQueue queue;
        std::promise<void> release;
        auto released = release.get_future().share();
        queue.async([released] { released.wait(); });
        queue.async([&] { ran.push_back(1); });
        queue.async([&] { ran.push_back(2); });
        release.set_value();
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(SerialQueue, WorkThatThrowsEndsAloneAndTheQueueGoesOn) {
    SerialQueue queue;
    std::vector<int> ran;
    queue.async([] { throw std::runtime_error("broken job"); });
    queue.async([&ran] { ran.push_back(2); });
    queue.sync();
    EXPECT_EQ(ran, std::vector<int>{2});
}
