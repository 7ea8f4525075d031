// StoredStateTest.cpp - a settings file an earlier version wrote (stored-state.json: pins with
// names that are not UTF-8, bookmarks, frames, the tab bar, the toolbar, find recents) reads
// back the same, and what is written again is stored as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "editor/ColumnLayout.hpp"
#include "editor/WindowFrame.hpp"
#include "folders/PinnedFolders.hpp"
#include "notes/NotePins.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// Where the earlier version's notes and folders were.
const fs::path kNotes = "/tmp/tovra-state/Notes";

// The earlier file, copied into a store of its own that writes at once.
struct EarlierStore {
    explicit EarlierStore(const char* source)
        : fixture(fs::path(source) / "Tovra/editor/tests/stored-state.json"), file(copied(fixture, dir)) {}
    static fs::path copied(const fs::path& from, const TempDir& to) {
        fs::copy_file(from, to / "settings.json");
        return to / "settings.json";
    }
    const fs::path fixture;
    TempDir dir;
    const fs::path file;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    Defaults defaults{file, scheduler, Defaults::Options{std::chrono::milliseconds(0), false}};
};

}  // namespace

TEST(StoredState, AnEarlierFileReadsTheSame) {
    const char* source = std::getenv("TOVRA_SOURCE_DIR");
    ASSERT_TRUE(source);
    EarlierStore s(source);
    auto& d = s.defaults;

    EXPECT_EQ(PinnedFolders(d).all(), (std::vector<fs::path>{kNotes / "Work", kNotes / "\xe9t\xe9"}))
        << "a name that is not UTF-8 comes back byte for byte";
    NotePins notes(d);
    EXPECT_EQ(notes.pinned(), (std::set<std::string>{kNotes / "Plan.md", kNotes / "caf\xe9.md"}));
    const auto marks = notes.bookmarks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_TRUE(marks.count(kNotes / "Plan.md"));
    EXPECT_TRUE(marks.count(kNotes / "caf\xef\xbf\xbd.md")) << "kept under the note's text";

    EXPECT_EQ(rememberedFrame(d), (WindowFrame{900, 700, true}));
    EXPECT_EQ(savedNavWidths(d, FileView::list), (NavWidths{250, 320}));
    EXPECT_EQ(savedNavWidths(d, FileView::tree), (NavWidths{270, 300}));
    EXPECT_TRUE(d.get(keys::showTabBar));
    EXPECT_EQ(d.get(keys::toolbarItems), (StringList{"listEdge", "flexibleSpace", "textStyle"}));
    EXPECT_EQ(d.get(keys::findRecents), (StringList{"second", "first"}));
}

TEST(StoredState, StateWrittenAgainIsStoredAsBefore) {
    const char* source = std::getenv("TOVRA_SOURCE_DIR");
    ASSERT_TRUE(source);
    EarlierStore s(source);
    auto& d = s.defaults;
    // Each writer stores its state anew: unpinned and pinned again at the end, the same pins
    // set again, another frame and then the earlier one.
    PinnedFolders folders(d);
    folders.toggle(kNotes / "\xe9t\xe9");
    ASSERT_EQ(folders.all().size(), 1u);
    folders.toggle(kNotes / "\xe9t\xe9");
    NotePins notes(d);
    const auto pinned = notes.pinned();
    notes.setPinned({});
    ASSERT_TRUE(notes.pinned().empty());
    notes.setPinned(pinned);
    rememberFrame(d, {800, 600, false});
    ASSERT_EQ(rememberedFrame(d), (WindowFrame{800, 600, false}));
    rememberFrame(d, {900, 700, true});
    ASSERT_FALSE(d.flush());

    EXPECT_EQ(fileText(s.file), fileText(s.fixture));
}
