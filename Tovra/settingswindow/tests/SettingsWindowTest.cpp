// SettingsWindowTest.cpp - the settings window and its General pane under a private X server:
// the pane width, showing and switching tabs, and the Privacy and Software Update sections with
// stand-ins for the crash reporter and the updater.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "settingswindow/GeneralSettingsPane.hpp"
#include "settingswindow/SettingsWindow.hpp"
#include "testing/MainLoop.hpp"
#include "testing/ScreenFrames.hpp"
#include "testing/SettingsHarness.hpp"
#include "ui/ScreenHeight.hpp"

using nlohmann::json;

namespace tovra::test {
namespace {

// Drives the real settings window and General pane with GTK widgets, and checks what they show,
// store and pass on to their hooks. Panes of fixed height make the window's size predictable,
// while a fake updater and counting lambdas record each call. Layout, mapping and window manager
// moves happen in the main loop, so tests pump it until a condition holds before they measure.
// Tests of the pane alone need no window unless mapping itself matters.
class SettingsWindowTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test: widgets are made here without a Gtk::Application,
    // which would otherwise initialise GTK and the gtkmm wrappers.
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }
};

// Collects widgets of type W, subclasses included, depth first with a parent before its children.
// The order follows the widget tree, so tests can pick a tab button or a drop-down by its index.
template <typename W>
std::vector<W*> widgetsOf(Gtk::Widget& widget) {
    std::vector<W*> found;
    if (auto* w = dynamic_cast<W*>(&widget)) found.push_back(w);
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        for (auto* w : widgetsOf<W>(*child)) found.push_back(w);
    return found;
}

TEST_F(SettingsWindowTest, PaneWidthCountsEachTitleAtLeast32PlusPadding) {
    struct Case {
        const char* name;
        std::vector<double> widths;
        int width;
    };
    // Eleven titles of 20 count as 32 each: 48 + 11 × (32 + 34) = 774. The title of 50.2 rounds up
    // to 51 and takes 85 in place of 66, giving 793. Two tabs come to 180, so the floor of 680
    // holds.
    const Case cases[] = {
        {"eleven short titles", std::vector<double>(11, 20.0), 774},
        {"one title 50.2 wide", [] {
             std::vector<double> w(11, 32.0);
             w[3] = 50.2;
             return w;
         }(), 774 - 66 + 85},
        {"few tabs: the floor", {10.0, 10.0}, 680},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsWindow::paneWidthFor(c.widths), c.width);
    }
    // The real titles depend on the font and language, but eleven tabs can never come to less than
    // 774.
    EXPECT_GE(SettingsWindow::paneWidth(), 774);
}

// A pane of a fixed height, standing in for another feature's.
class FixedPane final : public SettingsPaneView {
public:
    // Asks for the common pane width, so only the height differs between panes.
    explicit FixedPane(int height) { box_.set_size_request(SettingsWindow::paneWidth(), height); }
    Gtk::Widget& widget() override { return box_; }

private:
    Gtk::Box box_;
};

TEST_F(SettingsWindowTest, ShowOpensOnGeneralSizedToItAndSwitchesTabsWhileOpen) {
    int made = 0;
    SettingsWindow::Config config;
    config.panes[SettingsPane::general] = [&](SettingsWindow&) {
        ++made;
        return std::make_unique<FixedPane>(240);
    };
    // Taller than an ordinary screen, so that the height cap has to act.
    config.panes[SettingsPane::ai] = [&](SettingsWindow&) {
        ++made;
        return std::make_unique<FixedPane>(2000);
    };
    SettingsWindow settings(std::move(config));
    // The window is made by the first show, not by the constructor.
    EXPECT_FALSE(settings.window());

    settings.show();
    auto* window = settings.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(pumpUntil([&] { return window->get_mapped() && window->get_child()->get_height() > 0; }));
    // Both factories run in the first show, although only General is visible; the other nine tabs
    // get empty panes.
    EXPECT_EQ(made, 2);
    EXPECT_EQ(settings.selected(), SettingsPane::general);
    EXPECT_EQ(window->get_title(), "General");
    EXPECT_FALSE(window->get_resizable());
    auto* stack = dynamic_cast<Gtk::Stack*>(window->get_child());
    ASSERT_TRUE(stack);
    // Pages of the stack are named by the tab's number as text, so General is "0" and AI is "10".
    EXPECT_EQ(stack->get_visible_child_name(), "0");
    EXPECT_EQ(stack->get_height(), 240);
    EXPECT_GE(stack->get_width(), SettingsWindow::paneWidth());

    // Open: only the tab changes; the tall pane is capped and scrolls.
    settings.show(SettingsPane::ai);
    EXPECT_EQ(settings.window(), window);
    EXPECT_EQ(window->get_title(), "AI");
    EXPECT_EQ(stack->get_visible_child_name(), "10");
    ASSERT_TRUE(pumpUntil([&] { return stack->get_visible_child()->get_height() > 240; }));
    // The expected height is worked out from the room on this screen, since a fixed number would
    // hold on one screen size only.
    EXPECT_EQ(stack->get_visible_child()->get_height(),
              ScreenHeight::capped(2000, ScreenHeight::roomFor(*stack->get_visible_child())));
    // Switching tabs reuses the panes made at first show.
    EXPECT_EQ(made, 2);

    // Closed and shown again without a pane: the last tab.
    window->close();
    // Closing only hides the window, so the pointer taken above stays valid for the second show.
    ASSERT_TRUE(pumpUntil([&] { return !window->get_visible(); }));
    settings.show();
    ASSERT_TRUE(pumpUntil([&] { return window->get_mapped(); }));
    EXPECT_EQ(settings.selected(), SettingsPane::ai);
    EXPECT_EQ(window->get_title(), "AI");

    // The tab buttons select too.
    auto buttons = widgetsOf<Gtk::ToggleButton>(*window->get_titlebar());
    ASSERT_EQ(buttons.size(), 11u);
    // Index 7 is Files. The buttons form one group, so turning this one on turns the AI button,
    // index 10, off.
    buttons[7]->set_active(true);
    EXPECT_EQ(settings.selected(), SettingsPane::files);
    EXPECT_EQ(window->get_title(), "Files");
    EXPECT_FALSE(buttons[10]->get_active());
    window->close();
}

// Under a window manager, on a screen lower than the panes want, beside the window the user
// works in: the window manager would put the settings window where that window is not.
TEST_F(SettingsWindowTest, ShownItIsCentredOnTheScreenAndATallerTabGrowsItOnlyToTheBottomEdge) {
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "needs an X server";
    Gtk::Window note;
    note.set_default_size(500, 300);
    note.present();
    // The other window must be placed and active first, or the settings window would not open
    // beside it.
    ASSERT_TRUE(pumpUntil([&] { return managedFrame(note.gobj()) && note.is_active(); }));

    SettingsWindow::Config config;
    config.panes[SettingsPane::general] = [](SettingsWindow&) { return std::make_unique<FixedPane>(240); };
    config.panes[SettingsPane::ai] = [](SettingsWindow&) { return std::make_unique<FixedPane>(2000); };
    SettingsWindow settings(std::move(config));
    settings.show();
    auto* window = settings.window()->gobj();
    const ScreenArea screen = screenArea();
    std::optional<ScreenArea> frame;
    // The lambda keeps the last frame it saw for the checks below and for the failure message,
    // where -1 means there was no frame.
    ASSERT_TRUE(pumpUntil([&] { return (frame = managedFrame(window)) && centredIn(*frame, screen); }))
        << "at " << (frame ? frame->x : -1) << ", " << (frame ? frame->y : -1);
    EXPECT_TRUE(within(*frame, screen));
    ASSERT_TRUE(pumpUntil([&] { return settings.window()->get_child()->get_height() > 0; })) << "drawn";

    // Moved down by the user, then on the tall tab: as high as the room below its top.
    const int top = screen.height / 2;
    moveFromOutside(window, frame->x, top);
    ASSERT_TRUE(pumpUntil([&] { return (frame = managedFrame(window)) && frame->y == top; }));
    // Taken after the move, so that the wait below can only end through growth in height.
    const int shortHeight = frame->height;
    settings.show(SettingsPane::ai);
    ASSERT_TRUE(pumpUntil([&] { return (frame = managedFrame(window)) && frame->height > shortHeight; }));
    EXPECT_EQ(frame->y, top) << "not moved";
    // With a screen 1000 high the top is at 500, and the frame may grow to 500 and no further.
    EXPECT_EQ(frame->y + frame->height, screen.height) << "down to the bottom edge";

    // Closed and shown again: centred again, with the room of the whole screen.
    settings.window()->close();
    ASSERT_TRUE(pumpUntil([&] { return !managedFrame(window); }));
    settings.show();
    ASSERT_TRUE(pumpUntil([&] { return (frame = managedFrame(window)) && centredIn(*frame, screen); }))
        << "at " << (frame ? frame->x : -1) << ", " << (frame ? frame->y : -1) << " size " << (frame ? frame->width : -1)
        << "×" << (frame ? frame->height : -1) << " on " << screen.width << "×" << screen.height;
    EXPECT_TRUE(within(*frame, screen));
    // More than fitted below the old top, which shows that the cap was worked out anew for the
    // centred position.
    EXPECT_GT(frame->height, screen.height - top);
    settings.window()->close();
}

// Keeps the two settings in plain fields that a test can read or change behind the pane's back.
// Writes counts calls of either setter, which reveals a pane that writes while it is only loading.
class FakeUpdater final : public Updater {
public:
    bool automaticallyChecks() const override { return checks; }
    void setAutomaticallyChecks(bool on) override {
        checks = on;
        // The updater turns downloads off with checks, as a real one may.
        if (!on) downloads = false;
        ++writes;
    }
    bool automaticallyDownloads() const override { return downloads; }
    void setAutomaticallyDownloads(bool on) override {
        downloads = on;
        ++writes;
    }
    void checkNow() override { ++checked; }

    bool checks = true;
    bool downloads = true;
    int writes = 0;
    int checked = 0;
};

TEST_F(SettingsWindowTest, PrivacyShowsOnlyWithAnAddressAndConsentStartsTheReporterOnce) {
    // A missing address and an empty one must both hide the section. The other hooks stay unset,
    // so the pane also has to cope with empty functions and a null updater.
    for (const std::optional<std::string> address : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SettingsHarness harness;
        GeneralSettingsPane pane(harness.defaults, 700, {.crashAddress = [&] { return address; }});
        EXPECT_FALSE(pane.privacySection());
        EXPECT_FALSE(pane.updateSection());
        for (auto* label : widgetsOf<Gtk::Label>(pane.widget())) {
            EXPECT_NE(label->get_text(), "Send crash reports");
            EXPECT_NE(label->get_text(), "Check Now");
        }
    }

    SettingsHarness harness;
    int started = 0;
    // Starting sets this flag, and the crashRunning hook reports it back to the pane.
    bool running = false;
    GeneralSettingsPane pane(harness.defaults, 700,
                             {.crashAddress = [] { return std::optional<std::string>("https://reports.example"); },
                              .crashConsented = [&] { return harness.defaults.boolean("sendCrashReports"); },
                              .crashRunning = [&] { return running; },
                              .startCrashReports = [&] {
                                  ++started;
                                  running = true;
                              }});
    ASSERT_TRUE(pane.privacySection());
    EXPECT_EQ(started, 0);  // shown, not changed
    pane.crashSwitch()->set_active(true);
    EXPECT_EQ(harness.defaults.storedValue("sendCrashReports"), json(true));
    EXPECT_EQ(started, 1);
    pane.crashSwitch()->set_active(false);
    pane.crashSwitch()->set_active(true);
    // The second yes finds the reporter already running, so it is not started again.
    EXPECT_EQ(started, 1);
}

TEST_F(SettingsWindowTest, UpdateSettingsLiveInTheUpdater) {
    SettingsHarness harness;
    FakeUpdater updater;
    GeneralSettingsPane pane(harness.defaults, 700, {.updater = &updater});
    ASSERT_TRUE(pane.updateSection());
    EXPECT_TRUE(pane.checkSwitch()->get_active());
    EXPECT_TRUE(pane.installSwitch()->get_active());
    EXPECT_TRUE(pane.installSwitch()->get_sensitive());
    // Loading the switches from the updater must not write the same values back.
    EXPECT_EQ(updater.writes, 0);

    // Checks off: downloads greyed, showing what the updater now says.
    pane.checkSwitch()->set_active(false);
    EXPECT_FALSE(updater.checks);
    EXPECT_FALSE(pane.installSwitch()->get_sensitive());
    EXPECT_FALSE(pane.installSwitch()->get_active());
    // One write, for checks. The download switch went off because the pane read the updater again,
    // and that must not count as a user's change.
    EXPECT_EQ(updater.writes, 1);

    pane.checkSwitch()->set_active(true);
    // Turned on by hand, because the fake dropped downloads along with checks and does not restore
    // them.
    pane.installSwitch()->set_active(true);
    EXPECT_TRUE(updater.downloads);
    EXPECT_TRUE(pane.installSwitch()->get_sensitive());

    // Shown again: read afresh from the updater.
    updater.checks = false;
    Gtk::Window window;
    window.set_child(pane.widget());
    window.present();
    ASSERT_TRUE(pumpUntil([&] { return pane.updateSection()->get_mapped(); }));
    EXPECT_FALSE(pane.checkSwitch()->get_active());
    EXPECT_FALSE(pane.installSwitch()->get_sensitive());

    pane.checkNowButton()->activate();
    // A GTK 4 button emits its click a moment after activate, so the loop has to run before the
    // count is checked.
    pumpUntil([&] { return updater.checked > 0; });
    EXPECT_EQ(updater.checked, 1);
    // Takes the pane's widget out first, because the window is declared later and so is destroyed
    // before the pane.
    window.unset_child();
    window.close();
}

TEST_F(SettingsWindowTest, GeneralShowsItsChoicesAndLeavesAnUnknownValue) {
    SettingsHarness harness;
    harness.defaults.set("onLaunch", "restore");
    // No choice of the picker has this value.
    harness.defaults.set("defaultMode", "split");
    GeneralSettingsPane pane(harness.defaults, 700, {});
    auto drops = widgetsOf<Gtk::DropDown>(pane.widget());
    ASSERT_EQ(drops.size(), 3u);
    // The unknown value leaves the picker without a selection instead of falling back to some
    // choice.
    EXPECT_EQ(drops[0]->get_selected(), GTK_INVALID_LIST_POSITION);
    EXPECT_EQ(drops[1]->get_selected(), 0u);  // "Reopen previous windows"
    EXPECT_EQ(drops[2]->get_selected(), 0u);  // nothing stored or registered: "lf"
    // Showing the picker must not overwrite a value it cannot display.
    EXPECT_EQ(harness.defaults.storedValue("defaultMode"), json("split"));
    harness.defaults.remove("onLaunch");
    // The open picker follows the removal of the key by itself and returns to its fallback.
    EXPECT_EQ(drops[1]->get_selected(), 2u);  // "As in System Settings"
}

}  // namespace
}  // namespace tovra::test
