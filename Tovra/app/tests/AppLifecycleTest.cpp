// AppLifecycleTest.cpp - the launch's window built ahead and the waits of a quit, with a manual
// clock and real documents, no display needed.
#include <gtest/gtest.h>

#include <chrono>

#include "app/AppDelegate.hpp"
#include "platform/TaskGroup.hpp"
#include "shell/LaunchTrace.hpp"
#include "testing/DocumentFixtures.hpp"

using namespace std::chrono_literals;
using namespace tovra;
using namespace tovra::test;

namespace {

/// A launch whose run-loop passes only move a manual clock.
struct Launch {
    // Time moves only when a pass advances this clock, so elapsed time always equals passes times
    // kRunLoopPass and the deadline checks can be exact.
    ManualClock clock;
    std::vector<std::string> log;
    int passes = 0;
    bool spare = true;
    // Compared with passes at each poll: 0 means ready from the start, 2 means ready once the
    // second pass has run, and any negative value keeps the page unready.
    int readyAfterPasses = -1;  // never
    bool navigating = true;
    int buildSteps = 3;

    // The callbacks capture this, so the Launch must stay in place and outlive the returned value.
    AppDelegate::WindowAhead ahead() {
        return {
            .refillPool = [this] { return spare; },
            .spareReady = [this]() -> std::function<bool()> {
                // Reads the fields at each poll instead of copying them, so readiness can change
                // while the build is under way.
                return [this] { return readyAfterPasses >= 0 && passes >= readyAfterPasses; };
            },
            .spareNavigating = [this]() -> std::function<bool()> { return [this] { return navigating; }; },
            .makeWindow = [this] {
                std::vector<std::function<void()>> steps;
                // Captures i by value because the steps run after this loop has ended.
                for (int i = 0; i < buildSteps; ++i) steps.push_back([this, i] { log.push_back("step " + std::to_string(i)); });
                return steps;
            },
            .storeWindow = [this] { log.push_back("store"); },
        };
    }
    void run() {
        AppDelegate::buildWindowAhead(
            ahead(), clock,
            [this] {
                ++passes;
                // Without this advance, a wait for a page that is never ready could not reach its
                // deadline.
                clock.advance(kRunLoopPass);
                log.push_back("pass");
            },
            [this](std::string_view label) { log.push_back("mark " + std::string(label)); });
    }
};

// Keeps only the labels, in order, by cutting the five characters of "mark " from entries that
// start with it; passes, steps and the store drop out.
std::vector<std::string> marks(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const auto& entry : log)
        if (entry.rfind("mark ", 0) == 0) out.push_back(entry.substr(5));
    return out;
}

}  // namespace

TEST(LaunchWindowAhead, WithoutASpareWebViewNothingIsBuiltOrAwaited) {
    Launch launch;
    launch.spare = false;
    launch.run();
    EXPECT_EQ(launch.log, std::vector<std::string>{"mark spare web view"});
}

TEST(LaunchWindowAhead, EachBuildStepRunsAfterItsOwnPassThenTheWindowIsStored) {
    Launch launch;
    // Ready from the start, so no pass may follow the store: three steps give exactly three
    // passes.
    launch.readyAfterPasses = 0;
    launch.run();
    EXPECT_EQ(launch.log, (std::vector<std::string>{"mark spare web view", "pass", "step 0", "pass", "step 1", "pass",
                                                    "step 2", "store", "mark window built ahead",
                                                    "mark page waited for"}));
}

TEST(LaunchWindowAhead, PageReadyDuringTheBuildSkipsTheWait) {
    Launch launch;
    // Two passes is less than the three the build uses, so the page becomes ready mid-build and no
    // further pass is expected.
    launch.readyAfterPasses = 2;
    launch.run();
    EXPECT_EQ(launch.passes, launch.buildSteps);
    const auto m = marks(launch.log);
    EXPECT_EQ(m, (std::vector<std::string>{std::string(LaunchTrace::kSpareWebView),
                                            std::string(LaunchTrace::kWindowBuiltAhead),
                                            std::string(LaunchTrace::kPageWaitedFor)}));
}

TEST(LaunchWindowAhead, PageNeverReadyIsAwaitedUntilOneDeadlineFromTheBuildsStart) {
    Launch launch;
    const auto start = launch.clock.now();
    launch.run();
    // The deadline is reached by the passes themselves: the last pass is the one that crossed it.
    EXPECT_EQ(launch.clock.now() - start, kWindowAheadDeadline);
    // The build's own three passes count towards this total, since the deadline runs from the
    // start of the build and not from its end.
    EXPECT_EQ(launch.passes, kWindowAheadDeadline / kRunLoopPass);
    EXPECT_EQ(launch.log.back(), "mark page waited for");

    // A build that alone takes longer than the deadline leaves no wait at all.
    Launch slow;
    // Five steps more than the deadline has room for. All of them must still run, because the
    // deadline limits the wait and does not cut the build short.
    slow.buildSteps = static_cast<int>(kWindowAheadDeadline / kRunLoopPass) + 5;
    slow.run();
    EXPECT_EQ(slow.passes, slow.buildSteps);
    EXPECT_EQ(marks(slow.log).back(), std::string(LaunchTrace::kPageWaitedFor));
}

TEST(LaunchWindowAhead, APageWhoseProcessIsStillStartingIsNotAwaited) {
    Launch launch;
    // The page also stays unready here, so this flag alone keeps the passes from running on to the
    // deadline.
    launch.navigating = false;
    launch.run();
    EXPECT_EQ(launch.passes, launch.buildSteps);
    EXPECT_EQ(marks(launch.log).back(), std::string(LaunchTrace::kPageWaitedFor));
}

TEST(LaunchWindowAhead, NoEditorWindowToBuildEndsAfterTheRefill) {
    Launch launch;
    auto ahead = launch.ahead();
    // Leaves the std::function empty, which is different from a callback that returns an empty
    // list of steps.
    ahead.makeWindow = nullptr;
    AppDelegate::buildWindowAhead(ahead, launch.clock, [&] { ++launch.passes; },
                                  [&](std::string_view label) { launch.log.push_back(std::string(label)); });
    EXPECT_EQ(launch.log, std::vector<std::string>{std::string(LaunchTrace::kSpareWebView)});
    EXPECT_EQ(launch.passes, 0);
}

namespace {

/// The link-rewriting service as quitting sees it.
struct Links {
    bool busy = false;
    std::vector<std::function<void()>> waiters;

    AppDelegate::LinkWork work() {
        return {.busy = [this] { return busy; }, .addWaiter = [this](std::function<void()> w) { waiters.push_back(std::move(w)); }};
    }
    void finish() {
        // Cleared before the waiters run, so one that asks busy() again sees an idle service. The
        // exchange empties the list first, so a waiter may add another without disturbing the
        // loop, and each is called once.
        busy = false;
        for (auto& waiter : std::exchange(waiters, {})) waiter();
    }
};

/// A document relocating images, as a save leaves it.
void startRelocation(MarkdownDocument& document) {
    document.assets().relocating.enter();
    // A placeholder that ignores its callback; it only makes the list non-empty while the group is
    // entered.
    document.assets().relocations.push_back([](std::function<void()>) {});
}
void finishRelocation(MarkdownDocument& document) {
    // Needs an earlier startRelocation. The entry goes before leave(), so whatever leaving the
    // group sets off finds the list already shortened.
    document.assets().relocations.pop_front();
    document.assets().relocating.leave();
}

}  // namespace

TEST(QuitWaits, IdleQuitsNowAndBusyWorkDelaysTheReplyUntilTheLastWaitEnds) {
    enum Work { relocation, links };
    struct Case {
        const char* name;
        std::vector<Work> busy;
        std::vector<Work> finishOrder;
    };
    const Case cases[] = {
        {"nothing busy", {}, {}},
        {"one document relocates images", {relocation}, {relocation}},
        {"link work runs", {links}, {links}},
        {"both, links end last", {relocation, links}, {relocation, links}},
        {"both, relocation ends last", {relocation, links}, {links, relocation}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentHarness h;
        Links service;
        // An idle document sits beside the busy one in every case, so the answer has to come from
        // checking the whole list.
        const auto idle = h.untitled();
        const auto busy = h.untitled();
        for (const auto work : c.busy) {
            if (work == relocation) startRelocation(*busy);
            if (work == links) service.busy = true;
        }

        int replies = 0;
        const auto answer =
            AppDelegate::terminationWaits({idle, busy}, service.work(), h.queue, [&] { ++replies; });
        if (c.busy.empty()) {
            EXPECT_EQ(answer, AppDelegate::TerminateReply::now);
            // Draining first would expose a reply that was queued although the answer was to quit
            // now.
            h.drain();
            EXPECT_EQ(replies, 0) << "a quit that ends now has nothing to reply";
            continue;
        }
        EXPECT_EQ(answer, AppDelegate::TerminateReply::later);
        for (std::size_t i = 0; i < c.finishOrder.size(); ++i) {
            // Runs queued work before each finish so an early reply is caught. With both kinds
            // busy, the second round checks that ending the first wait alone gives no reply.
            h.drain();
            EXPECT_EQ(replies, 0) << "replied before the waits were over";
            if (c.finishOrder[i] == relocation) finishRelocation(*busy);
            if (c.finishOrder[i] == links) service.finish();
        }
        h.drain();
        // Exactly one reply, even when two waits had to end.
        EXPECT_EQ(replies, 1);
    }
}

TEST(QuitWaits, AnIdleLinkServiceIsNotWaitedFor) {
    DocumentHarness h;
    Links service;
    const auto busy = h.untitled();
    startRelocation(*busy);
    int replies = 0;
    ASSERT_EQ(AppDelegate::terminationWaits({busy}, service.work(), h.queue, [&] { ++replies; }),
              AppDelegate::TerminateReply::later);
    // Nothing in this test calls finish(), so a waiter left with the idle service would never be
    // called and a reply depending on it would not come.
    EXPECT_TRUE(service.waiters.empty());
    finishRelocation(*busy);
    h.drain();
    EXPECT_EQ(replies, 1);
}
