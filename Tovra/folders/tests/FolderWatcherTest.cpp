// FolderWatcherTest.cpp - the recursive watch on real folders with real inotify: batches after
// the latency, full rescans, new and renamed folders, and the watch budget.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "folders/FolderWatcher.hpp"
#include "folders/tests/FoldersTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A watcher together with the batches it has delivered. The constructor returns only once the
// first walk has ended, so the subfolders are already watched when a test starts changing them.
// The callback captures `this`, so the object must not be moved.
struct Watch {
    Watch(SidebarHarness& h, const fs::path& root)
        : watcher({h.queue, h.scheduler, *h.walkQueue, h.budget}, root,
                  [this](const WatchBatch& batch) { batches.push_back(batch); }) {
        EXPECT_TRUE(watcher.watching());
        EXPECT_TRUE(h.pumpUntil([&] { return !watcher.walking(); }));
    }

    FolderWatcher watcher;
    std::vector<WatchBatch> batches;
};

std::set<fs::path> paths(std::initializer_list<fs::path> list) { return {list}; }

}  // namespace

TEST(FolderWatcher, BurstOfNestedChangesIsOneBatchAfterTheLatency) {
    SidebarHarness h;
    const auto root = h.files.mkdir("root");
    h.files.mkdir("root/a/b");
    Watch w(h, root);

    h.files.write("root/one.md", "1");
    h.files.write("root/a/two.md", "2");
    h.files.write("root/a/b/three.md", "3");
    fs::remove(root / "one.md");
    // Two clocks are at work: `settle` spends real time letting the kernel's events arrive, while
    // the latency runs on the manual clock and passes only through `advance`. Both are needed, in
    // this order, before a batch can be expected.
    h.settle();
    h.advance(kFolderEventLatency - 1ms);
    EXPECT_TRUE(w.batches.empty()) << "nothing before the latency has passed";
    h.advance(1ms);
    ASSERT_EQ(w.batches.size(), 1u);
    EXPECT_FALSE(w.batches[0].fullRescan);
    // A batch names the folders whose entries changed, not the files, and each folder once however
    // many events it had. The root had one.md both created and removed.
    EXPECT_EQ(w.batches[0].folders, paths({root, root / "a", root / "a/b"}));

    h.settle();
    h.advance(1s);
    EXPECT_EQ(w.batches.size(), 1u) << "no changes, no batch";
}

TEST(FolderWatcher, NewAndRenamedFoldersAreWatched) {
    SidebarHarness h;
    const auto root = h.files.mkdir("root");
    h.files.mkdir("root/old/deep");
    Watch w(h, root);

    fs::create_directories(root / "new/inner");
    // The five are root, old, old/deep, new and new/inner. The inner folder may exist before its
    // parent is watched, so the test waits for the count and for the walk to end.
    ASSERT_TRUE(h.pumpUntil([&] { return w.watcher.watches() == 5 && !w.watcher.walking(); }));
    fs::rename(root / "old", root / "renamed");
    h.settle();
    h.advance(kFolderEventLatency);
    // Drops the batches caused by the setup, so that only the two writes below are counted.
    w.batches.clear();

    h.files.write("root/new/inner/x.md");
    h.files.write("root/renamed/deep/y.md");
    h.settle();
    h.advance(kFolderEventLatency);
    ASSERT_EQ(w.batches.size(), 1u);
    EXPECT_EQ(w.batches[0].folders, paths({root / "new/inner", root / "renamed/deep"}))
        << "events inside a renamed folder name its new path";

    // A folder moved out of the tree is no longer watched.
    fs::rename(root / "renamed", h.files / "outside");
    h.settle();
    // Left are root, new and new/inner; the moved folder and its "deep" subfolder both gave up
    // their watches.
    EXPECT_EQ(w.watcher.watches(), 3u);
    h.advance(kFolderEventLatency);
    // The move out was itself a change in the tree, so its batch is cleared before the silence is
    // checked.
    w.batches.clear();
    h.files.write("outside/deep/z.md");
    h.settle();
    h.advance(kFolderEventLatency);
    EXPECT_TRUE(w.batches.empty());
}

TEST(FolderWatcher, DeletedRootAsksForAFullRescan) {
    SidebarHarness h;
    const auto root = h.files.mkdir("root");
    h.files.write("root/a/note.md");
    Watch w(h, root);
    fs::remove_all(root);
    h.settle();
    h.advance(kFolderEventLatency);
    // Removing the tree may deliver ordinary batches first, so only the last one is examined.
    ASSERT_FALSE(w.batches.empty());
    EXPECT_TRUE(w.batches.back().fullRescan);
}

TEST(FolderWatcher, LostEventsAskForAFullRescan) {
    // The value stays at 16384 if the file cannot be opened.
    std::size_t queued = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
    if (queued > 100000) GTEST_SKIP() << "the kernel queues too many events to overflow here";
    SidebarHarness h;
    const auto root = h.files.mkdir("root");
    Watch w(h, root);
    // Each new file raises a creation and a close; nothing is read until all are made.
    for (std::size_t i = 0; i < queued / 2 + 100; ++i) {
        // With a limit of 16384 the loop makes 16384 / 2 + 100 = 8292 files, so 16584 events, just
        // over what the queue holds. The main context must not turn inside this loop, or the queue
        // would be drained.
        const auto file = root / ("f" + std::to_string(i));
        ::close(::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
    h.settle();
    h.advance(kFolderEventLatency);
    ASSERT_FALSE(w.batches.empty());
    EXPECT_TRUE(w.batches.back().fullRescan);
    EXPECT_TRUE(h.pumpUntil([&] { return !w.watcher.walking(); })) << "the tree is walked again";
}

TEST(FolderWatcher, OverBudgetWatchesOnlyListedFolders) {
    // The root and its five folders need six watches and the budget allows four, so the full walk
    // cannot fit.
    SidebarHarness h(4);
    const auto root = h.files.mkdir("root");
    for (const char* folder : {"root/a", "root/b", "root/c", "root/d", "root/e"}) h.files.mkdir(folder);
    Watch w(h, root);
    EXPECT_TRUE(w.watcher.limited());
    EXPECT_EQ(w.watcher.watches(), 1u) << "the root only";
    EXPECT_EQ(h.budget.held(), 1u) << "the rest went back to the budget";

    // In limited mode a folder gets its watch when it is reported as listed, so the write in "a"
    // below goes unseen and the one in "c" does not.
    w.watcher.listed(root / "c");
    EXPECT_EQ(w.watcher.watches(), 2u);
    h.files.write("root/a/unlisted.md");
    h.files.write("root/c/listed.md");
    h.settle();
    h.advance(kFolderEventLatency);
    ASSERT_EQ(w.batches.size(), 1u);
    EXPECT_EQ(w.batches[0].folders, paths({root / "c"}));
}

TEST(FolderWatcher, WatchesGoBackToTheBudget) {
    SidebarHarness h;
    const auto root = h.files.mkdir("root");
    h.files.mkdir("root/a");
    {
        Watch w(h, root);
        EXPECT_EQ(h.budget.held(), 2u);
        // The clock is not advanced afterwards: the watch goes back as soon as the deletion has
        // been read, without waiting for the latency.
        fs::remove(root / "a");
        h.settle();
        EXPECT_EQ(h.budget.held(), 1u) << "a deleted folder's watch is gone";
    }
    // Destroying the watcher at the end of the block returned the last watch, the root's.
    EXPECT_EQ(h.budget.held(), 0u);
}

TEST(FolderWatcher, HeldWalkWatchesTheRootAloneUntilReleased) {
    SidebarHarness h;
    const auto root = h.files.mkdir("root");
    h.files.mkdir("root/a/b");
    std::vector<WatchBatch> batches;
    // The final `true` holds back the walk below the root. The watcher is built directly because
    // the Watch helper does not pass this argument.
    FolderWatcher watcher({h.queue, h.scheduler, *h.walkQueue, h.budget}, root,
                          [&](const WatchBatch& batch) { batches.push_back(batch); }, true);
    h.settle();
    EXPECT_TRUE(watcher.held());
    EXPECT_EQ(watcher.watches(), 1u);
    h.files.write("root/top.md");
    h.files.write("root/a/b/deep.md");
    h.settle();
    h.advance(kFolderEventLatency);
    ASSERT_EQ(batches.size(), 1u);
    // The write to deep.md is missing from the batch since a/b has no watch yet.
    EXPECT_EQ(batches[0].folders, paths({root})) << "the root is watched while the walk waits";

    watcher.walkBelow();
    EXPECT_FALSE(watcher.held());
    ASSERT_TRUE(h.pumpUntil([&] { return !watcher.walking(); }));
    // The root, a and a/b.
    EXPECT_EQ(watcher.watches(), 3u);
    watcher.walkBelow();  // once only
    EXPECT_FALSE(watcher.walking());
    // Starts afresh, so the batch below can only come from the write to later.md, in the same
    // folder that was missed before.
    batches.clear();
    h.files.write("root/a/b/later.md");
    h.settle();
    h.advance(kFolderEventLatency);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].folders, paths({root / "a/b"}));
}
