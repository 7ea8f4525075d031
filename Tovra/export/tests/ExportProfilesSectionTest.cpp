// ExportProfilesSectionTest.cpp - the profiles of the Export settings and their editor in a real
// window under a private X server: adding, the fields each format shows, Done, Delete Profile,
// and the list and the stored profiles following each other.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <nlohmann/json.hpp>

#include "export/ExportProfileEditor.hpp"
#include "export/ExportProfiles.hpp"
#include "export/ExportProfilesSection.hpp"
#include "testing/MainLoop.hpp"
#include "testing/SettingsHarness.hpp"
#include "testing/XTestInput.hpp"

namespace tovra::test {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Each row of the list as "name | format title".
std::vector<std::string> rows(Gtk::ListBox& list) {
    std::vector<std::string> out;
    // get_row_at_index gives null past the last row, which ends the loop, so an empty list returns
    // an empty vector.
    for (int i = 0; auto* row = list.get_row_at_index(i); ++i) {
        auto* box = row->get_child();
        // Relies on each row's child being a box that starts with the name label, followed at once
        // by the format label. With another widget in either place the cast gives null and the
        // next use of it crashes, so a change to the row's layout has to be made here too.
        auto* name = dynamic_cast<Gtk::Label*>(box->get_first_child());
        auto* format = dynamic_cast<Gtk::Label*>(name->get_next_sibling());
        out.push_back(name->get_text() + " | " + format->get_text());
    }
    return out;
}

// Clicked at once: a mapped button's own activation clicks only after its pressed look.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// The editor's format choice lists the formats in the order of ExportProfiles::formats(), so an
// index there is also the position to select. Looking it up by identifier keeps the tests valid
// when a format is inserted.
guint position(const std::string& formatId) {
    const auto& all = ExportProfiles::formats();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].id == formatId) return static_cast<guint>(i);
    // GTK's own value for "nothing selected", so an unknown identifier clears the choice instead
    // of picking a wrong format.
    return GTK_INVALID_LIST_POSITION;
}

// Each test gets fresh settings and a section placed in a real, presented window. The section is
// built in SetUp and not as a plain member because its hooks capture the fixture.
class ExportProfilesSectionTest : public ::testing::Test {
protected:
    // No Gtk::Application runs here to initialise GTK and gtkmm. It must happen before the first
    // fixture object exists, since its Gtk::Window member is constructed before SetUp runs.
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }
    void SetUp() override {
        ExportProfilesSection::Hooks hooks;
        // "mine" is the second theme given here, yet the editor test expects it at position 2: the
        // choice has one entry of its own ahead of the themes.
        hooks.themes = [] { return std::vector<ThemeChoice>{{"github", "GitHub"}, {"mine", "Mine"}}; };
        // Stands in for the folder dialog and answers before it returns. folderAnswer is read at
        // the time of the call, so a test has to set it before clicking the button; left empty, it
        // passes on no folder.
        hooks.chooseFolder = [this](Gtk::Window* parent, std::function<void(std::optional<fs::path>)> chosen) {
            chooserParent = parent;
            chosen(folderAnswer);
        };
        section = std::make_unique<ExportProfilesSection>(harness.defaults, std::move(hooks));
        host.set_child(section->widget());
        host.present();
    }
    void TearDown() override {
        // The host window is a member that outlives the section, so the section's widget is taken
        // out of it before the section is destroyed.
        host.unset_child();
        section.reset();
    }
    // Gives JSON null when nothing is stored, which differs from an empty array. That lets a test
    // tell a list emptied by deleting from one that was never written.
    json stored() { return harness.defaults.storedValue("exportProfiles").value_or(json()); }
    // Waits for the editor to close and go.
    void closedEditor() { EXPECT_TRUE(pumpUntil([&] { return section->editor() == nullptr; })); }

    SettingsHarness harness;
    Gtk::Window host;
    std::unique_ptr<ExportProfilesSection> section;
    std::optional<fs::path> folderAnswer;
    Gtk::Window* chooserParent = nullptr;
};

// A new profile is stored as soon as it is added, before the editor has been answered. Both ways
// of leaving without Done, the Cancel button and closing the window, must therefore leave it in
// the list.
TEST_F(ExportProfilesSectionTest, AddProfileStoresANumberedProfileAndOpensItsEditor) {
    click(section->addButton());
    ASSERT_TRUE(section->editor());
    auto& window = section->editor()->window();
    EXPECT_TRUE(window.get_visible());
    EXPECT_TRUE(window.get_modal());
    EXPECT_EQ(window.get_transient_for(), &host);
    EXPECT_EQ(rows(section->list()), std::vector<std::string>{"Profile 1 | PDF"});
    const auto first = json{{"name", "Profile 1"}, {"format", "pdf"}, {"destination", "ask"}};
    EXPECT_EQ(stored(), json::array({first}));
    // Cancel drops the editor's changes, not the new profile.
    section->editor()->controls().name->set_text("Changed");
    click(*section->editor()->controls().cancelButton);
    closedEditor();
    EXPECT_EQ(stored(), json::array({first}));

    click(section->addButton());
    ASSERT_TRUE(section->editor());
    // One profile is already stored, so the next number is 2.
    EXPECT_EQ(section->editor()->controls().name->get_text(), "Profile 2");
    section->editor()->window().close();
    closedEditor();
    EXPECT_EQ(rows(section->list()), (std::vector<std::string>{"Profile 1 | PDF", "Profile 2 | PDF"}));
}

TEST_F(ExportProfilesSectionTest, TheEditorShowsTheFieldsOfItsFormatAndKeepsTheHiddenOnes) {
    // "Web" fills fields that other formats hide, to see whether they survive a change of format.
    // "odt" without its "pandoc:" prefix is no known identifier: the profile is still listed, with
    // an empty title.
    harness.defaults.set("exportProfiles", json::array({{{"name", "Web"}, {"format", "html"}, {"theme", "mine"},
                                                         {"head", "<meta>"}, {"body", "<p>"}},
                                                        {{"name", "Odd"}, {"format", "odt"}}}));
    EXPECT_EQ(rows(section->list()), (std::vector<std::string>{"Web | HTML", "Odd | "}));
    section->edit(1);
    ASSERT_TRUE(section->editor());
    // An unknown format selects nothing, rather than falling back to the first entry.
    EXPECT_EQ(section->editor()->controls().format->get_selected(), GTK_INVALID_LIST_POSITION);
    section->editor()->cancel();
    closedEditor();

    section->edit(0);
    ASSERT_TRUE(section->editor());
    // This pointer and the controls reference below are good until closedEditor() has seen the
    // editor go; the checks after that use the list and the stored value.
    auto* editor = section->editor();
    const auto& c = editor->controls();
    // The flags stand for theme, head, body, Pandoc arguments and folder, in that order.
    // Visibility is asked anew at each call, so the same lambda serves after every change of
    // format.
    const auto shown = [&] {
        return std::vector<bool>{c.themeRow->get_visible(), c.headRow->get_visible(), c.bodyRow->get_visible(),
                                 c.pandocRow->get_visible(), c.folderRow->get_visible()};
    };
    EXPECT_EQ(c.theme->get_selected(), 2u);
    EXPECT_EQ(c.head->get_buffer()->get_text(), "<meta>");
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true, false, false}));
    c.format->set_selected(position("docx"));
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, false, false}));
    c.format->set_selected(position("pandoc:epub3"));
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, true, false}));
    c.pandocArgs->set_text("--toc");

    // A folder: "None" until one is chosen, chosen over the editor.
    c.destination->set_selected(2);
    EXPECT_TRUE(c.folderRow->get_visible());
    EXPECT_EQ(c.folder->get_text(), "None");
    // Set before the click, because the chooser hook answers at once. A path below the real home
    // directory is needed to see it shortened to "~".
    folderAnswer = fs::path(g_get_home_dir()) / "Exports";
    click(*c.chooseFolder);
    EXPECT_EQ(chooserParent, &editor->window());
    EXPECT_EQ(c.folder->get_text(), "~/Exports");

    c.name->set_text("Book");
    click(*c.doneButton);
    closedEditor();
    EXPECT_EQ(rows(section->list()), (std::vector<std::string>{"Book | EPUB (Pandoc)", "Odd | "}));
    // The theme, head and body are hidden for EPUB but were not cleared, so they are stored beside
    // the new arguments. The folder is stored as the full path, although the editor shows
    // "~/Exports". JSON objects compare without regard to the order of keys.
    EXPECT_EQ(stored()[0], (json{{"name", "Book"}, {"format", "pandoc:epub3"}, {"theme", "mine"}, {"head", "<meta>"},
                                 {"body", "<p>"}, {"pandocArgs", "--toc"}, {"destination", "folder"},
                                 {"folder", folderAnswer->string()}}));
}

TEST_F(ExportProfilesSectionTest, TheListAndTheStoredProfilesFollowEachOther) {
    // Counts change signals rather than comparing values, so even a write of an identical list
    // would be noticed.
    int writes = 0;
    harness.defaults.signalChanged().connect([&] { ++writes; });
    // Changes made elsewhere show at once, even with the editor open.
    harness.defaults.set("exportProfiles", json::array({{{"name", "A"}}, {{"name", "B"}, {"format", "rtf"}}}));
    EXPECT_EQ(rows(section->list()), (std::vector<std::string>{"A | ", "B | Rich Text"}));
    section->edit(1);
    ASSERT_TRUE(section->editor());
    // Leaves one profile while the editor is open on index 1, so its Done has no profile to write
    // to.
    harness.defaults.set("exportProfiles", json::array({{{"name", "C"}}}));
    EXPECT_EQ(rows(section->list()), std::vector<std::string>{"C | "});
    // The edited position is gone: Done and Delete Profile change nothing.
    writes = 0;
    click(*section->editor()->controls().doneButton);
    closedEditor();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(stored(), json::array({{{"name", "C"}}}));

    section->edit(0);
    ASSERT_TRUE(section->editor());
    click(*section->editor()->controls().deleteButton);
    closedEditor();
    EXPECT_TRUE(rows(section->list()).empty());
    // Deleting the last profile leaves an empty array stored, not an absent value.
    EXPECT_EQ(stored(), json::array());

    // A stored value of another shape shows no profiles until the list changes.
    harness.defaults.set("exportProfiles", json{{"not", "a list"}});
    EXPECT_TRUE(rows(section->list()).empty());
    // The unreadable value counts as an empty list, so numbering starts at 1 and the new list
    // replaces the object.
    section->add();
    ASSERT_TRUE(section->editor());
    section->editor()->cancel();
    closedEditor();
    EXPECT_EQ(stored(), json::array({{{"name", "Profile 1"}, {"format", "pdf"}, {"destination", "ask"}}}));
}

TEST_F(ExportProfilesSectionTest, EscapeCancelsAndReturnIsDone) {
    if (!onXServer()) GTEST_SKIP() << "needs an X server to type in";
    harness.defaults.set("exportProfiles", json::array({{{"name", "Web"}, {"format", "html"}}}));
    // Real keys, once the editor has the keyboard; no window manager hands it over here.
    const auto type = [&](KeySym key) {
        // A failed ASSERT inside a lambda leaves the lambda, not the test, so the checks after a
        // call to type() still run.
        ASSERT_TRUE(section->editor());
        auto& window = section->editor()->window();
        // The order matters: the window has to be mapped before its surface can be given the
        // keyboard, and active before the key is sent, or the key press would not reach the
        // editor.
        ASSERT_TRUE(pumpUntil([&] { return window.get_mapped(); }));
        giveKeyboard(window.get_surface()->gobj());
        ASSERT_TRUE(pumpUntil([&] { return window.is_active(); }));
        pressChord({key});
        closedEditor();
    };
    section->edit(0);
    section->editor()->controls().name->set_text("Escaped");
    type(XK_Escape);
    EXPECT_EQ(rows(section->list()), std::vector<std::string>{"Web | HTML"});
    section->edit(0);
    section->editor()->controls().name->set_text("Returned");
    type(XK_Return);
    EXPECT_EQ(rows(section->list()), std::vector<std::string>{"Returned | HTML"});
}

}  // namespace
}  // namespace tovra::test
