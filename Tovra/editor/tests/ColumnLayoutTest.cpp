// ColumnLayoutTest.cpp - divider grab bands, the drag, the coming text width, the hold
// placement and the saved widths.
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>

#include "editor/ColumnLayout.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;
using namespace tovra::test;

namespace {

// Sidebar 0-260, list 260-560, editor 560-1200, unless collapsed (a collapsed column has no width).
std::array<ColumnFrame, 3> columns(bool sidebar, bool list) {
    const double s = sidebar ? 260 : 0, l = list ? 300 : 0;
    return {ColumnFrame{0, s, !sidebar}, ColumnFrame{s, l, !list}, ColumnFrame{s + l, 1200 - s - l, false}};
}

TEST(ColumnLayout, DividerGrabBands) {
    struct Case {
        bool sidebar, list;
        double x;
        std::optional<int> divider;
    };
    const Case cases[] = {
        {true, true, 263, 0},           // 3 px right of the sidebar's edge grabs it
        {true, true, 256, 0},           // 4 px left, inclusive
        {true, true, 265, std::nullopt},  // 5 px passes through to the column
        {true, true, 558, 1},
        {true, true, 400, std::nullopt},
        {true, false, 262, 0},          // a hidden list: divider 0 still lives
        {false, true, 2, std::nullopt},   // the collapsed sidebar's divider is dead
        {false, true, 301, 1},
        {false, false, 0, std::nullopt},  // nothing to drag with both side columns hidden
        {false, false, 2, std::nullopt},
        {true, true, -1, std::nullopt},   // outside the bounds
    };
    for (const Case& c : cases) {
        const auto frames = columns(c.sidebar, c.list);
        EXPECT_EQ(dividerAt(frames, 1200, 700, c.x, 10), c.divider)
            << "sidebar " << c.sidebar << " list " << c.list << " x " << c.x;
    }
    // A hidden list between the sidebar and the editor: its divider (at the same edge) is dead,
    // so the press drags the sidebar's.
    const auto noList = columns(true, false);
    EXPECT_EQ(dividerAt(noList, 1200, 700, 260, 10), 0);
    EXPECT_EQ(dividerAt(noList, 1200, 700, 260, 701), std::nullopt);
}

TEST(ColumnLayout, DragFollowsThePointerAndEscapeRestores) {
    DividerDrag drag(1, 560, 562);
    EXPECT_EQ(drag.moved(600), 598);
    EXPECT_EQ(drag.moved(500), 498);
    EXPECT_EQ(drag.cancelled(), 560);
}

TEST(ColumnLayout, SideColumnsGiveWayToTheEditorsMinimum) {
    struct Case {
        const char* name;
        double split;
        SideSpan sidebar, list;
        std::array<double, 2> widths;
    };
    const Case cases[] = {
        {"room for all", 1200, {260, 244, 1}, {300, 240, 1}, {260, 300}},
        {"exactly the editor's minimum left", 1040, {260, 244, 1}, {300, 240, 1}, {260, 300}},
        {"the list gives way first", 1000, {260, 244, 1}, {300, 240, 1}, {260, 260}},
        {"then the sidebar", 964, {400, 244, 1}, {480, 240, 1}, {244, 240}},
        {"between the two", 800, {400, 244, 1}, {300, 300, 0}, {320, 300}},
        {"a collapsed list takes no room", 800, {260, 244, 1}, {300, 240, 0}, {260, 300}},
        {"too narrow: both at their minimums", 700, {260, 244, 1}, {300, 240, 1}, {244, 240}},
        // Sliding in, the list's shown part counts.
        {"half slid in", 964, {260, 244, 1}, {300, 240, 0.5}, {260, 300}},
        {"mostly slid in", 964, {260, 244, 1}, {300, 240, 0.8}, {260, 280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto widths = fittedWidths(c.split, {c.sidebar, c.list});
        EXPECT_DOUBLE_EQ(widths[0], c.widths[0]);
        EXPECT_DOUBLE_EQ(widths[1], c.widths[1]);
    }
    // A drag stops where the editor would go below its minimum, never below the column's own.
    EXPECT_DOUBLE_EQ(widestDrag(1200, 240, 260), 1200 - 260 - kEditorMin);
    EXPECT_DOUBLE_EQ(widestDrag(964, 244, 240), 244);
    EXPECT_DOUBLE_EQ(widestDrag(900, 244, 300), 244);
}

TEST(ColumnLayout, TextWidthAndHoldPlacement) {
    struct Case {
        bool sidebarCollapsed, listCollapsed;
        NavWidths widths;
        double width;
    };
    const Case cases[] = {
        {false, false, {260, 300}, 1400 - 260 - 300},
        {true, false, {260, 250}, 1400 - 300},  // the list alone is at least 300
        {false, false, {260, 250}, 1400 - 260 - 250},
        {false, true, {500, 300}, 1400 - 400},  // the sidebar within its limits
        {false, false, {100, 900}, 1400 - 244 - 480},
        {true, true, {260, 300}, 1400},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(textWidth(1400, c.sidebarCollapsed, c.listCollapsed, c.widths), c.width)
            << c.sidebarCollapsed << c.listCollapsed;
    // Never below the editor's minimum, and divider thickness counts per shown side column.
    EXPECT_DOUBLE_EQ(textWidth(900, false, false, {260, 300}), kEditorMin);
    EXPECT_DOUBLE_EQ(textWidth(1400, false, false, {260, 300}, 1), 1400 - 560 - 2);

    // Hiding the sidebar at zoom 2: the pane grows from 840 to 1100 pixels; the page reports a
    // 200-unit text column centred in 420 and 550 units and holds it at 100 units of margin.
    const auto p = holdPlacement(2, 840, 1100, 420, 550, 100);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->width, std::max(840 - 2 * 420.0, 1100 - 2 * 550.0) + 200);
    EXPECT_DOUBLE_EQ(p->slope, 2 * 130.0 / 260);
    // At the current width the view starts at z·(f − h), at the coming one at z·(t − h).
    EXPECT_DOUBLE_EQ(p->slope * 840 + p->offset, 2 * (420 - 100.0));
    EXPECT_DOUBLE_EQ(p->slope * 1100 + p->offset, 2 * (550 - 100.0));
    // Showing it again mirrors the slope's sign.
    const auto back = holdPlacement(1, 1100, 840, 550, 420, 100);
    ASSERT_TRUE(back);
    EXPECT_GT(back->slope, 0);
    EXPECT_DOUBLE_EQ(back->slope * 840 + back->offset, 420 - 100.0);
    EXPECT_FALSE(holdPlacement(1, 840, 840.5, 420, 420, 100));
}

struct Store {
    TempDir dir;
    ManualClock clock;
    ManualScheduler scheduler{clock};
    Defaults defaults{dir / "settings.json", scheduler};
};

TEST(ColumnLayout, SavedWidths) {
    Store store;
    EXPECT_EQ(savedNavWidths(store.defaults, FileView::tree), (NavWidths{260, 300}));
    EXPECT_EQ(savedNavWidths(store.defaults, FileView::list), (NavWidths{244, 300}));

    struct Case {
        std::vector<std::string> frames;
        NavWidths widths;
        bool kept;
    };
    const Case cases[] = {
        {{"0, 0, 500, 700", "500, 0, 300, 700", "800, 0, 600, 700"}, {400, 300}, false},
        {{"0, 0, 400.3, 700", "400, 0, 480.4, 700"}, {400, 480}, true},
        {{"0, 0, 300, 700", "300, 0, 100, 700"}, {300, 240}, false},
        {{"0,0,,, 320 ,700", "x"}, {320, 300}, true},  // empty parts dropped; unreadable keeps defaults
        {{"0, 0, nan, 700", "0, 0, -5, 700"}, {260, 300}, true},
        {{"0, 0, 10, 700"}, {244, 300}, false},  // one entry, moved too far
        {{"0, 0, 250, 700"}, {250, 300}, true},
    };
    const auto key = keys::columnFrames(FileView::tree);
    EXPECT_EQ(key.name, "NSSplitView Subview Frames TovraColumns.tree");
    for (const Case& c : cases) {
        store.defaults.set(key, c.frames);
        EXPECT_EQ(savedNavWidths(store.defaults, FileView::tree), c.widths) << c.frames[0];
        EXPECT_EQ(store.defaults.find(key).has_value(), c.kept) << c.frames[0];
    }
}

}  // namespace
