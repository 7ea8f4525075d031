// MenuBarTest.cpp - the menu model: the menus and their items in order, the dynamic sections,
// English identifiers under a German interface, and one key per action.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <giomm/init.h>
#include <giomm/menu.h>

#include <clocale>
#include <map>
#include <set>

#include "menus/KeyMap.hpp"
#include "menus/MenuBar.hpp"
#include "menus/MenuIcons.hpp"
#include "shell/Localization.hpp"
#include "testing/TestEnv.hpp"

namespace tovra {
namespace {

namespace L = Localization;
using test::EnvGuard;
using Model = Glib::RefPtr<Gio::MenuModel>;

// Checks the menu bar by reading its GMenuModel back as text and comparing rows, order and actions
// with expected lists. The helpers flatten sections, fetch submenus by English identifier and walk
// the whole tree. Tests set the language before they build the bar, then change its dynamic
// sections and read the same models again, so updates must happen in place. Further tests count
// change signals, compare the windows' titled bar with the full one, and look for keys used twice.
std::string attr(GMenuModel* model, int index, const char* name) {
    gchar* value = nullptr;
    if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return {};
    std::string out(value);
    g_free(value);
    return out;
}

// A menu read back as rows: "—" for a separator between sections, "# title" for a section
// header, "identifier ▸" for a submenu, "identifier [action target]" for an item; " if present"
// after an item that shows only while its action exists.
std::vector<std::string> rows(const Model& menu) {
    std::vector<std::string> out;
    GMenuModel* model = menu->gobj();
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        // The link comes back as a new reference or null. Glib::wrap takes that reference over, so
        // nothing is released by hand here.
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            const Model inner = Glib::wrap(section);
            // GTK draws no separator for an empty section.
            if (inner->get_n_items() == 0) continue;
            // The separator goes in front of a section instead of after it, so an empty section at
            // the end leaves no stray "—" behind.
            if (i > 0) out.push_back("—");
            if (auto label = attr(model, i, G_MENU_ATTRIBUTE_LABEL); !label.empty()) out.push_back("# " + label);
            // Sections are read recursively into the same list, because on screen they are part of
            // this menu. Submenus are only named, and a test reads their rows separately.
            for (auto& row : rows(inner)) out.push_back(std::move(row));
            continue;
        }
        const L::MenuItemRef ref{menu, i};
        // Rows given to setRows carry no identifier, so they appear under their title.
        auto id = ref.identifier().empty() ? ref.label() : ref.identifier();
        const std::string ifPresent =
            attr(model, i, MenuBar::kHiddenWhen) == MenuBar::kActionMissing ? " if present" : "";
        if (ref.submenu()) {
            out.push_back(id + " ▸" + ifPresent);
            continue;
        }
        auto action = attr(model, i, G_MENU_ATTRIBUTE_ACTION);
        // No type is demanded of the target, but reading it as below works for strings only.
        // Numbers are therefore strings too, such as "0" for the first pinned folder. The value is
        // owned here and released once its text has been copied.
        GVariant* target = g_menu_model_get_item_attribute_value(model, i, G_MENU_ATTRIBUTE_TARGET, nullptr);
        if (target) {
            action += " " + std::string(g_variant_get_string(target, nullptr));
            g_variant_unref(target);
        }
        out.push_back(id + " [" + action + "]" + ifPresent);
    }
    return out;
}

// Gives an empty reference when the identifier is not found. rows() dereferences its argument at
// once, so callers must name a submenu that exists.
Model submenu(const Model& menu, const char* identifier) {
    const auto ref = L::item(identifier, menu);
    return ref ? ref->submenu() : Model{};
}

// Every item below `menu`, depth first, with the menu that holds it.
void walk(const Model& menu, const std::function<void(const Model&, const L::MenuItemRef&)>& visit) {
    GMenuModel* model = menu->gobj();
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
            const Model inner = Glib::wrap(section);
            // Items in a section are visited with the section as their menu, because an item's
            // index counts within the model that directly holds it.
            walk(inner, visit);
            continue;
        }
        const L::MenuItemRef ref{menu, i};
        // The item itself comes before the contents of its submenu, and a section is never visited
        // as an item.
        visit(menu, ref);
        if (auto sub = ref.submenu()) walk(sub, visit);
    }
}

class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registers the wrapper types that Glib::wrap needs, so it has to run before a menu is
        // read.
        Gio::init();
        L::init(TOVRA_TEST_LOCALE_DIR);
    }
};

// The interface language for one test; setting the locale again makes gettext drop the
// translations it has cached for the language before.
struct Language {
    // The guard is initialised before the body runs, so LANGUAGE already has its new value when
    // the locale is set again.
    explicit Language(const char* name) : guard("LANGUAGE", name) {
        std::setlocale(LC_ALL, "C.UTF-8");  // gettext ignores LANGUAGE under the plain C locale
    }
    EnvGuard guard;
};

TEST_F(MenuBarTest, TenMenusWithTheirItemsInOrder) {
    Language language("en");
    // AI has to be on for the expected Edit menu to end with a separator and AI Actions.
    MenuBar bar({.appName = "Tovra", .aiEnabled = true});
    const Model top = bar.model();
    EXPECT_EQ(rows(top), (std::vector<std::string>{"Tovra ▸", "File ▸", "Edit ▸", "Insert ▸", "Format ▸", "View ▸",
                                                   "Go ▸", "Tools ▸", "Window ▸", "Help ▸"}));
    EXPECT_EQ(rows(submenu(top, "Tovra")),
              (std::vector<std::string>{"About Tovra [app.showAbout]", "—", "Settings… [app.showSettings] if present",
                                        "—", "Quit Tovra [app.quit]"}));
    EXPECT_EQ(rows(submenu(top, "File")),
              (std::vector<std::string>{
                  "New [app.newDocument]", "New Window [app.newWindow]", "New Tab [win.newWindowForTab]",
                  "New Quick Note [app.newQuickNote]", "—", "Open… [app.openDocument]", "Open Recent ▸",
                  "Open Quickly… [app.openQuickly]", "Open Folder… [app.openFolder]",
                  "Import… [app.importDocument] if present",
                  "—", "Close [win.performClose]", "Reopen Closed Document [app.reopenClosed]", "—",
                  "Save [win.saveDocument]", "Duplicate [win.duplicateDocument]", "Save As… [win.saveDocumentAs]", "Rename… [win.renameDocument]",
                  "Move To… [win.moveDocument]", "Show in File Manager [win.showInFileManager]", "Compare With ▸",
                  "Revert to Saved [win.revertDocumentToSaved]", "Revert To ▸", "—", "Text Encoding ▸",
                  "Folder Settings… [win.showFolderSettings]", "—", "Export To ▸", "—",
                  "Page Setup… [win.runPageLayout] if present", "Page Preview [win.showPagePreview] if present",
                  "Print… [win.printDocument] if present"}));
    const auto edit = rows(submenu(top, "Edit"));
    EXPECT_EQ(edit, (std::vector<std::string>{
                        "Undo [win.cmd-undo]", "Redo [win.cmd-redo]", "—", "Cut [win.cut]",
                        "Copy [win.copy]", "Copy As ▸", "Paste [win.paste]",
                        "Paste and Match Style [win.pasteMatchingStyle]", "Paste as Markdown [win.pasteMarkdown]",
                        "Select All [win.selectAll]", "—", "Find ▸", "Changes ▸", "Spelling and Grammar ▸",
                        "Substitutions ▸", "—", "AI Actions ▸"}));
    // The AI action rows sit between the submenu's first two separators.
    const auto ai = submenu(submenu(top, "Edit"), "AI Actions");
    bar.setRows(MenuBar::Dynamic::aiActions, {{"Shorten", "win.runAIAction", "Shorten"}});
    const auto aiRows = rows(ai);
    // Stops the test before rows 3 to 5 are read from a list that is too short.
    ASSERT_GE(aiRows.size(), 6u);
    EXPECT_EQ(aiRows[3], "—");
    EXPECT_EQ(aiRows[4], "Shorten [win.runAIAction Shorten]");  // no identifier: found by its title
    EXPECT_EQ(aiRows[5], "—");
    EXPECT_EQ(rows(submenu(submenu(top, "Format"), "Heading")),
              (std::vector<std::string>{"Heading 1 [win.cmd-heading1]", "Heading 2 [win.cmd-heading2]",
                                        "Heading 3 [win.cmd-heading3]", "Heading 4 [win.cmd-heading4]",
                                        "Heading 5 [win.cmd-heading5]", "Heading 6 [win.cmd-heading6]",
                                        "—", "Promote Heading [win.cmd-increaseHeadingLevel]",
                                        "Demote Heading [win.cmd-decreaseHeadingLevel]"}));
    const auto callout = rows(submenu(submenu(top, "Insert"), "Callout"));
    EXPECT_EQ(callout.front(), "Note [win.cmd-alertNote]");
    EXPECT_EQ(callout.back(), "Quote [win.cmd-calloutQuote]");
    // No other application is named in a title.
    EXPECT_EQ(rows(submenu(submenu(top, "Insert"), "Comment")),
              (std::vector<std::string>{"HTML Comment [win.cmd-comment]", "Percent Comment [win.cmd-obsidianComment]"}));
    EXPECT_EQ(rows(submenu(submenu(top, "View"), "Sidebar")),
              (std::vector<std::string>{"Files [win.showFileTree]", "Outline [win.showOutline]", "—", "# File View",
                                        "Tree [win.chooseFileView tree]", "Document List [win.chooseFileView list]",
                                        "—", "Include Subfolders [app.togglePref-notesListSubfolders]", "—",
                                        "# Sort Files By", "Name [app.chooseFileSort name]",
                                        "Date Modified [app.chooseFileSort modified]",
                                        "Date Created [app.chooseFileSort created]"}));
    EXPECT_EQ(rows(submenu(top, "Go")),
              (std::vector<std::string>{"Open Today’s Note [app.openTodaysNote]", "Pinned Folders ▸"}));
    EXPECT_EQ(rows(submenu(top, "Window")),
              (std::vector<std::string>{"Minimize [win.performMiniaturize]", "Zoom [win.performZoom]", "—",
                                        "New Window for Document [win.newWindowForDocument]"}));
    const auto help = rows(submenu(top, "Help"));
    EXPECT_EQ(help.front(), "Quick Start [app.showHelpDocument Quick Start]");
    // Separators count as rows here, so a new section changes this number just as a new document
    // does.
    EXPECT_EQ(help.size(), 15u + 3u + 2u);
    EXPECT_EQ(help.back(), "Contact Support [app.contactSupport]");

    // Export To: the fixed rows, then ten Pandoc formats by their row, and Export Again last.
    const auto exports = rows(submenu(submenu(top, "File"), "Export To"));
    // Pandoc row n stands at index 10 + n and passes n as its target, so the ten formats fill
    // indexes 10 to 19. A fixed row added above them moves the index but must leave the target
    // alone.
    EXPECT_EQ(exports[10], "OpenDocument… [win.exportPandoc 0] if present");
    EXPECT_EQ(exports[19], "OPML… [win.exportPandoc 9] if present");
    EXPECT_EQ(exports.back(), "Export Again [win.exportAgain] if present");
}

TEST_F(MenuBarTest, ReopenWithListsTwentyEightEncodingsInSevenGroups) {
    Language language("en");
    MenuBar bar({});
    const auto encoding = rows(submenu(submenu(bar.model(), "File"), "Text Encoding"));
    // Takes everything after the header to the end of the submenu, so this section has to stay the
    // last one.
    const auto from = std::find(encoding.begin(), encoding.end(), "# Reopen With");
    ASSERT_NE(from, encoding.end());
    const std::vector<std::string> reopen(from + 1, encoding.end());
    // The separator before the first group comes ahead of the header and is cut off with it. That
    // leaves six between seven groups, and 28 encodings plus 6 separators make the 34 rows checked
    // next.
    EXPECT_EQ(std::count(reopen.begin(), reopen.end(), "—"), 6);
    EXPECT_EQ(reopen.size(), 34u);
    EXPECT_EQ(reopen.front(), "Unicode (UTF-8) [win.reopenWithEncoding UTF-8]");
    EXPECT_EQ(reopen[4], "Western (Mac OS Roman) [win.reopenWithEncoding macintosh]");
    EXPECT_EQ(reopen.back(), "Korean (EUC) [win.reopenWithEncoding EUC-KR]");
    for (const auto& row : reopen) EXPECT_EQ(row.find("UTF-16"), std::string::npos) << row;
}

TEST_F(MenuBarTest, DynamicSectionsFollowTheirSources) {
    Language language("en");
    MenuBar bar({.aiEnabled = false});
    // Fetched once and read again after each switch, so the bar has to add and remove the AI
    // section in this same model. A replaced model would leave the old rows here.
    const auto edit = submenu(bar.model(), "Edit");
    // Without AI the Edit menu ends with Substitutions, with no separator after it.
    EXPECT_EQ(rows(edit).back(), "Substitutions ▸");
    // With AI off the item is missing altogether, not merely disabled.
    EXPECT_FALSE(L::item("AI Actions", edit));
    bar.setAiEnabled(true);
    EXPECT_EQ(rows(edit).back(), "AI Actions ▸");
    bar.setAiEnabled(false);
    EXPECT_EQ(rows(edit).back(), "Substitutions ▸");

    const auto file = submenu(bar.model(), "File");
    // The third path holds the byte 0xFF, which is not valid UTF-8 and so cannot be a GVariant
    // string. It gets no row: three paths give two rows and Clear Menu.
    bar.setRows(MenuBar::Dynamic::openRecent,
                MenuBar::recentRows({"/notes/b.md", "/notes/a.md", std::string("/notes/\xff.md")}));
    EXPECT_EQ(rows(submenu(file, "Open Recent")),
              (std::vector<std::string>{"b.md [app.openRecent /notes/b.md]", "a.md [app.openRecent /notes/a.md]",
                                        "Clear Menu [app.clearRecent]"}));
    bar.setRows(MenuBar::Dynamic::openRecent, MenuBar::recentRows({}));
    // With no recent files Clear Menu goes too, so the submenu is completely empty.
    EXPECT_TRUE(rows(submenu(file, "Open Recent")).empty());
    const auto go = submenu(bar.model(), "Go");
    bar.setRows(MenuBar::Dynamic::pinnedFolders, MenuBar::pinnedRows({"Work", "Notes"}));
    // The target is the folder's position in the list, not its name, so the rows have to be set
    // again whenever the order changes.
    EXPECT_EQ(rows(submenu(go, "Pinned Folders")),
              (std::vector<std::string>{"Work [app.openPinnedFolder 0]", "Notes [app.openPinnedFolder 1]"}));
    bar.setRows(MenuBar::Dynamic::pinnedFolders, MenuBar::pinnedRows({}));
    // Unlike Open Recent, an empty list of pinned folders leaves a row that says so.
    EXPECT_EQ(rows(submenu(go, "Pinned Folders")),
              (std::vector<std::string>{"No Pinned Folders [app.noPinnedFolders]"}));
    // Compare With's versions come under a header of their own, however often they are set.
    for (int i = 0; i < 2; ++i)
        bar.setRows(MenuBar::Dynamic::compareWith, {{"10:00", "win.compareWithVersion", "2"}}, "Earlier Versions");
    EXPECT_EQ(rows(submenu(file, "Compare With")),
              (std::vector<std::string>{"File… [win.compareWithFile] if present", "—", "# Earlier Versions",
                                        "10:00 [win.compareWithVersion 2]"}));
    // Left without a title, the section loses its header, but the separator below the fixed File
    // row stays.
    bar.setRows(MenuBar::Dynamic::compareWith, {{"No Earlier Versions", "app.noEarlierVersions", ""}});
    EXPECT_EQ(rows(submenu(file, "Compare With")),
              (std::vector<std::string>{"File… [win.compareWithFile] if present", "—",
                                        "No Earlier Versions [app.noEarlierVersions]"}));
    bar.setRows(MenuBar::Dynamic::revertTo, {{"13 Dec 2026, 10:00", "win.revertToVersion", "v1"}});
    EXPECT_EQ(rows(submenu(file, "Revert To")),
              (std::vector<std::string>{"13 Dec 2026, 10:00 [win.revertToVersion v1]"}));

    const auto view = submenu(bar.model(), "View");
    bar.setBacklinksShown(true);
    // The identifier changes together with the title, so only one of the two names can be found at
    // a time.
    EXPECT_TRUE(L::item("Hide Backlinks", view));
    EXPECT_FALSE(L::item("Show Backlinks", view));
    bar.setBacklinksShown(false);
    // The index counts separators as well, and it holds after the item has been switched to Hide
    // and back.
    EXPECT_EQ(rows(view)[9], "Show Backlinks [app.togglePref-showBacklinks]");
}

// Counts the changes of every menu and section below a menu: what makes GTK remake an open
// menu's rows.
class Changes {
public:
    explicit Changes(const Model& menu) { watch(menu); }
    // The handlers point at count, so they have to be cut before this object goes away while the
    // menus live on.
    ~Changes() {
        for (const auto& [menu, handler] : handlers_) g_signal_handler_disconnect(menu->gobj(), handler);
    }
    // Handlers hold the address of this field, so the object must stay where it was built; a copy
    // or move would leave them counting in the old place.
    int count = 0;

private:
    void watch(const Model& menu) {
        // The plus sign turns the lambda, which captures nothing, into the plain function pointer
        // that G_CALLBACK needs. The counter reaches it as user data.
        handlers_.emplace_back(menu, g_signal_connect(menu->gobj(), "items-changed",
                                                      G_CALLBACK(+[](GMenuModel*, int, int, int, gpointer count) {
                                                          ++*static_cast<int*>(count);
                                                      }),
                                                      &count));
        // Follows the links that exist now. A menu linked later is not watched itself, but the
        // parent that gains it reports a change and is counted.
        GMenuModel* model = menu->gobj();
        for (int i = 0; i < g_menu_model_get_n_items(model); ++i)
            for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU})
                if (GMenuModel* below = g_menu_model_get_item_link(model, i, link)) watch(Glib::wrap(below));
    }
    // Holding the models keeps them alive until their handlers have been disconnected.
    std::vector<std::pair<Model, gulong>> handlers_;
};

// The sources are set again on every change of the active window, which a submenu opening brings
// about: rows made again under an open menu would take its highlighted item away.
TEST_F(MenuBarTest, SourcesSetAgainLeaveTheMenusAsTheyAre) {
    Language language("en");
    MenuBar bar({.aiEnabled = false});
    // Only the recent path differs between calls; the versions and the backlinks state are the
    // same each time.
    const auto set = [&](const char* recent) {
        bar.setRows(MenuBar::Dynamic::openRecent, MenuBar::recentRows({recent}));
        bar.setRows(MenuBar::Dynamic::compareWith, {{"10:00", "win.compareWithVersion", "2"}}, "Earlier Versions");
        bar.setBacklinksShown(true);
    };
    set("/notes/a.md");
    // Watching starts after the first round, so the rows that round put in are not counted.
    Changes changes(bar.model());
    set("/notes/a.md");
    EXPECT_EQ(changes.count, 0);
    set("/notes/b.md");
    // Asks only for some signal, since one new row may be announced in more than one step.
    EXPECT_GT(changes.count, 0) << "rows that changed show";
    EXPECT_EQ(rows(submenu(submenu(bar.model(), "File"), "Open Recent"))[0], "b.md [app.openRecent /notes/b.md]");
}

// The windows' bar: the same titles over empty menus, then each menu's rows, following them.
TEST_F(MenuBarTest, TheTitledBarGainsTheMenusOnceFilled) {
    Language language("en");
    MenuBar bar({.aiEnabled = false});
    const Model titled = bar.titled();
    const Model full = bar.model();
    // The rest of the test looks menus up in both bars by the same names, so it stops here if the
    // titles differ.
    ASSERT_EQ(rows(titled), rows(full));
    std::vector<std::string> ids;
    // Cuts the submenu mark off again to get the identifier: "File ▸" becomes "File".
    for (const auto& title : rows(full)) ids.push_back(title.substr(0, title.find(" ▸")));
    ASSERT_EQ(ids.size(), 10u);
    for (const auto& id : ids) EXPECT_TRUE(rows(submenu(titled, id.c_str())).empty()) << id;
    EXPECT_FALSE(bar.titledFilled());

    // The second call must change nothing. If it added the rows again, the comparison with the
    // full bar below would fail.
    bar.fillTitled();
    bar.fillTitled();
    EXPECT_TRUE(bar.titledFilled());
    for (const auto& id : ids) EXPECT_EQ(rows(submenu(titled, id.c_str())), rows(submenu(full, id.c_str()))) << id;
    bar.setAiEnabled(true);
    // The filled menus keep following the full bar: AI Actions was switched on after the filling
    // and still appears.
    EXPECT_EQ(rows(submenu(titled, "Edit")).back(), "AI Actions ▸");
}

TEST_F(MenuBarTest, EveryItemIsFoundByItsEnglishIdentifierInGerman) {
    Language language("de");
    MenuBar bar({.appName = "Tovra", .aiEnabled = true});
    // The item is looked up by its English identifier, and only the label is in German.
    EXPECT_EQ(L::item("File", bar.model())->label(), "Ablage");
    EXPECT_EQ(L::item("About Tovra", submenu(bar.model(), "Tovra"))->label(), "Über Tovra");
    EXPECT_EQ(L::item("Heading 2", submenu(submenu(bar.model(), "Format"), "Heading"))->label(), "Überschrift 2");
    int items = 0, translated = 0;
    // No dynamic rows have been set on this bar. Rows without an identifier, as setRows adds them,
    // would fail the first check below.
    walk(bar.model(), [&](const Model& menu, const L::MenuItemRef& ref) {
        ++items;
        const auto id = ref.identifier();
        // A failed ASSERT leaves only the lambda, so the walk goes on and reports further items as
        // well.
        ASSERT_FALSE(id.empty()) << ref.label();
        const auto found = L::item(id, menu);
        ASSERT_TRUE(found) << id;
        // Two items in one menu with the same identifier show up here: the lookup can return only
        // one of them, so the other's label does not match.
        EXPECT_EQ(found->label(), ref.label()) << id;
        if (ref.label() != id) ++translated;
    });
    // Lower limits leave room for new items but still catch a walk that ends early or a German
    // catalogue that was not loaded.
    EXPECT_GT(items, 250);
    EXPECT_GE(translated, 30);
    // The symbol table goes by identifier, so translated items keep their symbols.
    EXPECT_EQ(MenuIcons::symbol(L::item("Undo", submenu(bar.model(), "Edit"))->identifier()), "arrow.uturn.backward");
}

TEST_F(MenuBarTest, NoTwoActionsShareAKeyAfterTheMapping) {
    Language language("en");
    MenuBar bar({.aiEnabled = true});
    std::map<std::string, std::string> byKey;
    std::map<std::string, std::string> byIdentifier;
    for (const auto& accel : bar.accelerators()) {
        // emplace keeps an existing entry, so on a clash "at" points to the first holder of the
        // key and the message can name both items.
        const auto [at, fresh] = byKey.emplace(accel.accel, accel.identifier);
        EXPECT_TRUE(fresh) << accel.accel << " on " << accel.identifier << " and " << at->second;
        // Should an identifier have several keys, the last one is kept for the table below.
        byIdentifier[accel.identifier] = accel.accel;
    }
    struct Case {
        const char* identifier;
        const char* accel;
    };
    // <Primary> is GTK's name for the main modifier, Control on Linux, so a Mac shortcut that used
    // both Control and Command needs another combination to stay distinct.
    const Case cases[] = {
        {"New", "<Primary>n"},
        {"New Window", "<Primary><Shift>n"},
        {"New Quick Note", "<Primary><Shift><Alt>n"},  // Control+Option+Command
        {"Quit Tovra", "<Primary>q"},
        {"Quote", "<Primary><Alt>q"},
        {"Bold", "<Primary>b"},
        {"Heading 3", "<Primary>3"},
        {"Body", "<Primary><Alt>0"},
        {"Mark as Checked", "<Primary><Alt>x"},  // Control+X would be Cut
        {"Code", "<Primary>grave"},
        {"Show Sidebar", "<Primary><Shift><Alt>s"},  // Control+Command+S would be Save
        {"Enter Full Screen", "F11"},
        {"Focus Mode", "F8"},
        {"Zoom In", "<Primary>plus"},
        {"Clear Formatting", "<Primary>backslash"},
        {"Move Row Up", "<Primary><Alt>Up"},
        {"Next Change", "<Primary><Shift><Alt>Down"},
        {"Export Again", "<Primary><Shift><Alt>e"},
        {"Copy", "<Primary>c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        // An identifier without a key yields an empty string here, which shows as a mismatch and
        // not as a crash.
        EXPECT_EQ(byIdentifier[c.identifier], c.accel);
    }
    // The two ends come from separate calls, so accelerators() has to hand out the same stored
    // list each time.
    const auto bold = std::find_if(bar.accelerators().begin(), bar.accelerators().end(),
                                   [](const auto& accel) { return accel.identifier == "Bold"; });
    // The action has a name of its own: the item is called Bold, while the command behind it is
    // cmd-strong.
    EXPECT_EQ(bold->detailedAction, "win.cmd-strong");
    EXPECT_TRUE(KeyMap::goesToFocus("Copy"));
    EXPECT_FALSE(KeyMap::goesToFocus("Bold"));
}

}  // namespace
}  // namespace tovra
