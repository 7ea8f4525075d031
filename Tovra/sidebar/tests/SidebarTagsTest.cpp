// SidebarTagsTest.cpp - the Tags group under the root folder with a fake tag index: its rows,
// a tag asked for early selected once the index arrives, open tags kept across a rebuild
// whatever their case, and what file changes do in order (backlinks once per burst, the tree
// left alone during a rename and brought up to date once after it).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "folders/FileNode.hpp"
#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "folders/tests/FoldersTestSupport.hpp"
#include "sidebar/tests/SidebarWindowTest.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/SidebarController.hpp"

namespace fs = std::filesystem;

namespace tovra {
namespace {

using test::SidebarHarness;
using TovraCore::FileTags;
using TovraCore::FolderTags;

// The core's tag index as the test drives it: calls are kept and answered when the test says.
struct FakeTags {
    struct Call {
        std::string root;
        TovraCore::Completion<FolderTags> done;
    };
    TagList::FolderTagsCall call() {
        return [this](std::string_view root, bool, std::uint32_t, GCancellable*,
                      TovraCore::Completion<FolderTags> done) { calls.push_back({std::string(root), std::move(done)}); };
    }
    void answer(std::vector<FileTags> files) {
        auto done = std::move(calls.back().done);
        done(TovraCore::AsyncResult<FolderTags>(FolderTags{std::move(files), false}));
    }
    std::vector<Call> calls;
};

class SidebarTags : public test::SidebarWindowTest {
protected:
    void SetUp() override {
        h.defaults.set("showTagsSection", true);
        root = h.files / "Root";
        h.files.write("Root/x.md");
        h.files.write("Root/y.md");
        SidebarHooks hooks;
        hooks.openInPlace = [this](const OpenRequest& request) { opened.push_back(request.file); };
        hooks.refreshBacklinks = [this] { ++backlinks; };
        SidebarServices services{h.defaults, h.made, h.queue, h.scheduler, *h.walkQueue, h.budget, &ops};
        services.folderTags = core.call();
        sidebar = std::make_unique<SidebarController>(services, hooks);
        window.set_child(sidebar->view());
        window.set_default_size(300, 500);
        window.present();
        pump([&] { return sidebar->view().get_mapped(); });
    }

    /// The rows: "#" before a tag, "~" before a note under a tag, "[Tags]" for the header.
    std::vector<std::string> rows() {
        auto& tree = sidebar->tree();
        std::vector<std::string> result;
        for (std::size_t i = 0; i < tree.rowCount(); ++i) {
            if (tree.tagsRow() == i)
                result.push_back("[Tags]");
            else if (const auto tag = tree.tagAt(i))
                result.push_back("#" + tag->path + " " + std::to_string(tag->all.size()));
            else if (const auto file = tree.taggedFileAt(i))
                result.push_back("~" + file->filename().string());
            else
                result.push_back(tree.nodeAt(i)->path().filename().string());
        }
        return result;
    }

    /// Answers the last call and waits for its tree, built off the main thread.
    void answer(std::vector<FileTags> files) {
        core.answer(std::move(files));
        EXPECT_TRUE(pump([&] { return !sidebar->tags().running(); }));
    }

    std::string selected() {
        const auto row = sidebar->tree().selectedRow();
        return row ? rows()[*row] : "";
    }

    FakeTags core;
    fs::path root;
    std::vector<fs::path> opened;
    int backlinks = 0;
};

TEST_F(SidebarTags, TagAskedEarlyIsSelectedOnceTheIndexArrives) {
    sidebar->setRoot(root, false);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Root", "x.md", "y.md", "[Tags]"}));
    EXPECT_TRUE(core.calls.empty()) << "no index for a closed group";

    sidebar->selectTag("A/b/C");
    EXPECT_EQ(sidebar->wantedTag(), "A/b/C");
    sidebar->revealTags();
    EXPECT_TRUE(h.defaults.boolean("tagsSectionExpanded"));
    ASSERT_EQ(core.calls.size(), 1u);
    EXPECT_EQ(core.calls[0].root, root.string());
    answer({{"x.md", {"a/b/c", "Work"}}, {"y.md", {"a/b"}}});

    // Its parents were opened, and it shows its notes.
    EXPECT_FALSE(sidebar->wantedTag());
    EXPECT_EQ(rows(), (std::vector<std::string>{"Root", "x.md", "y.md", "[Tags]", "#a 2", "#a/b 2", "#a/b/c 1",
                                                "~x.md", "~y.md", "#Work 1"}));
    EXPECT_EQ(selected(), "#a/b/c 1");

    // A note under a tag opens like any note.
    sidebar->activate(7, false);
    EXPECT_EQ(opened, std::vector<fs::path>{root / "x.md"});

    // A rebuild keeps tags open whose case changed, and selects nothing by itself.
    sidebar->tree().deselectAll();
    sidebar->refreshTagsIfStale(false);  // not stale: nothing asked
    EXPECT_EQ(core.calls.size(), 1u);
    h.files.write("Root/z.md");
    sidebar->filesChanged();
    h.advance(kTagsSoonDelay);
    ASSERT_EQ(core.calls.size(), 2u);
    answer({{"x.md", {"A/B/C", "Work"}}, {"y.md", {"a/b"}}, {"z.md", {"new"}}});
    EXPECT_EQ(rows(), (std::vector<std::string>{"Root", "x.md", "y.md", "z.md", "[Tags]", "#A 2", "#A/B 2",
                                                "#A/B/C 1", "~x.md", "~y.md", "#new 1", "#Work 1"}));
    EXPECT_EQ(selected(), "");

    // The group's header and a tag open and close on activation.
    const auto header = *sidebar->tree().tagsRow();
    sidebar->activate(header + 1, false);
    EXPECT_EQ(rows().size(), header + 4);
    sidebar->activate(header, false);
    EXPECT_EQ(rows().back(), "[Tags]");
    EXPECT_FALSE(h.defaults.boolean("tagsSectionExpanded"));
}

TEST_F(SidebarTags, AnOpenGroupReadsTheNewRootsTagsOnceItsRowsAreDrawn) {
    h.defaults.set("tagsSectionExpanded", true);
    sidebar->setRoot(root, false);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Root", "x.md", "y.md", "[Tags]"}));
    EXPECT_TRUE(core.calls.empty()) << "not before the first frame";
    ASSERT_TRUE(pump([&] { return core.calls.size() == 1; }));
    answer({{"x.md", {"a"}}});
    EXPECT_EQ(rows().back(), "#a 1");
}

TEST_F(SidebarTags, WithoutTheGroupTheTreeHasOnlyTheRoot) {
    h.defaults.set("showTagsSection", false);
    sidebar->setRoot(root, false);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Root", "x.md", "y.md"}));
    sidebar->revealTags();
    EXPECT_TRUE(core.calls.empty());
    h.defaults.set("showTagsSection", true);
    sidebar->folderTreeChanged();
    EXPECT_EQ(rows().back(), "[Tags]");
}

TEST_F(SidebarTags, FileChangesRefreshBacklinksOncePerBurstAndWaitForARename) {
    sidebar->setRoot(root, false);

    // Off: nothing is scheduled.
    sidebar->filesChanged();
    h.advance(std::chrono::seconds(3));
    EXPECT_EQ(backlinks, 0);

    // Ten changes within two seconds: one refresh, two seconds after the last.
    h.defaults.set("showBacklinks", true);
    for (int i = 0; i < 10; ++i) {
        sidebar->filesChanged();
        h.advance(std::chrono::milliseconds(150));
    }
    EXPECT_EQ(backlinks, 0);
    h.advance(kBacklinksDelay);
    EXPECT_EQ(backlinks, 1);

    // During a rename the tree waits; the other steps do not.
    sidebar->beginRename(sidebar->nodeAt(root / "x.md"), false);
    ASSERT_TRUE(sidebar->renaming());
    h.files.write("Root/new.md");
    sidebar->filesChanged();
    EXPECT_EQ(rows(), (std::vector<std::string>{"Root", "x.md", "y.md", "[Tags]"}));
    EXPECT_TRUE(sidebar->tags().stale());
    h.advance(kBacklinksDelay);
    EXPECT_EQ(backlinks, 2);

    // Its end lists the change, once, with the renamed note selected.
    sidebar->endRename(std::string("w.md"));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Root", "new.md", "w.md", "y.md", "[Tags]"}));
    EXPECT_EQ(selected(), "w.md");
}

}  // namespace
}  // namespace tovra
