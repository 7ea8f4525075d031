// MainQueueTest.cpp - posting from other threads, and the group that notifies when idle.
#include <glib.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/MainQueue.hpp"
#include "platform/TaskGroup.hpp"

using namespace tovra;

namespace {

// Tests work posted to a queue and a group's notification against a private GLib context. The
// context turns only when a test drains it, so posted work stays queued until then and the checks
// made before a drain are exact. Each test declares the context first, so it is destroyed last,
// after the queue and group that use it; its destructor runs what is still pending before giving
// up the reference.
struct Context {
    GMainContext* context = g_main_context_new();
    ~Context() {
        while (g_main_context_iteration(context, FALSE)) {
        }
        g_main_context_unref(context);
    }
    void drain() {
        while (g_main_context_iteration(context, FALSE)) {
        }
    }
};

}  // namespace

TEST(MainQueue, RunsPostedWorkLaterOnTheContextThreadInOrder) {
    Context c;
    MainQueue queue(c.context);
    std::vector<int> order;
    const auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn;

    queue.post([&] { order.push_back(1); });
    std::thread worker([&] {
        queue.post([&] {
            order.push_back(2);
            ranOn = std::this_thread::get_id();
        });
    });
    // Joining before the drain fixes the order: 1 was posted before the thread started, and 2 is
    // queued once the join returns.
    worker.join();
    EXPECT_TRUE(order.empty()) << "post must never run the work inside the call";
    c.drain();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(ranOn, mainThread);
}

TEST(MainQueue, WorkThatThrowsDoesNotStopTheLoop) {
    Context c;
    MainQueue queue(c.context);
    std::vector<int> ran;
    queue.post([] { throw std::runtime_error("broken callback"); });
    queue.post([&ran] { ran.push_back(2); });
    c.drain();
    EXPECT_EQ(ran, std::vector<int>{2});
}

TEST(TaskGroup, NotifiesThroughTheQueueOnceTheLastJobLeaves) {
    Context c;
    MainQueue queue(c.context);
    TaskGroup group(queue);
    int notified = 0;

    group.notify([&] { ++notified; });  // empty: posted at once, still run later
    EXPECT_EQ(notified, 0);
    c.drain();
    EXPECT_EQ(notified, 1);

    group.enter();
    group.enter();
    group.notify([&] { ++notified; });
    EXPECT_FALSE(group.empty());
    group.leave();
    c.drain();
    EXPECT_EQ(notified, 1);
    // Two enters less one leave left one job. The join ensures that job has left before `empty()`
    // is read, while the callback still waits for the drain.
    std::thread([&] { group.leave(); }).join();
    EXPECT_TRUE(group.empty());
    c.drain();
    EXPECT_EQ(notified, 2);
}
