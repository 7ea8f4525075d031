// PinnedFoldersTest.cpp - the pinned-folders store and the entries of its menu.
#include <glib.h>
#include <gtest/gtest.h>

#include "folders/PinnedFolders.hpp"
#include "folders/tests/FoldersTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

TEST(PinnedFolders, TogglePinsAtTheEndAndUnpinsEveryEntry) {
    SidebarHarness h;
    PinnedFolders pins(h.defaults);
    const auto a = h.files.mkdir("A"), b = h.files.mkdir("B");
    // Written past the class, so the list holds A twice, in two spellings. Paths have to be
    // compared in normal form, and one toggle must drop both entries.
    h.defaults.set("pinnedFolders", {a.string() + "/", b.string(), (h.files / "A/../A").string()});
    EXPECT_TRUE(pins.contains(h.files / "A/."));
    pins.toggle(a);
    EXPECT_EQ(h.defaults.stringArray("pinnedFolders"), std::vector<std::string>{b.string()});
    // Pinned through a roundabout path but stored as the plain one.
    pins.toggle(h.files / "A/../A");
    EXPECT_EQ(h.defaults.stringArray("pinnedFolders"), (std::vector<std::string>{b.string(), a.string()}));
    pins.toggle(b);
    // The list goes from B, A to A and then to A, B.
    pins.toggle(b);
    EXPECT_EQ(pins.all(), (std::vector<fs::path>{a, b})) << "pinned again at the end";
}

TEST(PinnedFolders, MenuListsExistingFoldersInOrder) {
    SidebarHarness h;
    PinnedFolders pins(h.defaults);
    EXPECT_TRUE(pins.menuItems().empty()) << "the menu then says \"No Pinned Folders\"";
    const auto gone = h.files / "Gone";
    // A lone \xe9 is not valid UTF-8. The folder keeps the byte so that it can be opened, while
    // the title shows U+FFFD in its place.
    const std::string notUtf8 = "caf\xe9";
    pins.toggle(h.files.mkdir("Work"));
    pins.toggle(gone);
    pins.toggle(h.files.mkdir(notUtf8));
    pins.toggle(g_get_home_dir());

    auto items = pins.menuItems();
    ASSERT_EQ(items.size(), 3u) << "a folder that is gone is hidden";
    EXPECT_EQ(items[0].folder, h.files / "Work");
    EXPECT_EQ(items[0].title, "Work");
    EXPECT_EQ(items[1].folder, h.files / notUtf8) << "a name that is not UTF-8 is kept whole";
    EXPECT_EQ(items[1].title, "caf\xef\xbf\xbd");
    EXPECT_EQ(items[2].toolTip, "~");
    EXPECT_EQ(pins.all().size(), 4u) << "but it stays pinned";

    // Existence is looked up at each call of menuItems, so the entry returns at its old place,
    // second.
    fs::create_directory(gone);
    items = pins.menuItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[1].folder, gone);
}
