// ColumnSplitTest.cpp - the column container in a real window under Xvfb: dividers grabbed with
// real pointer input, Escape during a drag, collapsing and sliding.
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <gtest/gtest.h>

#include "editor/ColumnSplit.hpp"
#include "testing/MainLoop.hpp"
#include "testing/XTestInput.hpp"

using namespace tovra;
using namespace tovra::test;
using namespace std::chrono_literals;

namespace {

void button(bool down) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    XTestFakeButtonEvent(display, 1, down, CurrentTime);
    XFlush(display);
}

struct Gtk4 {
    Gtk4() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }
};

struct ColumnSplitTest : ::testing::Test {
    inline static Gtk4 gtk;
    Gtk::Window window;
    ColumnSplit split;
    Gtk::Button* sidebar = Gtk::make_managed<Gtk::Button>("sidebar");
    Gtk::Button* list = Gtk::make_managed<Gtk::Button>("list");
    Gtk::Button* editor = Gtk::make_managed<Gtk::Button>("editor");
    int listClicks = 0;

    void SetUp() override {
        if (!onXServer())
            GTEST_SKIP() << "needs an X server for real input";
        split.setColumns(*sidebar, *list, *editor);
        list->signal_clicked().connect([this] { ++listClicks; });
        window.set_child(split.widget());
        window.set_default_size(1200, 700);
        window.present();
        ASSERT_TRUE(pumpUntil([&] { return split.widget().get_width() == 1200 && editor->get_width() > 0; }));
    }
    ~ColumnSplitTest() override { window.destroy(); }

    bool pointAt(double x) { return movePointerTo(split.widget().gobj(), GRAPHENE_POINT_INIT(float(x), 100)); }
    // Where a column starts in the split, from its last allocation.
    int left(Gtk::Widget& w) {
        graphene_rect_t bounds;
        if (!w.get_child_visible() || !gtk_widget_compute_bounds(w.gobj(), split.widget().gobj(), &bounds))
            return -1;
        return int(bounds.origin.x);
    }
};

TEST_F(ColumnSplitTest, DragsADividerAndEscapePutsItBack) {
    EXPECT_EQ(left(*list), 260);
    EXPECT_EQ(left(*editor), 560);
    ASSERT_TRUE(pointAt(263));
    pumpFor(50ms);
    button(true);
    pumpFor(50ms);
    ASSERT_TRUE(pointAt(320));
    ASSERT_TRUE(pumpUntil([&] { return left(*list) == 317; })) << left(*list);
    EXPECT_EQ(left(*editor), 617);  // the list keeps its width
    pressChord({XK_a});
    pumpFor(30ms);
    EXPECT_EQ(left(*list), 317) << "other keys do nothing";
    pressChord({XK_Escape});
    ASSERT_TRUE(pumpUntil([&] { return left(*list) == 260; }));
    ASSERT_TRUE(pointAt(340));
    pumpFor(50ms);
    EXPECT_EQ(left(*list), 260) << "the drag ended with Escape";
    button(false);
    pumpFor(50ms);
    EXPECT_EQ(listClicks, 0);

    // 5 px off the edge the press reaches the column under it.
    ASSERT_TRUE(pointAt(265));
    pumpFor(50ms);
    clickButton(1);
    ASSERT_TRUE(pumpUntil([&] { return listClicks == 1; }));
    EXPECT_EQ(left(*list), 260);

    // Within the limits: the sidebar is at most 400 wide.
    split.setPosition(0, 900);
    ASSERT_TRUE(pumpUntil([&] { return left(*list) == 400; }));
    EXPECT_EQ(split.position(1), 700);
}

TEST_F(ColumnSplitTest, CollapsesAndSlides) {
    std::vector<std::pair<int, bool>> changes;
    split.collapseChanged = [&](int column, bool collapsed) { changes.emplace_back(column, collapsed); };
    split.setCollapsed(1, true);
    ASSERT_TRUE(pumpUntil([&] { return left(*editor) == 260; })) << left(*editor);
    EXPECT_FALSE(list->get_child_visible());

    bool done = false;
    std::vector<int> edges;
    split.animateCollapsed(0, true, 250ms, [&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] {
        edges.push_back(left(*editor));
        return done;
    }));
    pumpFor(30ms);
    EXPECT_EQ(left(*editor), 0);
    EXPECT_TRUE(split.collapsed(0));
    // The editor's edge moved through frames in between.
    EXPECT_TRUE(std::any_of(edges.begin(), edges.end(), [](int x) { return x > 0 && x < 260; }));
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{1, true}, {0, true}}));

    // Nothing moves: done at once.
    bool again = false;
    split.animateCollapsed(0, true, 250ms, [&] { again = true; });
    EXPECT_TRUE(again);
}

}  // namespace
