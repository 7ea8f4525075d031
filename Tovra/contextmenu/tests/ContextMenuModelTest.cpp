// ContextMenuModelTest.cpp - the context menu's composition per click kind and the drop plans,
// without a display.
#include <gtest/gtest.h>

#include <fstream>

#include "contextmenu/ContextMenuModel.hpp"
#include "contextmenu/DropPlan.hpp"
#include "editor/EditorLimits.hpp"
#include "platform/Clock.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;
using tovra::test::TempDir;
using namespace std::chrono_literals;
using Kind = MenuEntry::Kind;
using Stock = MenuEntry::Stock;

namespace {

// One line per entry: WebKit's items by index (P for Paste), ours by English title, "-" for a
// separator.
std::vector<std::string> names(const std::vector<MenuEntry>& menu) {
    std::vector<std::string> out;
    for (const auto& e : menu) {
        // Separators and WebKit items get fixed spellings. The remaining kinds fall to the default
        // and show their identifier, which mainMenuItems keeps equal to the title.
        switch (e.kind) {
        case Kind::Separator: out.push_back("-"); break;
        case Kind::WebKit: out.push_back(e.stock == Stock::Paste ? "P" : "w" + std::to_string(e.index)); break;
        default: out.push_back(e.identifier); break;
        }
    }
    return out;
}

// WebKit's menu for an editable spot: Cut, Copy, Paste, Delete, separator, Select All,
// separator, Font, separator, Input Methods.
std::vector<MenuEntry> editableMenu() {
    // The indexes count separators too: Select All is 5 because a separator stands at 4. The stock
    // tags on 2 and 7 are what compose has to go by to find Paste and the font submenu, since no
    // labels are given.
    return {MenuEntry::webkit(0), MenuEntry::webkit(1), MenuEntry::webkit(2, Stock::Paste), MenuEntry::webkit(3),
            MenuEntry::separator(), MenuEntry::webkit(5), MenuEntry::separator(),
            MenuEntry::webkit(7, Stock::FontMenu, true), MenuEntry::separator(), MenuEntry::webkit(9, Stock::Other, true)};
}

// Our side of the menu with one sample command each for format and insert, the full table groups,
// and an AI submenu on request. The image and lookUp members stay at their defaults, and the test
// sets them per case.
ContextItems mainMenuItems(bool ai) {
    ContextItems items;
    items.format = {MenuEntry::command("Heading 1", "Heading 1", "win.tovraCommand", "heading1")};
    items.insert = {MenuEntry::command("Link", "Link", "win.tovraCommand", "link")};
    items.copyAsMarkdown = MenuEntry::command("Markdown", "Markdown", "win.copyAsMarkdown");
    for (const auto& group : kContextTableGroups) {
        // The group is added empty and then filled through back(), so the groups of
        // kContextTableGroups stay apart and the menu can put a separator between them.
        items.table.emplace_back();
        for (const char* id : group) items.table.back().push_back(MenuEntry::command(id, id, "win.tovraCommand", id));
    }
    // An empty submenu is enough, because these tests look at whether the AI row is there and not
    // at its contents.
    if (ai) items.ai = MenuEntry::submenu("AI Actions", "AI Actions", {});
    return items;
}

}  // namespace

TEST(ContextMenu, ComposesPerClickKind) {
    // The time is read once and shared by the facts and the reports, so the age of a report is
    // exactly the one asked for.
    const auto now = ManualClock().now();
    // Makes a page report that is `age` old. The four flags are passed by position as table, link,
    // code, selection, so their order must match ContextReport.
    const auto report = [&](bool table, bool link, bool code, bool selection, std::chrono::milliseconds age = 0ms) {
        return ContextReport{now - age, table, link, code, selection};
    };
    // lookUp stands last with a default, so just the row that has a link preview needs to name it.
    struct Case {
        const char* name;
        ContextFacts facts;
        bool ai;
        bool image;
        std::vector<std::string> want;
        bool lookUp = false;
    };
    // The plain-text click is the base: the link, code, table and stale cases copy it and replace
    // the report.
    ContextFacts text{true, true, report(false, false, false, false), now};
    ContextFacts link = text;
    link.report = report(false, true, false, false);
    ContextFacts codeSelection = text;
    codeSelection.report = report(false, false, true, true);
    ContextFacts table = text;
    table.report = report(true, false, false, false);
    ContextFacts stale = text;  // 2.5 s old: the command table decides
    // The old report claims a table while codeCommands claims code. The wanted menu has Copy Code
    // and no table rows, which shows that the report was passed over and the command state used.
    stale.report = report(true, false, false, false, 2500ms);
    stale.codeCommands = true;
    // With the second flag off and no report, none of our items may appear, just WebKit's own
    // without the font submenu.
    ContextFacts detached{true, false, std::nullopt, now};
    ContextFacts noWindow{};
    // In each wanted list w7, the font submenu, is gone, and the two separators around it have
    // become one. Text, link and code items follow Paste and push w3 behind a separator, while
    // table and image items go above w0 and leave w3 directly after Paste. The last row sets an
    // image but has no window, so Copy Image Path must not show.
    const Case cases[] = {
        {"text", text, false, false, {"w0", "w1", "P", "-", "Format", "Insert", "-", "w3", "-", "w5", "-", "w9"}},
        {"text with AI", text, true, false, {"w0", "w1", "P", "-", "Format", "Insert", "AI Actions", "-", "w3", "-", "w5", "-", "w9"}},
        {"link, no preview: no Look Up", link, false, false,
         {"w0", "w1", "P", "Open Link", "Copy Link", "Remove Link", "-", "Format", "Insert", "-", "w3", "-", "w5", "-", "w9"}},
        {"link with preview", link, false, false,
         {"w0", "w1", "P", "Open Link", "Copy Link", "Remove Link", "Look Up", "-", "Format", "Insert", "-", "w3", "-", "w5", "-", "w9"},
         true},
        {"code with selection", codeSelection, false, false,
         {"w0", "w1", "P", "Markdown", "Copy Code", "-", "Format", "Insert", "-", "w3", "-", "w5", "-", "w9"}},
        {"table", table, true, false,
         {"tableAddRowAbove", "tableAddRowBelow", "tableAddColumnBefore", "tableAddColumnAfter", "-", "tableDeleteRow",
          "tableDeleteColumn", "tableDelete", "-", "formatTable", "-", "AI Actions", "-", "w0", "w1", "P", "w3", "-",
          "w5", "-", "w9"}},
        {"stale report", stale, false, false,
         {"w0", "w1", "P", "Copy Code", "-", "Format", "Insert", "-", "w3", "-", "w5", "-", "w9"}},
        {"image", text, false, true, {"Copy Image Path", "-", "w0", "w1", "P", "w3", "-", "w5", "-", "w9"}},
        {"not attached", detached, false, false, {"w0", "w1", "P", "w3", "-", "w5", "-", "w9"}},
        {"no window", noWindow, false, true, {"w0", "w1", "P", "w3", "-", "w5", "-", "w9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the image and lookUp settings below would otherwise
        // carry over into the next one.
        auto items = mainMenuItems(c.ai);
        if (c.image) items.image = {MenuEntry::command("Copy Image Path", "Copy Image Path", "win.copyImagePath")};
        items.lookUp = c.lookUp;
        const auto menu = ContextMenuModel::compose(editableMenu(), c.facts, items);
        EXPECT_EQ(names(menu), c.want);
    }
}

TEST(ContextMenu, NeverLeavesSeparatorsAtTheEdgesOrDoubled) {
    // WebKit offers only Paste and separators around it.
    const std::vector<MenuEntry> webkit = {MenuEntry::separator(), MenuEntry::webkit(1, Stock::Paste),
                                           MenuEntry::separator(), MenuEntry::separator()};
    const auto now = ManualClock().now();
    // A fresh report of a link, so the link items are inserted around Paste, where the doubled
    // separators stand.
    ContextFacts facts{true, true, ContextReport{now, false, true, false, false}, now};
    const auto menu = ContextMenuModel::compose(webkit, facts, mainMenuItems(false));
    // Calling front() or back() on an empty vector is undefined, so an empty menu has to end the
    // test here.
    ASSERT_FALSE(menu.empty());
    EXPECT_FALSE(menu.front().isSeparator());
    EXPECT_FALSE(menu.back().isSeparator());
    // Written as i + 1 < size so that the last entry is never compared with one past the end. The
    // index is printed to show where a doubled pair stands.
    for (std::size_t i = 0; i + 1 < menu.size(); ++i) EXPECT_FALSE(menu[i].isSeparator() && menu[i + 1].isSeparator()) << i;
    // Without a Paste item the text items go to the top.
    const auto top = ContextMenuModel::compose({MenuEntry::webkit(0)}, facts, mainMenuItems(false));
    EXPECT_EQ(names(top).front(), "Open Link");
}

TEST(DropPlan, ConvertsThePointThroughTheZoom) {
    // The point is divided by the zoom: 250 / 1.25 = 200 and 100 / 1.25 = 80. The zoom is held
    // between 0.5 and 3, so 0.25 counts as 0.5 (100 / 0.5 = 200) and 5.0 counts as 3 (300 / 3 =
    // 100). These quotients are exact in doubles, so plain equality works.
    EXPECT_EQ(DropPlan::pagePoint(250, 100, 1.25), std::make_pair(200.0, 80.0));
    EXPECT_EQ(DropPlan::pagePoint(100, 50, 0.25), std::make_pair(200.0, 100.0));  // at least 0.5
    EXPECT_EQ(DropPlan::pagePoint(300, 90, 5.0), std::make_pair(100.0, 30.0));    // at most 3
}

TEST(DropPlan, TakesFilesOverLinksOverAnImage) {
    // Four bytes, since the hex escape ends at P, which is no hex digit. They form no complete
    // image, so choose must pick by what is present and not by decoding it.
    const std::pair<std::string, std::string> png{"\x89PNG", "image/png"};
    // All three kinds are offered at once; files win and the other two must be dropped, not
    // carried along.
    auto all = DropPlan::choose({"/tmp/a.md"}, {"https://example.com"}, png);
    EXPECT_EQ(all.files.size(), 1u);
    EXPECT_TRUE(all.links.empty());
    EXPECT_FALSE(all.image);
    auto links = DropPlan::choose({}, {"https://example.com"}, png);
    EXPECT_EQ(links.links.size(), 1u);
    EXPECT_FALSE(links.image);
    // An image is taken when neither files nor links came with it; with nothing offered the choice
    // is empty.
    EXPECT_TRUE(DropPlan::choose({}, {}, png).image);
    EXPECT_TRUE(DropPlan::choose({}, {}, std::nullopt).empty());
    // Text drags stay WebKit's.
    EXPECT_FALSE(DropPlan::takes({"text/plain", "text/plain;charset=utf-8", "text/html"}));
    // One accepted format is enough, even next to plain text.
    EXPECT_TRUE(DropPlan::takes({"text/plain", "text/uri-list"}));
    EXPECT_TRUE(DropPlan::takes({"image/png"}));
    // Files of this computer are known by their native formats alone; an address list may be
    // a browser's link.
    EXPECT_TRUE(DropPlan::carriesLocalFiles({"GdkFileList", "text/uri-list", "text/plain;charset=utf-8"}));
    // The portal's format counts as local files without GdkFileList beside it.
    EXPECT_TRUE(DropPlan::carriesLocalFiles({"application/vnd.portal.files"}));
    EXPECT_FALSE(DropPlan::carriesLocalFiles({"text/uri-list", "text/plain"}));
}

TEST(DropPlan, ReadsTitledLinksAndImagesAsTheDragOffersThem) {
    // Rich text hides its images; a dragged image's address is no link.
    EXPECT_EQ(DropPlan::imageType({"text/plain", "image/tiff", "image/png"}), "image/tiff");
    // The same image/png that is accepted above is refused once HTML or RTF is offered with it.
    EXPECT_EQ(DropPlan::imageType({"image/png", "text/html"}), std::nullopt);
    EXPECT_EQ(DropPlan::imageType({"application/rtf", "image/png"}), std::nullopt);
    // The link format goes by preference and not by the order of the offer: text/uri-list stands
    // first here, yet the formats that carry a title win.
    EXPECT_EQ(DropPlan::linkType({"text/uri-list", "_NETSCAPE_URL", "text/x-moz-url"}), "text/x-moz-url");
    EXPECT_EQ(DropPlan::linkType({"text/uri-list", "_NETSCAPE_URL"}), "_NETSCAPE_URL");
    EXPECT_EQ(DropPlan::linkType({"text/x-moz-url", "image/png"}), std::nullopt);
    // Either the flag or the sidebar's format is enough to make the drop a link; a plain file list
    // with the flag off is not.
    EXPECT_TRUE(DropPlan::linking(false, {"GdkFileList", DropPlan::kSidebarFormat}));
    EXPECT_TRUE(DropPlan::linking(true, {"GdkFileList"}));
    EXPECT_FALSE(DropPlan::linking(false, {"GdkFileList"}));

    // text/x-moz-url is UTF-16 with an address line and a title line for each link. The byte count
    // is therefore twice the number of char16_t units, and the bytes are in the machine's own
    // order.
    const std::u16string moz = u"https://a.example/\nA page\nfile:///tmp/x.png\nX";
    const std::string wide(reinterpret_cast<const char*>(moz.data()), moz.size() * 2);
    // The file: address is sorted out as a path without its title, although a web address stands
    // before it.
    EXPECT_EQ(DropPlan::readLinks("text/x-moz-url", wide).files, std::vector<std::filesystem::path>{"/tmp/x.png"});
    const std::u16string two = u"https://a.example/\nA page\nhttps://b.example/\nB";
    // Each link keeps its title after a line break, so four lines give two entries.
    EXPECT_EQ(DropPlan::readLinks("text/x-moz-url", std::string(reinterpret_cast<const char*>(two.data()), two.size() * 2)).links,
              (std::vector<std::string>{"https://a.example/\nA page", "https://b.example/\nB"}));
    EXPECT_EQ(DropPlan::readLinks("_NETSCAPE_URL", "https://c.example/\nC").links, std::vector<std::string>{"https://c.example/\nC"});
    // In an address list, lines that start with # are comments and lines end in CRLF. Neither the
    // comment nor the carriage return may reach the link.
    EXPECT_EQ(DropPlan::readLinks("text/uri-list", "# comment\r\nhttps://d.example/\r\n").links,
              std::vector<std::string>{"https://d.example/"});
}

TEST(DropPlan, AsksOnlyAboutMarkdownDocuments) {
    TempDir dir;
    // A folder whose name ends in .md, so that a check of the extension alone would wrongly ask
    // about it.
    const auto folder = dir.path() / "folder.md";
    std::filesystem::create_directories(folder);
    // Apart from the folder, none of these exist on disk, so the plan has to work without reading
    // them.
    const std::vector<std::filesystem::path> files = {folder, dir.path() / "a.md", dir.path() / "b.MD",
                                                      dir.path() / "c.png", dir.path() / "d.txt"};
    const std::set<std::string> extensions = {"md", "markdown"};
    const auto at = std::make_pair(1.0, 2.0);
    // From five paths two remain: a.md, and b.MD, whose extension matches "md" whatever its case.
    // The folder, c.png and d.txt are left out.
    const auto asked = DropPlan::plan(DropPlan::choose(files, {}, std::nullopt), false, at, DropMarkdown::ask, extensions);
    EXPECT_EQ(asked.askAbout, (std::vector<std::filesystem::path>{dir.path() / "a.md", dir.path() / "b.MD"}));
    // The same files with the flag on, and below with DropMarkdown::open, leave nothing to ask.
    // The last check keeps the asking mode but offers no Markdown document.
    EXPECT_TRUE(DropPlan::plan(DropPlan::choose(files, {}, std::nullopt), true, at, DropMarkdown::ask, extensions).askAbout.empty());
    EXPECT_TRUE(DropPlan::plan(DropPlan::choose(files, {}, std::nullopt), false, at, DropMarkdown::open, extensions).askAbout.empty());
    EXPECT_TRUE(
        DropPlan::plan(DropPlan::choose({folder, dir.path() / "c.png"}, {}, std::nullopt), false, at, DropMarkdown::ask, extensions)
            .askAbout.empty());
}
