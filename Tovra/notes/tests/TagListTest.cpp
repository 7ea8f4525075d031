// TagListTest.cpp - the tag tree built from the core's tags, finding a tag, and when the index
// runs: only while stale, visible and active; cancelled and run again after changes; cleared
// at once for another root.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "notes/TagList.hpp"
#include "notes/tests/NotesTestSupport.hpp"
#include "platform/SerialQueue.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

using TovraCore::FileTags;
using TovraCore::FolderTags;

std::vector<std::string> fileNames(const std::vector<fs::path>& files) {
    std::vector<std::string> out;
    for (const auto& file : files) out.push_back(file.filename().string());
    return out;
}

// Each node as "path (files) [all]", in pre-order.
std::vector<std::string> describe(const TagList::Nodes& roots) {
    // One string per node lets a single comparison check order, casing, nesting and both file
    // lists.
    std::vector<std::string> out;
    for (const auto& root : roots)
        for (const auto* node : root->tree()) {
            std::string line = node->path + " (";
            for (const auto& file : node->files) line += file->path.filename().string() + ",";
            line += ") [";
            for (const auto& file : node->all) line += file.filename().string() + ",";
            out.push_back(line + "]");
        }
    return out;
}

// The core as the tests drive it: calls are kept, answered when the test says.
struct FakeCore {
    struct Call {
        std::string root;
        bool hidden;
        std::uint32_t limit;
        GCancellable* cancellable;
        TovraCore::Completion<FolderTags> done;
    };
    // Records the call and never completes it by itself, so a run lasts until the test answers.
    // The lambda points at this fake, which therefore has to outlive the TagList using it.
    TagList::FolderTagsCall call() {
        return [this](std::string_view root, bool hidden, std::uint32_t limit, GCancellable* cancellable,
                      TovraCore::Completion<FolderTags> done) {
            // The extra reference lets cancelled() be asked after the caller has let go of its
            // token.
            g_object_ref(cancellable);
            // The root arrives as a view that may end with the call, so it is copied.
            calls.push_back({std::string(root), hidden, limit, cancellable, std::move(done)});
        };
    }
    // Answers with tags even when the call was cancelled, so a test can check that TagList itself
    // drops a late answer. Calls stay in the vector afterwards, which keeps their indexes valid
    // for the whole test.
    void answer(std::size_t i, FolderTags tags) {
        calls[i].done(TovraCore::AsyncResult<FolderTags>(std::move(tags)));
    }
    bool cancelled(std::size_t i) const { return g_cancellable_is_cancelled(calls[i].cancellable); }
    ~FakeCore() {
        for (auto& c : calls) g_object_unref(c.cancellable);
    }
    std::vector<Call> calls;
};

// Plain fields the test sets. Changing one notifies nobody; the tests call refreshIfStale() to
// make the list look again.
struct FakeSidebar : TagListPort {
    std::optional<fs::path> rootFolder() const override { return root; }
    bool visible() const override { return shown; }
    bool applicationActive() const override { return active; }
    void tagsChanged() override { ++changes; }

    std::optional<fs::path> root;
    bool shown = true;
    bool active = true;
    int changes = 0;
};

}  // namespace

TEST(TagList, NodesMergeCasingsAndCountTheTagsBelow) {
    const fs::path root = "/notes";
    const std::vector<FileTags> files = {
        {"a.md", {"Work/Projects", "idea"}},
        {"b.md", {"work/projects/", "///", "Item 10"}},
        {"sub/c.md", {"WORK", "Item 2", "work//Projects"}},
    };
    const auto roots = TagList::nodes(files, root);
    EXPECT_EQ(describe(roots), (std::vector<std::string>{
                                   "idea (a.md,) [a.md,]",
                                   "Item 2 (c.md,) [c.md,]",
                                   "Item 10 (b.md,) [b.md,]",
                                   "Work (c.md,) [a.md,b.md,c.md,]",
                                   "Work/Projects (a.md,b.md,c.md,) [a.md,b.md,c.md,]",
                               }))
        << "the casing met first; a tag of slashes only is none; numbers sort by value";
    // The name is the last part of the path. Index 3 is Work, after idea, Item 2 and Item 10.
    EXPECT_EQ(roots[3]->children[0]->name, "Projects");
    EXPECT_EQ(roots[3]->all[2], root / "sub/c.md");

    // Only in Projects: in its files, in the all of both.
    const auto only = TagList::nodes({{"x.md", {"Work/Projects"}}}, root);
    ASSERT_EQ(only.size(), 1u);
    EXPECT_TRUE(only[0]->files.empty());
    EXPECT_EQ(fileNames(only[0]->all), std::vector<std::string>{"x.md"});
    EXPECT_EQ(fileNames(only[0]->children[0]->all), std::vector<std::string>{"x.md"});
}

TEST(TagList, FindsATagAsTagsCompare) {
    NotesHarness h;
    FakeSidebar sidebar;
    TagList tags({h.defaults, h.scheduler}, sidebar);
    // Sets the tree directly, so this test needs no core call and no root.
    tags.show(TagList::nodes({{"a.md", {"Work/Projects"}}, {"b.md", {"Été"}}}, "/n"), false);
    struct Case {
        const char* input;
        const char* found;  // nullptr: none
    };
    // Lookup folds case beyond ASCII and ignores doubled or trailing slashes. "Work/Other" finds
    // nothing rather than its existing parent, and "/" has no parts to look for.
    const Case cases[] = {
        {"work//projects/", "Work/Projects"}, {"WORK", "Work"}, {"été", "Été"}, {"Work/Other", nullptr},
        {"/", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const auto node = tags.node(c.input);
        EXPECT_EQ(node ? node->path : std::string("none"), c.found ? c.found : "none");
    }
}

TEST(TagList, RunsOnlyWhenStaleVisibleAndActive) {
    NotesHarness h;
    FakeCore core;
    FakeSidebar sidebar;
    TagList tags({h.defaults, h.scheduler, core.call()}, sidebar);

    // One condition is met after another on the same object, so this also shows that a refused
    // refresh leaves the list stale and able to run later.
    tags.refreshIfStale(false);
    EXPECT_TRUE(core.calls.empty()) << "no root: nothing to index";

    sidebar.root = h.files.path();
    sidebar.shown = false;
    tags.refreshIfStale(false);
    EXPECT_TRUE(core.calls.empty()) << "hidden: no run";
    sidebar.shown = true;
    sidebar.active = false;
    tags.refreshIfStale(false);
    EXPECT_TRUE(core.calls.empty()) << "inactive: no run";

    sidebar.active = true;
    h.defaults.set("showHiddenFiles", true);
    tags.refreshIfStale(false);
    ASSERT_EQ(core.calls.size(), 1u);
    EXPECT_EQ(core.calls[0].root, h.files.path().string());
    EXPECT_TRUE(core.calls[0].hidden);
    EXPECT_EQ(core.calls[0].limit, 20000u);
    // The true marks the answer as partial. No queues were given to this TagList, so the tree is
    // in place as soon as answer() returns.
    core.answer(0, {{{"a.md", {"x"}}}, true});
    EXPECT_FALSE(tags.stale());
    EXPECT_TRUE(tags.partial());
    EXPECT_EQ(sidebar.changes, 1);

    tags.refreshIfStale(false);
    EXPECT_EQ(core.calls.size(), 1u) << "up to date: no run";

    // The same tree again reloads no rows.
    tags.invalidate();
    // Starts a real second run, whose answer is compared with the tree already shown.
    tags.refreshIfStale(false);
    core.answer(1, {{{"a.md", {"x"}}}, true});
    EXPECT_EQ(sidebar.changes, 1);
}

TEST(TagList, ChangesWhileVisibleCancelAndRunAgainLater) {
    NotesHarness h;
    FakeCore core;
    FakeSidebar sidebar;
    sidebar.root = h.files.path();
    TagList tags({h.defaults, h.scheduler, core.call()}, sidebar);
    tags.refreshIfStale(false);
    ASSERT_EQ(core.calls.size(), 1u);

    // Files change while the group is visible: the run is cancelled, a new one waits 2 s.
    tags.invalidate();
    // With true the new run is delayed; with false, as elsewhere in these tests, it starts at
    // once.
    tags.refreshIfStale(true);
    EXPECT_TRUE(core.cancelled(0));
    // 1999 ms and then 1 ms pin the delay to exactly 2 s.
    h.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(core.calls.size(), 1u);
    h.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(core.calls.size(), 2u);
    // The first run answers while the second is still under way; its tags must neither show nor
    // end the second run.
    core.answer(0, {{{"old.md", {"old"}}}, false});
    EXPECT_TRUE(tags.roots().empty()) << "a cancelled run's answer is dropped";
    // Completed by hand, because answer() can only deliver success.
    core.calls[1].done(TovraCore::AsyncResult<FolderTags>(std::make_exception_ptr(std::runtime_error("failed"))));
    EXPECT_TRUE(tags.stale()) << "a failure leaves it stale for the next trigger";

    // Files change while hidden: the running run finishes, its tree shows, it stays stale.
    tags.refreshIfStale(false);
    ASSERT_EQ(core.calls.size(), 3u);
    sidebar.shown = false;
    tags.invalidate();
    tags.refreshIfStale(true);
    EXPECT_FALSE(core.cancelled(2));
    // The run began before the change, so its tree is worth showing but may lack what changed: one
    // root appears and the list stays stale.
    core.answer(2, {{{"a.md", {"new"}}}, false});
    ASSERT_EQ(tags.roots().size(), 1u);
    EXPECT_TRUE(tags.stale());
    // Well past the 2 s delay, which shows that no run was scheduled while hidden.
    h.advance(std::chrono::seconds(5));
    EXPECT_EQ(core.calls.size(), 3u) << "hidden: the next run waits for the group";
    sidebar.shown = true;
    tags.refreshIfStale(false);
    EXPECT_EQ(core.calls.size(), 4u);
}

TEST(TagList, AnotherRootClearsTheTreeAtOnce) {
    NotesHarness h;
    FakeCore core;
    FakeSidebar sidebar;
    sidebar.root = h.files.mkdir("one");
    TagList tags({h.defaults, h.scheduler, core.call()}, sidebar);
    tags.refreshIfStale(false);
    core.answer(0, {{{"a.md", {"work"}}}, false});
    ASSERT_EQ(tags.roots().size(), 1u);

    // The tree is fresh and the root unchanged, so this starts nothing. The count of 2 further
    // down relies on that.
    tags.refreshIfStale(false);
    sidebar.root = h.files.mkdir("two");
    sidebar.shown = false;
    // The change of root is noticed here, before visibility can stop the refresh: the old folder's
    // tags go, but no run starts.
    tags.refreshIfStale(false);
    EXPECT_TRUE(tags.roots().empty()) << "before the new index arrives, even while hidden";
    EXPECT_EQ(tags.shownRoot(), (h.files / "two").string());
    EXPECT_TRUE(tags.stale());

    // A run for the old root that answers after the switch is dropped.
    sidebar.shown = true;
    sidebar.root = h.files / "one";
    tags.refreshIfStale(false);
    ASSERT_EQ(core.calls.size(), 2u);
    sidebar.root = h.files / "two";
    sidebar.shown = false;
    tags.refreshIfStale(false);
    // The token was not cancelled, so the answer has to be dropped because its root is no longer
    // the current one.
    EXPECT_FALSE(core.cancelled(1));
    core.answer(1, {{{"a.md", {"late"}}}, false});
    EXPECT_TRUE(tags.roots().empty());

    // With no folder at all there is no shown root either.
    sidebar.root.reset();
    tags.refreshIfStale(false);
    EXPECT_FALSE(tags.shownRoot());
}

TEST(TagList, BuildsTheTreeOffTheMainThreadAsOnIt) {
    NotesHarness h;
    FakeCore core;
    FakeSidebar sidebar;
    sidebar.root = h.files.path();
    // Declared before tags, so the queue still exists when the TagList is destroyed.
    SerialQueue builds;
    TagList tags({.defaults = h.defaults, .scheduler = h.scheduler, .folderTags = core.call(),
                  .buildQueue = &builds, .mainQueue = &h.queue},
                 sidebar);
    // First waits for the build to end, then runs what it posted to the main queue. The other way
    // round, the drain could come before the finished tree was posted.
    const auto finish = [&] {
        builds.sync();
        h.drain();
    };
    // a.md comes twice, with "idea" both times, and "Été/x" needs a parent no file names, so the
    // two ways of building are compared on merging too.
    const std::vector<FileTags> files = {
        {"a.md", {"Work/Projects", "idea"}}, {"b.md", {"work/projects/", "Item 10"}}, {"sub/c.md", {"WORK"}},
        {"sub/a.md", {"Été/x"}}, {"a.md", {"idea"}},
    };
    tags.refreshIfStale(false);
    core.answer(0, {files, false});
    EXPECT_TRUE(tags.running()) << "until the tree is built";
    // Holds even if the build has already ended, because the result reaches the list only when the
    // main queue is drained.
    EXPECT_TRUE(tags.roots().empty());
    finish();
    EXPECT_FALSE(tags.running());
    EXPECT_FALSE(tags.stale());
    // The tree built directly on this thread is the reference.
    EXPECT_EQ(describe(tags.roots()), describe(TagList::nodes(files, h.files.path())));
    EXPECT_EQ(tags.node("été/X")->path, "Été/x");
    EXPECT_EQ(sidebar.changes, 1);

    // The same tree again reloads no rows; a folder changed during the build is read again.
    tags.invalidate();
    tags.refreshIfStale(false);
    core.answer(1, {files, false});
    // Falls between the answer and the delivery of its tree. The finished tree must not mark the
    // list fresh, since the folder changed after it was read.
    tags.invalidate();
    finish();
    EXPECT_EQ(sidebar.changes, 1);
    EXPECT_TRUE(tags.stale());
    // The test does not call refreshIfStale() here: the list has scheduled the third run itself.
    h.advance(kTagsSoonDelay);
    ASSERT_EQ(core.calls.size(), 3u);

    // Another root while building: the old tree is dropped, not shown.
    core.answer(2, {{{"a.md", {"late"}}}, false});
    // The root changes once the build for the old one is under way, so finish() delivers a tree
    // nobody wants any more. The fourth call is the new root's own run.
    sidebar.root = h.files.mkdir("two");
    tags.refreshIfStale(false);
    finish();
    EXPECT_TRUE(tags.roots().empty());
    EXPECT_EQ(core.calls.size(), 4u);
}
