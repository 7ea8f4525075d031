// EditorRulesTest.cpp - menu validation, the toolbar's stored layout, the count line, find
// texts, the headings menu and the settings a document's page receives.
#include <gtest/gtest.h>


#include <nlohmann/json.hpp>

#include "editor/CommandRules.hpp"
#include "editor/CountLine.hpp"
#include "editor/DocumentSettings.hpp"
#include "editor/HeadingItems.hpp"
#include "editor/ToolbarLayout.hpp"
#include "editor/tests/RuledWindow.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "testing/TempDir.hpp"

namespace tovra {
namespace {

using Window = test::RuledWindow;

// Exercises the rules that decide what menus, toolbar and page settings offer, mostly as plain
// functions of their inputs. The command and toolbar tests fill a RuledWindow with the page's
// command reports and the window's facts, ask for a result, change a fact and ask again, so later
// checks in a test depend on the state left by earlier ones. The other tests feed layouts, counts,
// outlines or stored settings straight to the function concerned. Only the settings test touches
// the file system, in temporary folders.
TEST(CommandRules, ReadOnlyDocumentsKeepOnlyTheSafeCommands) {
    Window w;
    w.enable({"toggleSource", "copyCode", "jumpToSelection", "openLink", "copyLink", "strong", "highlight", "undo"});
    w.facts.readOnly = true;
    for (const char* id : {"toggleSource", "copyCode", "jumpToSelection", "openLink", "copyLink"})
        EXPECT_TRUE(CommandRules::command(id, w.facts).enabled) << id;
    // The page reported these three as enabled too, so the refusal comes from readOnly alone.
    for (const char* id : {"strong", "undo", "highlight"}) EXPECT_FALSE(CommandRules::command(id, w.facts).enabled) << id;
    // The syntax hint is for a writable document whose page disabled the syntax.
    EXPECT_EQ(CommandRules::command("highlight", w.facts).toolTip, "");
    // Both changes are needed for the hint: the page must report the syntax as off and the
    // document must be writable.
    w.commands["highlight"]["enabled"] = false;
    w.facts.readOnly = false;
    EXPECT_EQ(CommandRules::command("highlight", w.facts).toolTip, "Turn this syntax on in Settings ▸ Markdown.");
    // The window never enabled inlineMath, so a command without a report gets its hint as well.
    EXPECT_EQ(CommandRules::command("inlineMath", w.facts).toolTip, "Turn this syntax on in Settings ▸ Math.");
    // Without an attached page even the commands kept for read-only documents are disabled.
    w.facts.attached = false;
    EXPECT_FALSE(CommandRules::command("toggleSource", w.facts).enabled);
}

// A fresh click overrides the page's last report in both directions: it enables table commands the
// page never reported, and disables copyCode although the page reported it.
TEST(CommandRules, AFreshRightClickDecidesTheContextCommands) {
    Window w;
    w.enable({"copyCode"});
    w.facts.freshClick = CommandFacts::Click{.table = true, .link = false};
    EXPECT_TRUE(CommandRules::command("tableAddRow", w.facts).enabled);
    EXPECT_TRUE(CommandRules::command("formatTable", w.facts).enabled);
    EXPECT_FALSE(CommandRules::command("openLink", w.facts).enabled);
    EXPECT_FALSE(CommandRules::command("copyCode", w.facts).enabled);  // the click hit no code
    EXPECT_FALSE(CommandRules::command("strong", w.facts).enabled);    // not a context command
    // Once the click is stale, the page's report decides.
    w.facts.freshClick.reset();
    // With the click gone the results swap, because the window enabled copyCode and not
    // tableAddRow.
    EXPECT_FALSE(CommandRules::command("tableAddRow", w.facts).enabled);
    EXPECT_TRUE(CommandRules::command("copyCode", w.facts).enabled);
}

// The ellipsis needs both live mode and insert forms; either one alone leaves the plain title.
TEST(CommandRules, InsertTitlesEndInAnEllipsisForFormsInLiveMode) {
    Window w;
    w.enable({"link"});
    const struct {
        std::string mode;
        bool forms;
        std::string link, wiki;
    } cases[] = {{"source", true, "Link", "Link to Note"},
                 {"live", false, "Link", "Link to Note"},
                 {"live", true, "Link…", "Link to Note…"}};
    for (const auto& c : cases) {
        w.facts.viewMode = c.mode;
        w.facts.insertForms = c.forms;
        EXPECT_EQ(CommandRules::command("link", w.facts).title, c.link) << c.mode << c.forms;
        EXPECT_EQ(CommandRules::command("insertWikiLink", w.facts).title, c.wiki) << c.mode << c.forms;
    }
    // Obsidian syntax is still off here, which brings up the hint; the titles above did not depend
    // on it.
    EXPECT_EQ(CommandRules::command("insertEmbed", w.facts).toolTip, "Turn on Obsidian syntax in Settings ▸ Markdown.");
    EXPECT_EQ(CommandRules::command("calloutNote", w.facts).toolTip, "Turn on Obsidian syntax in Settings ▸ Markdown.");
    w.facts.obsidian = true;
    EXPECT_EQ(CommandRules::command("insertEmbed", w.facts).toolTip, "");
}

// An item is checked when the sidebar is visible and in that item's mode. A hidden sidebar still
// has a mode, but it marks nothing, and the items stay enabled so they can be chosen.
TEST(CommandRules, TheSidebarItemsMarkWhatTheSidebarShows) {
    struct Case {
        bool shown;
        SidebarMode mode;
        bool files, outline;
    };
    const Case cases[] = {
        {true, SidebarMode::files, true, false},
        {true, SidebarMode::outline, false, true},
        {true, SidebarMode::search, false, false},
        {false, SidebarMode::files, false, false},
        {false, SidebarMode::outline, false, false},
    };
    for (const auto& c : cases) {
        // A new window for each row keeps one row's facts out of the next.
        Window w;
        w.facts.sidebarShown = c.shown;
        w.facts.sidebarMode = c.mode;
        const auto label = std::string(sidebarModeName(c.mode)) + (c.shown ? " shown" : " hidden");
        EXPECT_EQ(CommandRules::sidebarItem(SidebarMode::files, w.facts), (ItemState{true, {}, c.files, {}, {}})) << label;
        EXPECT_EQ(CommandRules::sidebarItem(SidebarMode::outline, w.facts), (ItemState{true, {}, c.outline, {}, {}}))
            << label;
    }

    // The file view items: enabled with a root folder, the window's view marked.
    Window w;
    // Without a root folder the item is disabled, yet it still carries the window's view as its
    // value.
    w.facts.fileView = FileView::list;
    EXPECT_EQ(CommandRules::fileViewItem(w.facts), (ItemState{false, {}, {}, {}, "list"}));
    w.facts.hasRoot = true;
    w.facts.fileView = FileView::tree;
    EXPECT_EQ(CommandRules::fileViewItem(w.facts), (ItemState{true, {}, {}, {}, "tree"}));
}

// Walks down the order in which undo finds its target: a focused text field, then a rename in
// progress, which blocks it, then the file list, and last the page. Each step clears the fact that
// held the previous one.
TEST(CommandRules, UndoGoesToAFocusedFieldAndOtherCommandsWaitForIt) {
    Window w;
    // The page reports all four as enabled, so a refusal below comes from the field and not from
    // the page.
    w.enable({"undo", "redo", "strong", "toggleSource"});
    w.facts.fieldActive = true;
    w.facts.fieldCanUndo = true;
    EXPECT_TRUE(CommandRules::command("undo", w.facts).enabled);
    EXPECT_FALSE(CommandRules::command("redo", w.facts).enabled);  // the field has nothing to redo
    EXPECT_FALSE(CommandRules::command("strong", w.facts).enabled);
    // toggleSource does not wait for the field and still goes to the page.
    EXPECT_TRUE(CommandRules::command("toggleSource", w.facts).enabled);
    EXPECT_EQ(CommandRules::route("undo", w.facts), CommandRules::Route::Field);
    EXPECT_EQ(CommandRules::route("strong", w.facts), CommandRules::Route::Nothing);
    EXPECT_EQ(CommandRules::route("toggleSource", w.facts), CommandRules::Route::Page);

    // While a sidebar item is renamed without its field focused, undo does nothing.
    w.facts.fieldActive = false;
    // fieldCanUndo is still true from above, but it no longer counts once the field has lost
    // focus.
    w.facts.renaming = true;
    EXPECT_FALSE(CommandRules::command("undo", w.facts).enabled);
    EXPECT_EQ(CommandRules::route("undo", w.facts), CommandRules::Route::Nothing);

    // The file list's undo, then the page's.
    w.facts.renaming = false;
    // The file list takes over undo with its own title. The item is disabled here even though the
    // page reports undo as enabled, so the page's report is not consulted while fileUndo is set.
    w.facts.fileUndo = true;
    w.facts.fileUndoTitle = "Undo Move";
    EXPECT_EQ(CommandRules::command("undo", w.facts), (ItemState{false, "Undo Move", {}, {}, {}}));
    EXPECT_EQ(CommandRules::route("undo", w.facts), CommandRules::Route::FileUndo);
    // fileUndoTitle keeps its text, but it is ignored once fileUndo is false, and the title falls
    // back to "Undo".
    w.facts.fileUndo = false;
    EXPECT_EQ(CommandRules::command("undo", w.facts).title, "Undo");
    EXPECT_TRUE(CommandRules::command("undo", w.facts).enabled);
    EXPECT_EQ(CommandRules::route("undo", w.facts), CommandRules::Route::Page);
}

// migrate returns a new layout when a saved one needs changing, and nullopt when it can stay as it
// is.
TEST(ToolbarLayout, MigratesStoredLayouts) {
    using V = std::vector<std::string>;
    const std::string F = "flexibleSpace", T = "toggleSidebar", S = "sidebarTrackingSeparator", sp = "space";
    const V tailWithTypography = {"textStyle", "lists", "insert", sp, "typography", "sourceMode", "headings", "share",
                                  sp,          "find"};
    // This older layout has 6 + 10 = 16 items and must come out as the 15 defaults; sidebarMode is
    // among those that go.
    V layout5 = {F, "sidebarMode", T, S, "listEdge", F};
    layout5.insert(layout5.end(), tailWithTypography.begin(), tailWithTypography.end());
    V layout1 = {T, "sidebarMode", F, S};
    const auto& defaults = ToolbarLayout::defaultItems();
    // The tail is copied from the defaults after their first five items, so only the front is old:
    // four items, of which sidebarMode is dropped, have to become five.
    layout1.insert(layout1.end(), defaults.begin() + 5, defaults.end());

    const struct {
        V saved;
        std::optional<V> out;
    } cases[] = {
        {layout5, defaults},
        {layout1, defaults},
        {{"listEdge", S, "find"}, V{S, "listEdge", "find"}},
        {{"sidebarMode", "find", "docTitle", S, "listEdge"}, V{"find", S, "listEdge"}},
        {{F, T, S, "listEdge", "find"}, std::nullopt},
        {defaults, std::nullopt},
    };
    // The short rows show that a customised layout keeps its own choice of items: listEdge moves
    // behind the separator, while sidebarMode and docTitle are removed. The last two rows are
    // already in order and give nullopt, so migrating the defaults again changes nothing.
    for (const auto& c : cases) EXPECT_EQ(ToolbarLayout::migrate(c.saved), c.out) << ::testing::PrintToString(c.saved);
    EXPECT_EQ(defaults.size(), 15u);
    EXPECT_EQ(ToolbarLayout::allowedItems().size(), 19u);
}

// enabled has three outcomes: true, false, or nullopt when the item is bound to a menu action that
// decides its state instead.
TEST(ToolbarLayout, ReadOnlyDocumentsKeepSourceAndTypography) {
    Window w;
    w.enable({"toggleSource", "taskList", "link", "quote"});
    // This creates a report with "checked" but no "enabled" member, which must count as disabled.
    w.commands["showAIActions"]["checked"] = true;
    w.facts.readOnly = true;
    for (const char* item : {"task", "link", "quote", "textStyle", "lists", "insert", "listEdge"})
        EXPECT_EQ(ToolbarLayout::enabled(item, w.facts, true), false) << item;
    EXPECT_EQ(ToolbarLayout::enabled("ai", w.facts, true), false);  // reported without "enabled"
    EXPECT_EQ(ToolbarLayout::enabled("headings", w.facts, true), true);
    // Printing survives the loss of the page, while the headings menu does not.
    w.facts.attached = false;
    EXPECT_EQ(ToolbarLayout::enabled("print", w.facts, true), true);
    EXPECT_EQ(ToolbarLayout::enabled("headings", w.facts, true), false);

    // Source, typography, find, statistics and image are the menus' actions, enabled as those are.
    const struct {
        const char* item;
        const char* action;
    } bound[] = {{"sourceMode", "win.cmd-toggleSource"}, {"typography", "win.showTypography"},
                 {"find", "win.showFind"}, {"statistics", "win.toggleStatistics"},
                 {"image", "win.insertImage"}};
    // The window is read-only and detached by now, and these items still answer nullopt, so
    // neither fact is applied to them here.
    for (const auto& [item, action] : bound) {
        EXPECT_STREQ(ToolbarLayout::itemAction(item), action);
        EXPECT_EQ(ToolbarLayout::enabled(item, w.facts, true), std::nullopt) << item;
    }
}

// The selected part appears only when "selected" is an object with a count for the same unit.
// Hence words give "12 of 340 words", characters from the same report give just the total, and a
// bare number in "selected" is ignored. A missing or negative total gives no count, which leaves
// "Read-Only" standing alone where it applies. The total picks singular or plural, as in "1 of 1
// line".
TEST(CountLine, Formats) {
    const auto counts = nlohmann::json{{"words", 340}, {"characters", 2000}, {"selected", {{"words", 12}}}};
    const struct {
        CountUnit unit;
        nlohmann::json counts;
        bool readOnly;
        std::string out;
    } cases[] = {
        {CountUnit::words, counts, false, "12 of 340 words"},
        {CountUnit::words, {{"words", 340}}, true, "340 words — Read-Only"},
        {CountUnit::characters, counts, false, "2000 characters"},
        {CountUnit::lines, counts, false, ""},
        {CountUnit::lines, nullptr, true, "Read-Only"},
        {CountUnit::words, {{"words", -1}}, false, ""},
        {CountUnit::words, {{"words", 3}, {"selected", 5}}, false, "3 words"},
        {CountUnit::words, {{"words", 1}}, false, "1 word"},
        {CountUnit::lines, {{"lines", 1}, {"selected", {{"lines", 1}}}}, false, "1 of 1 line"},
        {CountUnit::characters, {{"characters", 0}}, false, "0 characters"},
    };
    for (const auto& c : cases) EXPECT_EQ(CountLine::line(c.unit, c.counts, c.readOnly), c.out) << c.counts.dump();

    // The title needs the first flag and a name that is not empty. With the second flag set,
    // either of the next two hides it.
    EXPECT_TRUE(CountLine::showsListTitle(true, false, false, false, "Inbox"));
    EXPECT_TRUE(CountLine::showsListTitle(true, true, false, false, "Inbox"));
    EXPECT_FALSE(CountLine::showsListTitle(true, true, false, true, "Inbox"));  // typed into
    EXPECT_FALSE(CountLine::showsListTitle(true, true, true, false, "Inbox"));
    EXPECT_FALSE(CountLine::showsListTitle(false, false, false, false, "Inbox"));
    EXPECT_FALSE(CountLine::showsListTitle(true, false, false, false, ""));
}

// The indent counts the headings a heading is nested in, not its level. F has level 3 but sits
// directly under E, so it gets 1 rather than 2.
TEST(HeadingItems, IndentsByNestingAndChecksTheCaretsHeading) {
    const std::vector<OutlineHeading> outline = {
        {1, "A", 0}, {2, "B", 10}, {3, "C", 20}, {2, "", 30}, {1, "E", 40}, {3, "F", 50}};
    // The caret is exactly at the start of the fourth heading, which already counts as being in
    // it. Its empty text is shown as "Untitled".
    auto items = headingItems(outline, 30);
    std::vector<int> indents;
    for (const auto& item : items) indents.push_back(item.indent);
    EXPECT_EQ(indents, (std::vector<int>{0, 1, 2, 1, 0, 1}));
    EXPECT_EQ(items[3].title, "Untitled");
    EXPECT_EQ(items[3].from, 30u);
    EXPECT_TRUE(items[3].current);
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const auto& i) { return i.current; }), 1);

    // A caret at 2 comes before the first heading at 5, so no heading is current until the caret
    // reaches 5.
    const std::vector<OutlineHeading> late = {{1, "A", 5}};
    EXPECT_FALSE(headingItems(late, 2)[0].current);
    EXPECT_TRUE(headingItems(late, 5)[0].current);

    // Twenty levels nested in one another show the cap: the 16th item reaches indent 15 and the
    // 20th stays there.
    std::vector<OutlineHeading> deep;
    for (int level = 1; level <= 20; ++level) deep.push_back({level, "h", static_cast<std::uint64_t>(level)});
    items = headingItems(deep, 0);
    EXPECT_EQ(items[15].indent, 15);
    EXPECT_EQ(items[19].indent, 15);
    EXPECT_TRUE(headingItems({}, 0).empty());
}

TEST(DocumentSettings, AIActionsFollowTheDocumentAndTheFolderListNeverReachesThePage) {
    test::TempDir dir;
    const auto notes = dir.path() / "Notes";
    std::filesystem::create_directories(notes / "private");
    // NotesX begins with the same letters as Notes, so comparing paths as plain text prefixes
    // would wrongly exclude files in it.
    std::filesystem::create_directories(dir.path() / "NotesX");
    std::filesystem::create_symlink(notes, dir.path() / "link");
    // Time is controlled by hand and is never advanced here, so the values set below must be
    // readable from Defaults at once.
    ManualClock clock;
    ManualScheduler scheduler{clock};
    struct Case {
        const char* name;
        bool enabled;
        std::vector<std::string> excluded;
        bool hasDocument;
        // No file means an untitled document when hasDocument is true. It has no path to match, so
        // even excluding "/" leaves it allowed.
        std::optional<std::filesystem::path> file;
        bool allowed;
    };
    // The folder exists but a.md is never created, so the check has to work for a path with no
    // file behind it. The same goes for the decomposed name: e plus a combining accent must match
    // the single accented letter without either folder on disk.
    const auto inside = notes / "private" / "a.md";
    const Case cases[] = {
        {"AI off", false, {}, true, std::nullopt, false},
        {"no document", true, {}, false, std::nullopt, false},
        {"untitled, whatever is excluded", true, {"/"}, true, std::nullopt, true},
        {"a file outside every folder", true, {notes.string()}, true, dir.path() / "NotesX" / "a.md", true},
        {"a file below an excluded folder", true, {notes.string()}, true, inside, false},
        {"the folder in other letter case", true, {(dir.path() / "NOTES").string()}, true, inside, false},
        {"the folder through a link", true, {(dir.path() / "link").string()}, true, inside, false},
        {"the folder with a trailing slash", true, {notes.string() + "/"}, true, inside, false},
        {"an empty entry excludes nothing", true, {""}, true, inside, true},
        {"the folder named in decomposed form", true, {(notes / "Cafe\u0301").string()}, true,
         notes / "Caf\u00e9" / "b.md", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own settings file, so no excluded folder carries over from the row
        // before.
        test::TempDir store;
        Defaults defaults{store.path() / "settings.json", scheduler};
        defaults.set("aiEnabled", c.enabled);
        defaults.set("aiExcludedFolders", c.excluded);
        EXPECT_EQ(aiAllowed(defaults, c.hasDocument, c.file), c.allowed);
    }

    test::TempDir store;
    Defaults defaults{store.path() / "settings.json", scheduler};
    defaults.set("aiEnabled", true);
    defaults.set("aiExcludedFolders", std::vector<std::string>{notes.string()});
    // With no document, actions are off although aiEnabled is true.
    const auto settings = documentSettings(defaults, nullptr);
    // The whole object is compared, so any extra member under "ai" would fail the test.
    EXPECT_EQ(settings["ai"], (nlohmann::json{{"actions", false}}));
    EXPECT_TRUE(settings.contains("markdown"));
    // Searching the serialised settings catches the folder path under whatever key it might
    // appear.
    EXPECT_EQ(settings.dump().find(notes.string()), std::string::npos);
}

}  // namespace
}  // namespace tovra
