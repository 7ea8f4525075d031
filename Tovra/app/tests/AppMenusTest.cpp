// AppMenusTest.cpp - the application's actions over real windows: their check marks and enabled
// states follow the settings and the open documents, Reopen Closed offers only files that are not
// open, and menus that are gone hear no more of the settings.
#include <gtkmm.h>

#include "app/AppMenus.hpp"
#include "app/tests/SidebarWindowsTest.hpp"
#include "settings/Keys.hpp"
#include "testing/MainLoop.hpp"

namespace tovra::test {
namespace {

// The menus' commands that leave the menus; none of these tests chooses one.
class QuietHost final : public AppMenusHost {
public:
    // A failing override records the call but lets the test run on, so a command that reaches the
    // host by mistake is reported by name next to the test's other failures.
    void requestQuit() override { ADD_FAILURE() << "quit"; }
    void showSettings(std::optional<SettingsPane>) override { ADD_FAILURE() << "settings"; }
    void openShowingErrors(const std::filesystem::path& path) override { ADD_FAILURE() << "open " << path; }
    void importDocuments() override { ADD_FAILURE() << "import"; }
    void openTodaysNote(EditorController*) override { ADD_FAILURE() << "today's note"; }
    void newQuickNote(EditorController*) override { ADD_FAILURE() << "quick note"; }
    void refreshCompareMenu(MenuBar&) override {}
};

// Builds real menus over the services of the sidebar window fixture. The tests drive them by
// action name, as a menu item would, and read back enabled and checked states.
class AppMenusTest : public SidebarWindowsTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        startSidebarWindows(*services, scheduler);
        // NON_UNIQUE keeps the application from handing over to another running instance with the
        // same id, so parallel test runs stay apart.
        application = Gtk::Application::create("org.tovra.AppMenusTest", Gio::Application::Flags::NON_UNIQUE);
        // The menu bar goes only on a registered application.
        ASSERT_TRUE(application->register_application());
        menus = std::make_unique<AppMenus>(host, AppMenus::Services{
            .application = application,
            .defaults = *defaults,
            .scheduler = scheduler,
            .mainQueue = queue,
            .documents = *controller,
            .windows = *windows,
            .recent = *recent,
            .sidebars = *sidebars,
            .versions = nullptr,
        });
    }

    void TearDown() override {
        // The menus go before the base fixture takes down what they were given. When a test has
        // already reset them, this does nothing.
        menus.reset();
        SidebarWindowsTest::TearDown();
    }

    Glib::RefPtr<Gio::SimpleAction> action(const std::string& name) {
        // The cast gives null for an unknown name and also for an action of another class.
        auto found = std::dynamic_pointer_cast<Gio::SimpleAction>(application->lookup_action(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool enabled(const std::string& name) { return action(name)->get_enabled(); }
    bool checked(const std::string& name) {
        // A check mark is the action's boolean state; a state of another type makes the cast
        // throw.
        return Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(action(name)->get_state_variant()).get();
    }

    // Members are destroyed in reverse order, so the menus would still go before the application
    // and the host.
    QuietHost host;
    Glib::RefPtr<Gtk::Application> application;
    std::unique_ptr<AppMenus> menus;
};

TEST_F(AppMenusTest, CheckMarksAndZoomFollowTheSettings) {
    EXPECT_FALSE(checked("togglePref-focusMode"));
    // The main loop is not run before the check, so the action must have changed by the time set
    // returns.
    defaults->set(keys::focusMode, true);
    EXPECT_TRUE(checked("togglePref-focusMode")) << "a change made elsewhere moves the check mark";

    const bool quotes = defaults->get(keys::smartQuotes);
    application->activate_action("togglePref-smartQuotes");
    EXPECT_EQ(defaults->get(keys::smartQuotes), !quotes);
    EXPECT_EQ(checked("togglePref-smartQuotes"), !quotes);

    struct Case {
        double zoom;
        bool actual, in, out;
    };
    // At 1.0 both directions stay open; at the last step zoomIn is off and at the first zoomOut
    // is, which relies on the steps rising from front to back.
    const Case cases[] = {
        {1.0, false, true, true},
        {AppCommands::kZoomSteps.back(), true, false, true},
        {AppCommands::kZoomSteps.front(), true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        defaults->set(keys::pageZoom, c.zoom);
        EXPECT_EQ(enabled("zoomActual"), c.actual);
        EXPECT_EQ(enabled("zoomIn"), c.in);
        EXPECT_EQ(enabled("zoomOut"), c.out);
    }
    // The loop ends at the smallest step, where zoomActual is enabled; a disabled action would
    // ignore the activation.
    application->activate_action("zoomActual");
    EXPECT_EQ(defaults->get(keys::pageZoom), 1.0);
    EXPECT_FALSE(enabled("zoomActual"));
}

TEST_F(AppMenusTest, ReopenClosedOffersOnlyAFileThatIsNotOpen) {
    const auto open = files.write("open.md", "# Open\n");
    const auto closed = files.write("closed.md", "# Closed\n");
    ASSERT_NE(onScreen(openFile(open)), nullptr);
    EXPECT_FALSE(enabled("reopenClosed"));

    menus->noteClosed(open);
    EXPECT_FALSE(enabled("reopenClosed")) << "the file is open again";
    menus->noteClosed(closed);
    EXPECT_TRUE(enabled("reopenClosed"));

    application->activate_action("reopenClosed");
    // Checked before the main loop is pumped, while the document itself may arrive later, hence
    // the wait below.
    EXPECT_FALSE(enabled("reopenClosed")) << "nothing else is left to reopen";
    EXPECT_TRUE(pumpUntil([&] { return controller->documentForPath(closed) != nullptr; }));
}

// The settings outlive the menus: a change after them would reach freed menus, which the
// sanitizer build reports.
TEST_F(AppMenusTest, MenusThatAreGoneHearNoMoreOfTheSettings) {
    menus.reset();
    // There is nothing to expect here: the test passes when both writes return without touching
    // the destroyed menus. One setting drives a check mark, the other enabled states.
    defaults->set(keys::focusMode, true);
    defaults->set(keys::pageZoom, 2.0);
}

}  // namespace
}  // namespace tovra::test
