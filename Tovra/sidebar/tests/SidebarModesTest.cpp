// SidebarModesTest.cpp - the stored mode, what each mode shows, and which empty state covers it.
#include <gtest/gtest.h>

#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "sidebar/SidebarModes.hpp"
#include "testing/TestEnv.hpp"

namespace tovra {
namespace {

// Mode names match exactly and with case: "outline" is the outline, but "Outline", an empty name
// or an unknown one such as "columns" opens in files.
TEST(SidebarModes, StoredModeOpensInFilesUnlessItNamesAnother) {
    const std::pair<const char*, SidebarMode> cases[] = {
        {"files", SidebarMode::files},     {"outline", SidebarMode::outline}, {"search", SidebarMode::search},
        {"Outline", SidebarMode::files},   {"SEARCH", SidebarMode::files},    {"", SidebarMode::files},
        {"columns", SidebarMode::files},
    };
    test::TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    Defaults defaults{dir / "settings.json", scheduler, Defaults::Options{kDefaultsWriteDelay, false}};
    for (const auto& [name, mode] : cases) {
        // Writes the raw string and reads it back through the typed key, so the conversion on
        // reading is what gets tested.
        defaults.set("sidebarMode", name);
        EXPECT_EQ(defaults.get(keys::sidebarMode), mode) << name;
    }
    // The lookup itself gives no mode for an unknown name; falling back to files happens when the
    // setting is read. Keeping the two apart lets a caller tell a bad name from "files".
    EXPECT_FALSE(sidebarModeNamed("Files"));
    for (const auto mode : {SidebarMode::files, SidebarMode::outline, SidebarMode::search})
        EXPECT_EQ(sidebarModeNamed(sidebarModeName(mode)), mode);
}

// The second argument says whether the query is empty. A query turns files into search, while the
// outline keeps its mode.
TEST(SidebarModes, FilesWithAQueryShowsTheResults) {
    EXPECT_EQ(effectiveSidebarMode(SidebarMode::files, false), SidebarMode::search);
    EXPECT_EQ(effectiveSidebarMode(SidebarMode::files, true), SidebarMode::files);
    EXPECT_EQ(effectiveSidebarMode(SidebarMode::outline, false), SidebarMode::outline);
}

TEST(SidebarModes, VisibilityPerMode) {
    struct Case {
        SidebarMode mode;
        bool queryEmpty;
        SidebarVisibility shown;
    };
    // Only the parts that should show are named; the rest keep their defaults. Files with a query
    // has no row here, since effectiveSidebarMode turns that pair into search.
    const Case cases[] = {
        {SidebarMode::files, true, {.tree = true, .searchField = true}},
        {SidebarMode::outline, true, {.outline = true, .filterField = true}},
        {SidebarMode::outline, false, {.outline = true, .filterField = true}},
        // Search with an empty query shows the tree under the search field.
        {SidebarMode::search, true, {.tree = true, .searchField = true}},
        {SidebarMode::search, false, {.results = true, .searchField = true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sidebarVisibility(c.mode, c.queryEmpty), c.shown)
            << sidebarModeName(c.mode) << " empty query " << c.queryEmpty;
}

TEST(SidebarModes, EmptyStates) {
    using M = SidebarMode;
    // Facts left out of a case keep their defaults, so each row names just what decides it. No
    // state means that the mode's own content is shown.
    struct Case {
        const char* name;
        EmptyFacts facts;
        std::optional<EmptyState> state;
    };
    const EmptyState noFolder{.icon = "folder", .title = "No Folder Open", .openFolder = true};
    const EmptyState unavailable{.icon = "folder.badge.questionmark", .title = "Folder Unavailable", .openFolder = true};
    // The rows also fix which fact wins. Without a root, search reports the missing folder even
    // when nothing was found, and a selected folder without a root counts as unavailable. The
    // outline needs no root: without headings it says "No Headings", but with filter words it says
    // "No Results" and joins them with a space, so {"intro", "part"} becomes "intro part".
    const Case cases[] = {
        {"files with a root", {.mode = M::files, .hasRoot = true, .folderSelected = true}, std::nullopt},
        {"files without a folder", {.mode = M::files}, noFolder},
        {"files, folder gone", {.mode = M::files, .folderSelected = true}, unavailable},
        {"search without a root", {.mode = M::search, .nothingFound = true}, noFolder},
        {"search found nothing", {.mode = M::search, .hasRoot = true, .nothingFound = true},
         EmptyState{.icon = "magnifyingglass", .title = "No Results"}},
        {"search found something", {.mode = M::search, .hasRoot = true}, std::nullopt},
        {"outline with headings", {.mode = M::outline, .hasHeadings = true}, std::nullopt},
        {"outline without headings", {.mode = M::outline, .hasRoot = true},
         EmptyState{.icon = "list.bullet.indent", .title = "No Headings"}},
        {"outline filtered to nothing", {.mode = M::outline, .filterWords = {"intro", "part"}},
         EmptyState{.icon = "magnifyingglass", .title = "No Results", .words = "intro part"}},
    };
    for (const auto& c : cases) EXPECT_EQ(sidebarEmptyState(c.facts), c.state) << c.name;
}

}  // namespace
}  // namespace tovra
