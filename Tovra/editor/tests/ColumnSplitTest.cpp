// ColumnSplitTest.cpp - the column container in a real window under Xvfb: dividers grabbed with
// real pointer input, Escape during a drag, collapsing and sliding, and the editor's minimum
// width over window widths, shown columns and drags.
#include <gtkmm.h>
#include <gtkmm/init.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "editor/ColumnLayout.hpp"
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

// One window per case: the split alone in it, so the window's width is the split's.
struct Columns {
    Gtk::Window window;
    ColumnSplit split;
    // Plain boxes: no padding, so their widths are the columns'.
    Gtk::Box* sidebar = Gtk::make_managed<Gtk::Box>();
    Gtk::Box* list = Gtk::make_managed<Gtk::Box>();
    Gtk::Box* editor = Gtk::make_managed<Gtk::Box>();
    std::optional<double> pointer;  // the last pointer position the split saw
    int releases = 0;

    Columns(int width, bool sidebarShown, bool listShown, double sidebarWidth, double listWidth) {
        split.setColumns(*sidebar, *list, *editor);
        split.setCollapsed(0, !sidebarShown);
        split.setCollapsed(1, !listShown);
        split.setPosition(0, sidebarWidth);
        split.setPosition(1, (sidebarShown ? sidebarWidth : 0) + listWidth);
        auto motion = Gtk::EventControllerMotion::create();
        motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        motion->signal_motion().connect([this](double x, double) { pointer = x; });
        split.widget().add_controller(motion);
        // gtkmm has no wrapper for the legacy controller, which sees every event.
        GtkEventController* events = gtk_event_controller_legacy_new();
        gtk_event_controller_set_propagation_phase(events, GTK_PHASE_CAPTURE);
        g_signal_connect(events, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
                             static_cast<Columns*>(self)->releases += gdk_event_get_event_type(event) == GDK_BUTTON_RELEASE;
                             return FALSE;
                         }),
                         this);
        gtk_widget_add_controller(GTK_WIDGET(window.gobj()), events);
        window.set_child(split.widget());
        window.set_default_size(width, 500);
        window.present();
    }
    ~Columns() { window.destroy(); }

    // Moves the pointer to `x` in the split and waits until the split has seen it there.
    bool pointAt(double x) {
        return movePointerTo(split.widget().gobj(), GRAPHENE_POINT_INIT(float(x), 100)) &&
               pumpUntil([&] { return pointer && std::abs(*pointer - x) < 1; });
    }
    // Drags `divider` by `dx` with the real pointer, from 1 px right of its edge.
    bool drag(int divider, double dx) {
        const double width = split.widget().get_width();
        // Two moves inside the split, so that the second is surely seen.
        if (!pointAt(width - 20) || !pointAt(width - 10))
            return false;
        const double from = std::round(split.position(divider)) + 1;
        if (!pointAt(from))
            return false;
        button(true);
        const bool moved = pointAt(from + dx);
        const int before = releases;
        button(false);
        return pumpUntil([&] { return releases > before; }) && moved;
    }
    int shownWidth(Gtk::Widget& w) const { return w.get_child_visible() ? w.get_width() : 0; }
};

// The editor keeps 480 px whatever the window's width, the columns shown and the dividers'
// drags: a window too narrow for its columns grows to their minimums, and a drag stops where
// the editor would get narrower.
TEST(ColumnSplitEditorMinimum, WindowWidthsColumnsAndDrags) {
    static Gtk4 gtk;
    if (!onXServer())
        GTEST_SKIP() << "needs an X server for real input";
    struct Case {
        const char* name;
        int window;
        bool sidebarShown, listShown;
        double sidebarWidth, listWidth;
        int divider;
        double dx;  // 0: no drag
        // After it all: the window's width and the columns' shown widths.
        int windowAfter, sidebar, list, editor;
    };
    const Case cases[] = {
        {"wide: the list stops at the editor's minimum", 1200, true, true, 260, 300, 1, 200, 1200, 260, 460, 480},
        {"wide: the sidebar stops at its own maximum", 1200, true, true, 260, 300, 0, 200, 1200, 400, 300, 500},
        {"the sidebar stops at the editor's minimum", 1100, true, true, 260, 300, 0, 200, 1100, 320, 300, 480},
        {"narrowing stops at the column's minimum", 1200, true, true, 260, 300, 0, -100, 1200, 244, 300, 656},
        {"900 with both: the window grows to all minimums", 900, true, true, 260, 300, 0, 0, 964, 244, 240, 480},
        {"900 with both: the sidebar cannot grow", 900, true, true, 260, 300, 0, 100, 964, 244, 240, 480},
        {"900 with both: the list cannot grow", 900, true, true, 260, 300, 1, 100, 964, 244, 240, 480},
        {"900 with both, narrowing the sidebar", 900, true, true, 260, 300, 0, -100, 964, 244, 240, 480},
        {"wide restored widths in a narrower window", 1100, true, true, 400, 480, 0, 0, 1100, 380, 240, 480},
        {"the list gives way before the sidebar", 1000, true, true, 260, 300, 1, 50, 1000, 260, 260, 480},
        {"the sidebar alone stops at the editor", 800, true, false, 260, 300, 0, 200, 800, 320, 0, 480},
        {"the list alone stops at the editor", 800, false, true, 260, 300, 1, 200, 800, 0, 320, 480},
        {"600 with the sidebar: the window grows", 600, true, false, 260, 300, 0, 50, 724, 244, 0, 480},
        {"no side columns: the editor fills", 600, false, false, 260, 300, 0, 0, 600, 0, 0, 600},
        {"no side columns, 400: grows to the editor's minimum", 400, false, false, 260, 300, 0, 0, 480, 0, 0, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Columns w(c.window, c.sidebarShown, c.listShown, c.sidebarWidth, c.listWidth);
        ASSERT_TRUE(pumpUntil([&] { return w.editor->get_width() > 0; }));
        if (c.dx != 0) {
            ASSERT_TRUE(w.drag(c.divider, c.dx));
        }
        const auto laidOut = [&] {
            return w.window.get_width() == c.windowAfter && w.shownWidth(*w.sidebar) == c.sidebar &&
                   w.shownWidth(*w.list) == c.list && w.editor->get_width() == c.editor;
        };
        EXPECT_TRUE(pumpUntil(laidOut, 5s))
            << "window " << w.window.get_width() << ", sidebar " << w.shownWidth(*w.sidebar) << ", list "
            << w.shownWidth(*w.list) << ", editor " << w.editor->get_width();
        EXPECT_GE(w.editor->get_width(), kEditorMin);
    }
}

// Showing the list by a slide in a window too narrow for it: the window grows as the slide
// starts, and in no frame of it has the editor less than its minimum.
TEST(ColumnSplitEditorMinimum, ASlideInGrowsTheWindowFirst) {
    static Gtk4 gtk;
    if (!onXServer())
        GTEST_SKIP() << "needs an X server";
    Columns w(900, true, false, 260, 300);
    ASSERT_TRUE(pumpUntil([&] { return w.editor->get_width() == 640; }));
    bool done = false;
    std::vector<int> editorWidths;
    const auto sample = w.editor->add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
        editorWidths.push_back(w.editor->get_width());
        return true;
    });
    w.split.animateCollapsed(1, false, 250ms, [&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_TRUE(pumpUntil([&] { return w.editor->get_width() == 480 && w.window.get_width() == 964; }))
        << w.editor->get_width() << " in " << w.window.get_width();
    w.editor->remove_tick_callback(sample);
    EXPECT_GE(editorWidths.size(), 2u);
    for (const int width : editorWidths)
        EXPECT_GE(width, kEditorMin);
}

}  // namespace
