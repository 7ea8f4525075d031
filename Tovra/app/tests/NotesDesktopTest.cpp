// NotesDesktopTest.cpp - quick notes from outside the windows, under a private X server and a
// private session bus: the hot key pressed with xdotool, a chord another client holds, and the
// panel item following its setting, seen by a stand-in watcher.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/NotesDesktop.hpp"
#include "folders/Alerts.hpp"
#include "folders/FileOps.hpp"
#include "folders/WikiRename.hpp"
#include "notes/QuickNote.hpp"
#include "platform/Clock.hpp"
#include "platform/GlobalHotKey.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "statusitem/StatusItem.hpp"
#include "testing/FakeStatusWatcher.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"

// Last: Xlib's macros would spoil the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Waits for xdotool to exit; several chords may be given, separated by spaces. True means the keys
// were sent, not that the hot key has been handled, so callers run the main loop afterwards.
bool press(const char* keys) { return std::system((std::string(TOVRA_XDOTOOL) + " key " + keys).c_str()) == 0; }

// Counts the .md files directly in the folder, not in subfolders; each comparison adds 0 or 1. A
// folder that does not exist throws.
std::size_t notesIn(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".md";
    return count;
}

// Quick notes as the application wires them, on the real clock: a double press is real time.
class Desktop : public Alerts {
public:
    // The two halves call each other: the desktop's hooks make notes through quickNote, and
    // quickNote's hooks switch the shortcut and the panel item through desktop. The hooks capture
    // this and look the pointers up only when called, so desktop can be built while quickNote is
    // still null. Nothing is registered until a test calls quickNote->start().
    Desktop()
        : defaults(config.path() / "settings.json", scheduler, Defaults::Options{0ms, false}),
          fileOps(links, queue, {}) {
        defaults.registerDefaults({{"quickNoteShortcut", true}, {"quickNoteMenuBar", false}, {"quickNoteFolder", ""}});
        defaults.set("quickNoteFolder", notes.path().string());
        desktop = std::make_unique<NotesDesktop>(nullptr, NotesDesktop::Hooks{
                                                              .newQuickNote = [this] { quickNote->make(nullptr); },
                                                              .showFolder = {},
                                                              .showSettings = {},
                                                              .hotKey =
                                                                  [this](bool active) {
                                                                      // Recorded before the note is made, so a press
                                                                      // counts even when it yields no new note.
                                                                      presses.push_back(active);
                                                                      quickNote->make(nullptr);
                                                                  },
                                                          });
        QuickNoteHooks hooks;
        hooks.setShortcut = [this](bool on) { desktop->setShortcut(on); };
        hooks.setMenuBarItem = [this](bool on) { desktop->setMenuBarItem(on); };
        quickNote = std::make_unique<QuickNote>(QuickNoteServices{defaults, clock, scheduler, fileOps, *this},
                                                std::move(hooks));
    }

    // No test here expects an alert, so any alert is a failure, and its answer is never given.
    void show(Alert alert, std::function<void(std::size_t)>) override { ADD_FAILURE() << alert.message; }

    // Members are built in this order and destroyed in reverse. The settings file's folder and the
    // scheduler must exist before defaults, and links and queue before fileOps.
    TempDir config, notes;
    SystemClock clock;
    GLibScheduler scheduler;
    MainQueue queue;
    Defaults defaults;
    IdleWikiRename links;
    FileOps fileOps;
    std::unique_ptr<NotesDesktop> desktop;
    // Declared after desktop and so destroyed first, while the desktop its hooks call still
    // exists.
    std::unique_ptr<QuickNote> quickNote;
    /// Per hot-key press: whether one of our windows was in front.
    std::vector<bool> presses;
};

class NotesDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        // Static, so the application outlives every test of the suite. NON_UNIQUE keeps it from
        // handing over to another running instance with the same id.
        static auto application =
            Gtk::Application::create("org.tovra.NotesDesktopTest", Gio::Application::Flags::NON_UNIQUE);
    }
};

TEST_F(NotesDesktopTest, AQuickDoublePressMakesOneNote) {
    Desktop app;
    app.quickNote->start();
    ASSERT_TRUE(app.desktop->hotKey().registered());

    // Both chords go in one xdotool run, which keeps the gap between them short.
    ASSERT_TRUE(press("ctrl+alt+n ctrl+alt+n"));
    ASSERT_TRUE(pumpUntil([&] { return notesIn(app.notes.path()) == 1; }));
    // The wait above ends at the first note; this gives a wrong second one time to appear.
    pumpFor(300ms);
    EXPECT_EQ(notesIn(app.notes.path()), 1u);

    // With the 300 ms above, at least 900 ms have passed since the first note was seen, so the
    // next press counts as a new one.
    pumpFor(600ms);
    ASSERT_TRUE(press("ctrl+alt+n"));
    ASSERT_TRUE(pumpUntil([&] { return notesIn(app.notes.path()) == 2; })) << "a later press makes the next one";

    app.defaults.set("quickNoteShortcut", false);
    // Without this pause a missing note could be put down to the double press and not to the
    // setting.
    pumpFor(600ms);
    ASSERT_TRUE(press("ctrl+alt+n"));
    pumpFor(300ms);
    EXPECT_EQ(notesIn(app.notes.path()), 2u) << "the setting turned off gave up the chord";
}

TEST_F(NotesDesktopTest, TheHotKeyTellsWhetherOneOfOurWindowsIsInFront) {
    Desktop app;
    app.quickNote->start();
    ASSERT_TRUE(app.desktop->hotKey().registered());

    ASSERT_TRUE(press("ctrl+alt+n"));
    ASSERT_TRUE(pumpUntil([&] { return app.presses.size() == 1; }));
    EXPECT_FALSE(app.presses[0]) << "no window of ours has the keyboard";

    auto window = std::make_unique<Gtk::Window>();
    window->present();
    // present() only asks for the front; the press must wait until the window really is active.
    ASSERT_TRUE(pumpUntil([&] { return window->is_active(); }));
    ASSERT_TRUE(press("ctrl+alt+n"));
    ASSERT_TRUE(pumpUntil([&] { return app.presses.size() == 2; }));
    EXPECT_TRUE(app.presses[1]) << "pressed over our own window";

    window.reset();
    // Makes sure the third press meets no window at all, not merely an inactive one.
    ASSERT_TRUE(Gtk::Window::list_toplevels().empty());
    ASSERT_TRUE(press("ctrl+alt+n"));
    ASSERT_TRUE(pumpUntil([&] { return app.presses.size() == 3; }));
    EXPECT_FALSE(app.presses[2]) << "our window went away";
}

TEST_F(NotesDesktopTest, TheItemFollowsItsSettingAndShowsOnlyAChordThatIsOurs) {
    FakeWatcher watcher;
    watcher.own();
    // Another client holds Ctrl+Alt+N.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const KeyCode n = XKeysymToKeycode(other, XK_n);
    XGrabKey(other, n, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    // Waits until the server has handled the grab. Otherwise the app could ask for the chord first
    // and get it.
    XSync(other, False);

    Desktop app;
    app.defaults.set("quickNoteMenuBar", true);
    app.quickNote->start();
    EXPECT_EQ(app.desktop->hotKey().registration(), GlobalHotKey::Registration::refused);
    ASSERT_NE(app.desktop->statusItem(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return app.desktop->statusItem()->registered(); }));
    // Kept as a copy of its own because the item is gone by the time the last check needs the
    // name.
    const auto service = app.desktop->statusItem()->busName();
    EXPECT_EQ(watcher.registered, std::vector<std::string>{service});
    EXPECT_EQ(watcher.menu(service),
              (std::vector<std::string>{"New Quick Note", "Show Quick Notes Folder", "---", "Settings…"}))
        << "no shortcut shown for a chord we do not hold";

    // The other client lets go; the next change of the settings asks again.
    XUngrabKey(other, n, ControlMask | Mod1Mask, DefaultRootWindow(other));
    XCloseDisplay(other);
    // The setting is already true, so it goes off and on again to make a real change.
    app.defaults.set("quickNoteShortcut", false);
    app.defaults.set("quickNoteShortcut", true);
    // Checked without running the main loop: the chord is taken while the setting is being
    // written.
    EXPECT_TRUE(app.desktop->hotKey().registered());
    EXPECT_EQ(watcher.menu(service).front(), "New Quick Note [['Control', 'Alt', 'n']]");

    // Clicking the item's first entry makes a note.
    watcher.click(service, 1);
    ASSERT_TRUE(pumpUntil([&] { return notesIn(app.notes.path()) == 1; }));

    app.defaults.set("quickNoteMenuBar", false);
    // The item is dropped at once, but its name leaves the bus a little later, hence the wait that
    // follows.
    EXPECT_EQ(app.desktop->statusItem(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !watcher.nameHasOwner(service); })) << "the item left the panel";
}

}  // namespace
