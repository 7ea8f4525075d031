// BacklinksRefreshTest.cpp - each window's backlinks refresh as the application wires its sidebar,
// in real windows: file changes, move batches and a new root folder share the window's one timer,
// so a burst of them refreshes each window once, the delay after the last; with the panel off
// nothing is scheduled.
#include <chrono>
#include <map>

#include "app/tests/SidebarWindowsTest.hpp"
#include "links/LinkLimits.hpp"
#include "links/WindowLinks.hpp"

namespace tovra::test {
namespace {

using std::chrono::milliseconds;

class BacklinksRefreshTest : public SidebarWindowsTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        EditorServices editors = *services;
        editors.makeLinkPort = [this](WindowContext& window) {
            return makeWindowLinks(window, scheduler, [this](WindowContext& refreshed) { ++refreshes[&refreshed]; });
        };
        startSidebarWindows(std::move(editors), scheduler);
    }

    std::map<WindowContext*, int> refreshes;
};

TEST_F(BacklinksRefreshTest, FileChangesMoveBatchesAndANewRootShareEachWindowsTimer) {
    const auto notes = files.path() / "Notes";
    const auto a = onScreen(openFile(files.write("Notes/a.md", "# A\n")));
    const auto b = onScreen(openFile(files.write("Notes/b.md", "# B\n")));
    ASSERT_TRUE(a && b);
    ASSERT_NE(a, b);
    const std::vector<EditorController*> both{a.get(), b.get()};
    // Off: neither a new root nor file changes schedule anything (a move batch then asks nothing).
    for (auto* window : both) sidebarOf(*window).setRoot(notes, false);
    for (auto* window : both) sidebarOf(*window).filesChanged();
    scheduler.advance(kBacklinksRefreshDelay * 3);
    EXPECT_TRUE(refreshes.empty());

    // Sidebar file changes, a move batch within the delay (it restarts every window's timer),
    // then file changes again.
    defaults->set("showBacklinks", true);
    for (auto* window : both) sidebarOf(*window).filesChanged();
    scheduler.advance(milliseconds(1500));
    for (auto* window : both) window->links()->refreshBacklinksLater();
    scheduler.advance(milliseconds(1500));
    for (auto* window : both) sidebarOf(*window).filesChanged();
    scheduler.advance(kBacklinksRefreshDelay - milliseconds(1));
    EXPECT_TRUE(refreshes.empty()) << "not before the delay after the last change";
    scheduler.advance(milliseconds(1));
    const std::map<WindowContext*, int> once{{a.get(), 1}, {b.get(), 1}};
    EXPECT_EQ(refreshes, once);
    scheduler.advance(kBacklinksRefreshDelay * 3);
    EXPECT_EQ(refreshes, once) << "one refresh per window for the whole burst";

    // A new root folder schedules one for its window.
    refreshes.clear();
    sidebarOf(*a).setRoot(files.path(), false);
    scheduler.advance(kBacklinksRefreshDelay - milliseconds(1));
    EXPECT_TRUE(refreshes.empty());
    scheduler.advance(milliseconds(1));
    EXPECT_EQ(refreshes, (std::map<WindowContext*, int>{{a.get(), 1}}));
}

}  // namespace
}  // namespace tovra::test
