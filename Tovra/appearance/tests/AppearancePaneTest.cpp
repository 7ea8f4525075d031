// AppearancePaneTest.cpp - the Appearance pane in a real window: the appearance applied at once,
// the theme for dark mode, the problem rows following the user themes, and New Theme revealed
// by a stand-in file manager on the test's session bus.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "appearance/AppearanceSettingsPane.hpp"
#include "themes/AppearanceService.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/ThemeTarget.hpp"
#include "themes/UserThemes.hpp"
#include "themes/tests/ThemeObjects.hpp"
#include "testing/FakeFileManager.hpp"
#include "testing/MainLoop.hpp"
#include "testing/SettingsHarness.hpp"
#include "ui/Segments.hpp"

namespace tovra::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Puts the Appearance pane in a presented window with a small library of two themes, then drives
// its controls and reads back the settings, or changes theme files and reads back the pane. User
// themes arrive in two steps that the tests call themselves: `read()` takes the files from the
// folder and `sendAll()` passes them on to the target. The services are declared before the pane
// and the window, so they outlive both.
class AppearancePaneTest : public ::testing::Test {
protected:
    // No `Gtk::Application` is created here, so GTK and gtkmm's wrapper tables have to be
    // initialized by hand before the first widget is made.
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override { makePane(harness.data.path() / "Themes"); }

    // Can be called again within a test to move to another folder. The window goes before the pane
    // whose widget it shows, and the pane before the `UserThemes` it was given by reference.
    void makePane(const fs::path& folder) {
        window.reset();
        pane.reset();
        user = std::make_unique<UserThemes>(
            folder, UserThemes::Services{.mainQueue = harness.queue,
                                         .scheduler = harness.scheduler,
                                         .library = library,
                                         .targets = [this] { return std::vector<std::shared_ptr<ThemeTarget>>{target}; },
                                         .context = harness.mainContext()});
        pane = std::make_unique<AppearanceSettingsPane>(
            AppearanceSettingsPane::Services{ThemeViews{harness.defaults, library, user->changed(), appearance}, *user,
                                             harness.scheduler, [this] { return window.get(); }},
            680);
        window = std::make_unique<Gtk::Window>();
        window->set_child(pane->widget());
        window->present();
        // A width above 0 shows that the window has been laid out, so the tests start with a pane
        // that is really on screen.
        EXPECT_TRUE(pumpUntil([&] { return pane->widget().get_width() > 0; }));
    }

    // Takes the window and pane down in the same order as `makePane()`, while all the services are
    // still there.
    void TearDown() override {
        window.reset();
        pane.reset();
    }

    std::string darkLabel(guint position) const {
        return std::dynamic_pointer_cast<Gtk::StringList>(pane->darkTheme().get_model())->get_string(position);
    }

    // Comes first because the library and the appearance service are constructed from its
    // settings.
    SettingsHarness harness;
    ThemeLibrary library{harness.defaults,
                         {themeObject("system", {{"label", "System"}}), themeObject("github", {{"label", "GitHub"}})}};
    AppearanceService appearance{harness.defaults};
    std::shared_ptr<TakingTarget> target = std::make_shared<TakingTarget>();
    std::unique_ptr<UserThemes> user;
    std::unique_ptr<AppearanceSettingsPane> pane;
    std::unique_ptr<Gtk::Window> window;
};

TEST_F(AppearancePaneTest, TheAppearanceRowAppliesAtOnce) {
    auto& row = pane->appearanceRow();
    ASSERT_EQ(row.buttons().size(), 3u);
    EXPECT_EQ(row.selected(), std::optional<std::size_t>(0)) << "System by default";
    struct Case {
        std::size_t segment;
        const char* stored;
        bool dark;
    };
    // The segments are 0 system, 1 light and 2 dark. Going dark, light, dark makes each step flip
    // `dark()`, so a step that did nothing would fail.
    for (const auto& c : {Case{2, "dark", true}, Case{1, "light", false}, Case{2, "dark", true}}) {
        row.buttons()[c.segment]->set_active(true);
        EXPECT_EQ(harness.defaults.string("appAppearance"), c.stored);
        EXPECT_EQ(appearance.dark(), c.dark) << c.stored;
    }
    row.buttons()[0]->set_active(true);
    EXPECT_EQ(harness.defaults.string("appAppearance"), "system");
}

TEST_F(AppearancePaneTest, TheDarkModeListOffersSameThemeThenTheThemesAndKeepsAnUnknownId) {
    auto& dark = pane->darkTheme();
    // Four entries: Same Theme, the separator and the library's two themes.
    ASSERT_EQ(dark.get_model()->get_n_items(), 4u);
    EXPECT_EQ(darkLabel(0), "Same Theme");
    EXPECT_EQ(darkLabel(3), "GitHub");
    EXPECT_EQ(dark.get_selected(), 0u) << "the empty default";

    harness.defaults.set("themeDark", "gone");
    EXPECT_EQ(dark.get_selected(), GTK_INVALID_LIST_POSITION);
    // Runs the main loop for a moment, so a delayed write caused by the cleared selection would
    // show up in the next check.
    pumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(harness.defaults.string("themeDark"), "gone") << "an unknown id stays";

    dark.set_selected(3);
    EXPECT_EQ(harness.defaults.string("themeDark"), "github");
    dark.set_selected(AppearanceSettingsPane::kSeparator);
    EXPECT_EQ(harness.defaults.string("themeDark"), "github") << "the separator stores nothing";
    dark.set_selected(0);
    EXPECT_EQ(harness.defaults.string("themeDark"), "");

    // A user theme joins the list with the user themes' signal.
    fs::create_directories(user->folder());
    std::ofstream(user->folder() / "mine.json") << themeObject("mine", {{"label", "Mine"}, {"extends", "github"}}).dump();
    // The id is stored before the list knows the theme, so nothing is selected. Once the theme has
    // joined, the same stored id must select its entry, number 4, with no further write.
    harness.defaults.set("themeDark", "mine");
    EXPECT_EQ(dark.get_selected(), GTK_INVALID_LIST_POSITION);
    user->read();
    user->sendAll();
    ASSERT_EQ(dark.get_model()->get_n_items(), 5u);
    EXPECT_EQ(darkLabel(4), "Mine");
    EXPECT_EQ(dark.get_selected(), 4u);
}

TEST_F(AppearancePaneTest, ABrokenThemeFileShowsAProblemRowUntilItIsFixed) {
    EXPECT_TRUE(pane->problems().empty());
    fs::create_directories(user->folder());
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // `read()` looks for it.
    std::ofstream(user->folder() / "broken.json") << "{";
    user->read();
    EXPECT_EQ(pane->problems(), std::vector<std::string>{"broken.json: not valid JSON"})
        << "the read itself reports it, with no page to answer";
    // Sending must neither drop the problem nor list it a second time.
    user->sendAll();
    EXPECT_EQ(pane->problems(), std::vector<std::string>{"broken.json: not valid JSON"});

    // Opening the stream truncates the file, so the valid theme replaces the broken text under the
    // same name.
    std::ofstream(user->folder() / "broken.json") << themeObject("fixed").dump();
    user->read();
    EXPECT_TRUE(pane->problems().empty());
    user->sendAll();
    EXPECT_TRUE(pane->problems().empty());
}

TEST_F(AppearancePaneTest, NewThemeRevealsTheNewFileAndNothingWhenItCannotBeWritten) {
    // Returns a reference that the test owns and gives back at the end.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr) << "no session bus";
    FakeFileManager manager(bus);

    // A file stands where the Themes folder's parent should be, so no theme can be written.
    const fs::path blocker = harness.files.path() / "blocked";
    std::ofstream(blocker) << "";
    // Creating the folder fails while a regular file has the parent's name, so the first click
    // writes nothing. With that file removed, the second click can create the folder and the
    // theme.
    makePane(blocker / "Themes");
    g_signal_emit_by_name(pane->newThemeButton().gobj(), "clicked");
    fs::remove(blocker);
    g_signal_emit_by_name(pane->newThemeButton().gobj(), "clicked");
    const fs::path made = blocker / "Themes" / "my-system.json";
    ASSERT_TRUE(fs::exists(made));
    // The request arrives over the session bus, so the main loop has to run for it. The extra 100
    // ms afterwards leave time for an unwanted second request, such as one from the failed click,
    // to appear in `shown`.
    ASSERT_TRUE(pumpUntil([&] { return !manager.shown.empty(); }));
    pumpFor(std::chrono::milliseconds(100));
    // The file manager is given URIs, not paths; the string is allocated by GLib and freed below.
    gchar* uri = g_filename_to_uri(made.c_str(), nullptr, nullptr);
    EXPECT_EQ(manager.shown, std::vector<std::string>{uri}) << "only the file that was written";
    g_free(uri);
    EXPECT_EQ(pane->newThemeButton().get_tooltip_text(), "Shows the new theme in the File Manager.");
    g_object_unref(bus);
}

}  // namespace
}  // namespace tovra::test
