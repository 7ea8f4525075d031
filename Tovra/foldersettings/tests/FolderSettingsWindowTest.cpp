// FolderSettingsWindowTest.cpp - the folder settings window under a private X server: one kept
// window retitled for each folder, the buttons following the edits, the daily rows, and the red
// error text for a conflict and for a folder that went away.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>

#include "TovraCore/Records.hpp"
#include "folders/ProjectConfiguration.hpp"
#include "folders/WorkspaceFolderSettings.hpp"
#include "foldersettings/FolderSettingsForm.hpp"
#include "foldersettings/FolderSettingsWindow.hpp"
#include "testing/MainLoop.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

using namespace tovra;
using namespace tovra::test;

namespace {

// Relative to the project folder, so each use joins it to one, as in project / kFile.
constexpr const char* kFile = ".tovra/workspace.json";

// gtest builds a new fixture object for each test, so every test starts with its own settings
// object that has no window or form yet. Only the application made in SetUpTestSuite is shared
// between them.
class FolderSettingsWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        // Making an application is what sets gtkmm up.
        static auto application =
            Gtk::Application::create("org.tovra.FolderSettingsTest", Gio::Application::Flags::NON_UNIQUE);
    }

    // The form on show, once it has read its folder.
    const FolderSettingsForm::Widgets& shown() {
        // window() is tested first because window and form are both null before the first show.
        // Being mapped is not enough: the widgets hold the folder's values only once the model has
        // a configuration. The returned widgets belong to the current form, so a reference kept
        // from before another show must not be used after it.
        EXPECT_TRUE(pumpUntil([&] {
            return settings.window() && settings.window()->get_mapped() && settings.form()->model().configuration();
        }));
        return settings.form()->widgets();
    }

    // A click as the button gets one: nothing while it is disabled.
    static void click(Gtk::Button* button) {
        // Emitting the signal directly would reach the handlers even on a disabled button, hence
        // the check.
        if (button->is_sensitive()) g_signal_emit_by_name(button->gobj(), "clicked");
    }

    // The pair is Revert first, then Save, so (true, false) would mean that only Revert can be
    // clicked.
    static std::pair<bool, bool> buttons(const FolderSettingsForm::Widgets& w) {
        return {w.revert->get_sensitive(), w.save->get_sensitive()};
    }

    // A hidden label reads as empty even if it still holds text, so comparing with "" checks that
    // no error is on show.
    static std::string errorShown(const FolderSettingsForm::Widgets& w) {
        return w.error->get_visible() ? std::string(w.error->get_text()) : std::string();
    }

    // With a null application, show() skips add_window and the window stands on its own.
    FolderSettingsWindow settings{nullptr};
};

// Follows one form from a folder without a settings file, through a save by the default action, to
// edits that are typed back or reverted.
TEST_F(FolderSettingsWindowTest, SaveCreatesTheSettingsFileAndTheButtonsFollowTheEdits) {
    TempDir project;
    settings.show(project.path());
    const auto& w = shown();
    EXPECT_FALSE(settings.window()->get_resizable());
    EXPECT_EQ(std::string(settings.window()->get_title()),
              "Folder Settings: " + project.path().filename().string());
    EXPECT_EQ(buttons(w), std::make_pair(true, true)) << "a missing file counts as changed";
    EXPECT_EQ(std::string(w.templates->get_text()), "Templates") << "the core's defaults";
    EXPECT_FALSE(w.dailyRows->get_reveal_child());

    w.inbox->set_text("Inbox");
    // Return in a field is Save.
    EXPECT_EQ(settings.window()->get_default_widget(), w.save);
    // Goes from the field to the window's default widget, so it also proves that setDefaultIn took
    // effect after the form was put in the window.
    w.inbox->activate_action("default.activate");
    // ASSERT rather than EXPECT, since the checks below read this file.
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(project / kFile); }));
    // The file can exist before the form has caught up with its own save, so the loop runs a
    // little longer before the buttons are checked.
    pumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(ProjectConfiguration::configuration(project.path()).settings.inbox, "Inbox");
    EXPECT_EQ(buttons(w), std::make_pair(false, false));
    EXPECT_EQ(errorShown(w), "");

    w.templates->set_text("T");
    EXPECT_EQ(buttons(w), std::make_pair(true, true));
    w.templates->set_text("Templates");
    // The buttons compare the values with those last read or saved, not whether a field was
    // touched: "Templates" to "T" and back counts as unchanged.
    EXPECT_EQ(buttons(w), std::make_pair(false, false)) << "back to what was read";
    w.templates->set_text(" T ");
    click(w.revert);
    EXPECT_EQ(std::string(w.templates->get_text()), "Templates");
    EXPECT_EQ(buttons(w), std::make_pair(false, false));
}

// Hiding the rows must not clear or skip their fields: both values are typed while the switch is
// on and saved while it is off.
TEST_F(FolderSettingsWindowTest, TheSwitchHidesTheDailyRowsButTheirValuesAreSaved) {
    TempDir project;
    settings.show(project.path());
    const auto& w = shown();
    w.useDailyNotes->set_active(true);
    EXPECT_TRUE(w.dailyRows->get_reveal_child());
    w.journal->set_text("Journal");
    w.dailyTemplate->set_text("Day.md");
    w.useDailyNotes->set_active(false);
    EXPECT_FALSE(w.dailyRows->get_reveal_child());
    EXPECT_EQ(std::string(w.journal->get_text()), "Journal");
    click(w.save);

    // Read right after the click without running the main loop, so this relies on Save having
    // written the file by the time the click returns.
    const auto saved = ProjectConfiguration::configuration(project.path()).settings;
    EXPECT_FALSE(saved.useDailyNotes);
    EXPECT_EQ(saved.journal, "Journal");
    EXPECT_EQ(saved.dailyTemplate, "Day.md");
}

// Two ways a save can fail after the form has read its folder: the file's content changed
// underneath it, and the folder is gone.
TEST_F(FolderSettingsWindowTest, AConflictAndAVanishedFolderShowInTheErrorText) {
    TempDir base;
    const auto project = base.mkdir("Project");
    base.write("Project/.tovra/workspace.json", R"({"inbox":"Mine"})");
    settings.show(project);
    const auto& w = shown();
    EXPECT_EQ(std::string(w.inbox->get_text()), "Mine");
    EXPECT_EQ(buttons(w), std::make_pair(false, false));

    // Changed behind the form's back, which still holds "Mine" as the value it read. The save must
    // notice the difference and leave "Theirs" on disk.
    base.write("Project/.tovra/workspace.json", R"({"inbox":"Theirs"})");
    w.inbox->set_text("Edited");
    click(w.save);
    EXPECT_EQ(errorShown(w), "Folder settings changed. Reload them before saving.");
    EXPECT_EQ(fileText(project / kFile), R"({"inbox":"Theirs"})");
    EXPECT_EQ(std::string(w.inbox->get_text()), "Edited") << "kept to correct or revert";
    // Revert reads the file again instead of going back to "Mine", which also ends the conflict.
    click(w.revert);
    EXPECT_EQ(std::string(w.inbox->get_text()), "Theirs");
    EXPECT_EQ(errorShown(w), "");

    // Takes the whole project folder away, not just its settings file; a missing file alone is a
    // normal start, as the first test shows.
    std::filesystem::remove_all(project);
    w.inbox->set_text("Again");
    click(w.save);
    EXPECT_EQ(errorShown(w), "The project folder isn’t available.");
}

TEST_F(FolderSettingsWindowTest, OneWindowRetitledInPlaceWithAFreshFormForEachFolder) {
    TempDir base;
    const auto a = base.mkdir("Alpha");
    const auto b = base.mkdir("Beta");
    base.write("Beta/.tovra/workspace.json", R"({"inbox":"B inbox"})");
    settings.show(a);
    const auto& first = shown();
    first.inbox->set_text("unsaved");
    // Kept to compare addresses: the later shows must reuse this very window.
    auto* window = settings.window();

    // This destroys Alpha's form together with the widgets that first refers to, so first is not
    // used from here on.
    settings.show(b);
    const auto& second = shown();
    EXPECT_EQ(settings.window(), window);
    EXPECT_EQ(std::string(window->get_title()), "Folder Settings: Beta");
    EXPECT_EQ(std::string(second.inbox->get_text()), "B inbox");
    EXPECT_FALSE(std::filesystem::exists(a / kFile)) << "the edit for Alpha was dropped";

    // Closing only hides the window; the next show brings the same one back.
    window->close();
    ASSERT_TRUE(pumpUntil([&] { return !window->get_visible(); }));
    settings.show(a);
    // Called only to wait until the window is mapped again and the new form has read Alpha.
    shown();
    EXPECT_EQ(settings.window(), window);
    EXPECT_TRUE(window->get_visible());
    EXPECT_EQ(std::string(window->get_title()), "Folder Settings: Alpha");
}

}  // namespace
