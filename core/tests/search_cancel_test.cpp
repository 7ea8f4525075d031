// Cancellation and the off-thread runner: a cancelled call yields Cancelled, never partial data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/core_error.hpp"
#include "search/list_files.hpp"
#include "search/off_thread.hpp"
#include "search/search_folder.hpp"
#include "search/walker.hpp"
#include "search_test_support.hpp"

namespace tovra::core {
namespace {

using test::TempDir;
using Files = std::vector<std::string>;

// Checks that a cancelled listing or search ends in a Cancelled error, that a walk stops soon
// after its token is cancelled, and that off_thread futures start, wake, deliver, fail and drop
// their work. The helper here turns a call into a yes or no, and one generated tree gives the
// timing tests enough entries to be interrupted. In the off-thread timing tests a first poll
// starts the worker, then the token is cancelled, and wait comes before take. Those tests accept
// either outcome of the race, but nothing in between.
bool is_cancelled_error(const std::function<void()>& call) {
    try {
        call();
    } catch (const CoreError& e) {
        return e.is<CoreError::Cancelled>();
    }
    return false;
}

// A generated tree, big enough that a walk takes a while: fixed layout, no randomness needed.
const TempDir& big_tree() {
    // Function-local statics are initialised once, so the first caller pays for writing the files
    // and later tests share them. No test may change this tree.
    static const TempDir tree;
    static const bool filled = [](const TempDir* dir) {
        const std::string body = "some text with a needle in it\n";
        for (int i = 0; i < 4000; ++i) {
            // 40 and 7 have no common factor, so all 280 folder pairs occur. File 45, for example,
            // lands in d5/e3 as n45.md.
            const std::string folder = dir->path().string() + "/d" + std::to_string(i % 40) + "/e" + std::to_string(i % 7);
            std::filesystem::create_directories(folder);
            const int fd = open((folder + "/n" + std::to_string(i) + ".md").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // A failed or short write aborts the whole run, because the tests below rely on
            // exactly 4000 complete files.
            if (fd < 0 || write(fd, body.data(), body.size()) != static_cast<ssize_t>(body.size())) std::abort();
            close(fd);
        }
        return true;
    }(&tree);
    (void)filled;
    return tree;
}

TEST(Cancel, ATokenCancelledBeforeTheCall) {
    TempDir dir;
    dir.write("a.md", "x\n");
    CancelToken token;
    token.cancel();
    EXPECT_TRUE(token.is_cancelled());
    EXPECT_TRUE(is_cancelled_error([&] { list_files(dir.path(), false, token); }));
    SearchOptions o;
    o.maxHits = 10;
    EXPECT_TRUE(is_cancelled_error([&] { search_folder(dir.path(), "x", o, token); }));
    EXPECT_TRUE(token.is_cancelled());
}

TEST(Cancel, DuringTheWalkOfALargeTree) {
    const std::string root = big_tree().path();
    CancelToken whole;
    // The uncancelled run gives the reference list. Its token is never cancelled, so this call
    // must finish.
    const Files all = list_files(root, false, whole);
    ASSERT_EQ(all.size(), 4000u);

    // Whatever the timing, a call yields the whole list or Cancelled, nothing between.
    int cancelled = 0;
    // The worker may finish before the cancel reaches it, so the race is tried up to five times
    // and ends at the first Cancelled.
    for (int attempt = 0; attempt < 5 && cancelled == 0; ++attempt) {
        auto token = std::make_shared<CancelToken>();
        auto future = off_thread<Files>(token, [root](const CancelToken& t) { return list_files(root, false, t); });
        // The first poll starts the worker. The callback can be empty because wait() below does
        // the waiting.
        future.poll([] {});
        token->cancel();
        future.wait();
        try {
            EXPECT_EQ(future.take(), all);
        } catch (const CoreError& e) {
            EXPECT_TRUE(e.is<CoreError::Cancelled>());
            ++cancelled;
        }
    }
    // Without one real interruption the loop would have shown nothing about cancelling.
    EXPECT_GT(cancelled, 0);

    SearchOptions o;
    o.maxHits = 5;
    auto token = std::make_shared<CancelToken>();
    auto search = off_thread<SearchResult>(token, [root, o](const CancelToken& t) {
        return search_folder(root, "needle", o, t);
    });
    search.poll([] {});
    token->cancel();
    search.wait();
    try {
        // Each file holds the needle once, so a finished search counts 4000 even though it keeps
        // at most 5 hits.
        EXPECT_EQ(search.take().totalMatches, 4000u);
    } catch (const CoreError& e) {
        EXPECT_TRUE(e.is<CoreError::Cancelled>());
    }
}

TEST(Cancel, AWalkStopsWithinOneEntryPerThread) {
    const std::string root = big_tree().path();
    CancelToken token;
    // The counters are atomic because the visitors made below run on several threads and share
    // them.
    std::atomic<int> after{0};
    std::atomic<int> seen{0};
    const unsigned threads = 4;
    walker(root, false).threads(threads).run([&]() -> WalkVisitor {
        return [&](const WalkEntry&) {
            if (token.is_cancelled()) {
                ++after;
                return WalkState::Quit;
            }
            // The increment hands each thread its own number, so exactly one of them sees 100 and
            // cancels.
            if (++seen == 100) token.cancel();
            return WalkState::Continue;
        };
    });
    // A thread that finds the token cancelled counts one entry and quits, so four threads can add
    // at most four.
    EXPECT_LE(after.load(), static_cast<int>(threads));
    EXPECT_LT(seen.load(), 100 + static_cast<int>(threads));
}

TEST(OffThread, ATokenServesOneCall) {
    TempDir dir;
    dir.write("a.md", "x\n");
    auto token = std::make_shared<CancelToken>();
    const std::string root = dir.path();
    auto work = [root](const CancelToken& t) { return list_files(root, false, t); };

    auto first = off_thread<Files>(token, work);
    // Creating the future does not spend the token; finishing the call does, as the check after
    // get() shows.
    EXPECT_FALSE(token->is_cancelled());
    EXPECT_EQ(first.get(), Files{"a.md"});
    EXPECT_TRUE(token->is_cancelled());

    auto second = off_thread<Files>(token, work);
    // The first call left the token cancelled, so the same work now ends in Cancelled instead of a
    // list.
    EXPECT_TRUE(is_cancelled_error([&] { second.get(); }));
}

TEST(OffThread, PollsWakeAndCarryErrors) {
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> wakes{0};
    auto token = std::make_shared<CancelToken>();
    // The work borrows the test's locals by reference, so its result must be taken before they go
    // out of scope.
    auto future = off_thread<int>(token, [&](const CancelToken&) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
        return 42;
    });
    bool woken = false;
    EXPECT_FALSE(future.poll([&] {  // starts the worker, which waits
        // The callback takes the same mutex as the wait below, so the change to woken cannot slip
        // between that wait's check and its sleep.
        std::lock_guard lock(mutex);
        ++wakes;
        woken = true;
        cv.notify_all();
    }));
    {
        std::unique_lock lock(mutex);
        release = true;
        cv.notify_all();
        // The wake-up comes from the worker once its result is in.
        cv.wait(lock, [&] { return woken; });
    }
    EXPECT_EQ(wakes.load(), 1);
    // A poll on a finished future returns true without calling its callback, so the count stays at
    // 1.
    EXPECT_TRUE(future.poll([&] { ++wakes; }));
    EXPECT_EQ(future.take(), 42);
    EXPECT_EQ(wakes.load(), 1);

    // An error thrown inside the work has to reach the caller of get() with its kind and message
    // intact.
    auto failing = off_thread<int>(std::make_shared<CancelToken>(), [](const CancelToken&) -> int {
        throw CoreError(CoreError::InvalidQuery{"bad"});
    });
    try {
        failing.get();
        FAIL() << "no error";
    } catch (const CoreError& e) {
        EXPECT_EQ(e, CoreError(CoreError::InvalidQuery{"bad"}));
    }
}

TEST(OffThread, DroppingTheFutureStopsTheWorker) {
    auto token = std::make_shared<CancelToken>();
    // The flag is shared, not borrowed, because the worker may still be running after the future's
    // scope has ended.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    {
        auto future = off_thread<int>(token, [stopped](const CancelToken& t) {
            while (!t.is_cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped->store(true);
            return 1;  // dropped: nobody listens any more
        });
        // Without this poll the worker would never start and there would be nothing to stop.
        future.poll([] {});
    }
    EXPECT_TRUE(token->is_cancelled());
    // The worker notices the cancel on its own thread, so the test waits for it, with a limit that
    // turns a stuck worker into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stopped->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(stopped->load());

    // A future dropped before its first poll never runs its work, and still spends the token.
    auto unused = std::make_shared<CancelToken>();
    bool ran = false;
    { auto never = off_thread<int>(unused, [&ran](const CancelToken&) { ran = true; return 0; }); }
    EXPECT_TRUE(unused->is_cancelled());
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tovra::core
