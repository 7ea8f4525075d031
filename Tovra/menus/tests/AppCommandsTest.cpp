// AppCommandsTest.cpp - zoom steps, the Reopen Closed list and the file-list settings sync.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "menus/AppCommands.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

namespace tovra {
namespace {

using namespace AppCommands;
using test::TempDir;

using Store = test::InstantSettings;

// Checks the logic behind menu commands without opening a window. The zoom functions work on a
// stored factor alone, the closed-document list on paths and the files behind them, and the sort
// and view commands on a settings store. Each test builds its own store or temporary folder, so no
// state passes between tests. The sync test also wires the store's change signal to the sync,
// which lets it count how often a change arrives.
TEST(AppCommands, ZoomMovesToTheNeighbouringStep) {
    struct Case {
        double stored, in, out;
    };
    // Stored values may lie between steps or outside the range. 1.05 goes up to 1.1 and down to
    // 1.0, while 1.0005 counts as the step 1.0 and goes down to 0.9. 0.3 is treated as the lowest
    // step 0.5, so zooming in gives 0.67, and 9.0 is treated as 3.0, so zooming out gives 2.5.
    const Case cases[] = {
        {1.0, 1.1, 0.9},   {3.0, 3.0, 2.5},   {0.3, 0.67, 0.5},  {0.5, 0.67, 0.5},
        {1.05, 1.1, 1.0},  {1.0005, 1.1, 0.9}, {9.0, 3.0, 2.5},  {0.67, 0.75, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_DOUBLE_EQ(zoomIn(c.stored), c.in);
        EXPECT_DOUBLE_EQ(zoomOut(c.stored), c.out);
    }
    EXPECT_FALSE(zoomEnabled(1.0).actual);
    EXPECT_TRUE(zoomEnabled(1.0005).actual);  // exactly 1.0 only
    EXPECT_FALSE(zoomEnabled(3.0).in);
    EXPECT_TRUE(zoomEnabled(3.0).out);
    EXPECT_FALSE(zoomEnabled(0.5).out);
    EXPECT_TRUE(zoomEnabled(0.3).in);
}

TEST(AppCommands, ClosedListKeepsFiveNewestAndReopensWhatIsThere) {
    TempDir dir;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(dir / ("n" + std::to_string(i) + ".md"));
        test::writeFile(files.back(), "x");
    }
    ClosedDocuments closed;
    for (const auto& file : files) closed.note(file);
    // Six files were noted but five are kept, so the oldest, n0, has fallen out at the front.
    EXPECT_EQ(closed.paths(), std::vector(files.begin() + 1, files.end()));
    closed.note(files[2]);  // closed again: one entry, now the newest
    EXPECT_EQ(closed.paths(), (std::vector{files[1], files[3], files[4], files[5], files[2]}));

    std::filesystem::remove(files[2]);
    const std::set<std::filesystem::path> open{files[5]};
    const auto isOpen = [&](const std::filesystem::path& file) { return open.contains(file); };
    EXPECT_TRUE(closed.canReopen(isOpen));
    // The deleted file and the open one are skipped and dropped; the newest remaining opens.
    EXPECT_EQ(closed.takeReopenable(isOpen), files[4]);
    EXPECT_EQ(closed.paths(), (std::vector{files[1], files[3]}));
    EXPECT_FALSE(closed.canReopen([](const auto&) { return true; }));
    // These two calls use up n3 and n1, which leaves the third an empty list.
    closed.takeReopenable(isOpen);
    closed.takeReopenable(isOpen);
    EXPECT_EQ(closed.takeReopenable(isOpen), std::nullopt);
}

TEST(AppCommands, SortItemsActOnTheListInUse) {
    Store s;
    EXPECT_EQ(sortKey(s.d, std::nullopt).name, "fileSort");
    EXPECT_EQ(sortKey(s.d, FileView::list).name, "notesSort");
    s.d.set("fileView", "list");
    EXPECT_EQ(sortKey(s.d, std::nullopt).name, "notesSort");
    EXPECT_EQ(sortKey(s.d, FileView::tree).name, "fileSort");  // the front window wins
    EXPECT_EQ(countUnit(s.d), "words");
}

TEST(AppCommands, FileListChangesReachEveryWindowOnce) {
    Store s;
    std::vector<std::string> views;
    int sorts = 0;
    FilesSync sync(s.d, {.applyView = [&](const std::string& view) { views.push_back(view); },
                         .sortChanged = [&] { ++sorts; }});
    // The signal also fires for the sync's own writes, so the sync has to recognise those itself.
    s.d.signalChanged().connect([&] { sync.settingsChanged(); });

    // A change behind the windows' back (a restored backup) arrives once.
    s.d.setMany(test::storedValues({{"fileView", "list"}, {"notesSort", "name"}}));
    // Two keys changed in one setMany call give one view call and one sort call.
    EXPECT_EQ(views, std::vector<std::string>{"list"});
    EXPECT_EQ(sorts, 1);
    s.d.set("countUnit", "lines");  // unrelated
    EXPECT_EQ(sorts, 1);

    // The sync's own writes are not handled a second time.
    sync.chooseFileSort("created", FileView::list);
    EXPECT_EQ(s.d.string("notesSort"), "created");
    EXPECT_EQ(sorts, 2);
    sync.chooseFileSort("", FileView::tree);
    // An empty sort name clears the stored value instead of storing an empty string.
    EXPECT_FALSE(s.d.storedValue("fileSort"));
    EXPECT_EQ(sorts, 3);
    sync.setFileView("tree");
    EXPECT_EQ(views, (std::vector<std::string>{"list", "tree"}));
    // Switching the view changes which sort key is in use, but it is reported as a view change
    // only.
    EXPECT_EQ(sorts, 3);
}

}  // namespace
}  // namespace tovra
