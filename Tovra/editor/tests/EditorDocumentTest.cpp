// EditorDocumentTest.cpp - the document's window actions in a real window: their enabled state
// and check marks follow the document, and Line Endings saves the file in the chosen style.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "platform/UniqueFd.hpp"

#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {
namespace {

// Drives window actions of an open document and compares four things: the action's state, the
// page's text, the mirror and the file on disk. The tests that type take a spare view first, open
// a document, route its edits and only then show it, so scripts run in that view act on the shown
// page. Typing is dispatched as a CodeMirror transaction, after which the main loop is pumped
// until the effect arrives. The static helpers look up actions and search GTK's widget tree for
// dialogs and their parts.
class EditorDocumentTest : public EditorTest {
protected:
    // The name is the bare action name without "win.", since the window itself is the action map.
    // An unknown name gives an empty pointer, so it must be one the window has registered.
    static bool enabled(Gtk::ApplicationWindow& window, const char* name) {
        return window.lookup_action(name)->get_enabled();
    }
    static std::string state(Gtk::ApplicationWindow& window, const char* name) {
        Glib::ustring value;
        window.lookup_action(name)->get_state(value);
        return value;
    }
    // Hidden dialogs are left out, so the size of the result is the number of alerts on screen at
    // this moment.
    static std::vector<Gtk::MessageDialog*> dialogs() {
        std::vector<Gtk::MessageDialog*> found;
        for (auto* window : Gtk::Window::list_toplevels())
            if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window); dialog && dialog->get_visible())
                found.push_back(dialog);
        return found;
    }
    // Depth-first search that includes `in` itself. A widget must have both the type and the name
    // to match, so a container sharing the name is passed over; null when nothing fits.
    template <typename W>
    static W* named(Gtk::Widget& in, const char* name) {
        if (auto* widget = dynamic_cast<W*>(&in); widget && in.get_name() == name) return widget;
        for (auto* child = in.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = named<W>(*child, name)) return found;
        return nullptr;
    }
    static std::vector<std::string> buttons(Gtk::MessageDialog& dialog) {
        std::vector<std::string> labels;
        // A std::function because the lambda calls itself. Labels come in widget order, which lets
        // a test compare the buttons' order as well as their texts.
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
            if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) labels.push_back(button->get_label());
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
        };
        walk(*dialog.get_child());
        return labels;
    }
};

// Sets or clears the immutable flag; false where the file system or the process cannot.
bool setImmutable(const std::filesystem::path& file, bool on) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
    // The flags are read first and written back with one bit changed, so other attributes of the
    // file are kept.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

TEST_F(EditorDocumentTest, ActionsFollowTheDocumentAndActOnTheFile) {
    const auto view = hookedSpare();
    // One CRLF and one LF: neither style describes the file, which is why the line endings action
    // has an empty state below.
    const auto document = open("notes.md", "one\r\ntwo\n");
    routeEdits(document);
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto& window = controller->window()->gtkWindow();

    EXPECT_TRUE(enabled(window, "saveDocument"));
    EXPECT_FALSE(enabled(window, "revertDocumentToSaved"));
    EXPECT_TRUE(enabled(window, "reopenWithEncoding"));
    EXPECT_EQ(state(window, "reopenWithEncoding"), "UTF-8");
    EXPECT_EQ(state(window, "chooseLineEndings"), "") << "no choice shown while the ends are mixed";

    // The insert goes to the front, so "zero" gets the page's own line end and joins the two mixed
    // ones from the file.
    script(*view, "tovra.view.dispatch({changes: {from: 0, insert: 'zero\\n'}, userEvent: 'input'}); return true;");
    ASSERT_TRUE(pumpUntil([&] { return document->isDocumentEdited(); }));
    EXPECT_TRUE(enabled(window, "revertDocumentToSaved"));
    EXPECT_FALSE(enabled(window, "reopenWithEncoding")) << "unsaved text is never replaced by a reopen";

    window.activate_action("chooseLineEndings", Glib::Variant<Glib::ustring>::create("crlf"));
    // All three lines must end in CRLF: the typed one, the one that had it already and the one
    // that had a bare LF. The pending edit is written by the same save, so the document is clean
    // afterwards.
    EXPECT_TRUE(pumpUntil([&] { return fileText(*document->filePath()) == "zero\r\none\r\ntwo\r\n"; }))
        << fileText(*document->filePath());
    EXPECT_TRUE(pumpUntil([&] { return state(window, "chooseLineEndings") == "crlf"; }));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(enabled(window, "revertDocumentToSaved"));
    EXPECT_TRUE(enabled(window, "reopenWithEncoding"));
}

TEST_F(EditorDocumentTest, RevertToSavedPutsTheDiskTextInThePage) {
    const auto view = hookedSpare();
    const auto document = open("notes.md", "one\ntwo\n");
    routeEdits(document);
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto& window = controller->window()->gtkWindow();

    script(*view, "tovra.view.dispatch({changes: {from: 0, insert: 'zero\\n'}, userEvent: 'input'}); return true;");
    ASSERT_TRUE(pumpUntil([&] { return document->isDocumentEdited(); }));
    // Not window.activate_action(name): with one argument that is the widget's, which wants "win.".
    window.lookup_action("revertDocumentToSaved")->activate();
    EXPECT_TRUE(pumpUntil([&] { return !document->isDocumentEdited(); }));
    // The reverted text has to be the same in three places: the page, the mirror and the file. A
    // page left with "zero" would send its next edit against a text the mirror does not hold.
    EXPECT_EQ(pageText(*view), "one\ntwo\n");
    EXPECT_EQ(document->mirror()->text(), "one\ntwo\n");
    EXPECT_EQ(fileText(*document->filePath()), "one\ntwo\n");
    EXPECT_FALSE(enabled(window, "revertDocumentToSaved"));
}

TEST_F(EditorDocumentTest, ConvertToUTF8AsksForTheReadingAndSavesIt) {
    Gtk::init_gtkmm_internals();  // the application does this; list_toplevels wraps windows
    const auto view = hookedSpare();
    // "Crème brûlée" in windows-1252.
    const auto document = open("menu.md", "Cr\xe8me br\xfbl\xe9" "e\n");
    routeEdits(document);
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto& window = controller->window()->gtkWindow();
    ASSERT_TRUE(document->readOnly());
    EXPECT_TRUE(enabled(window, "convertToUTF8"));

    window.lookup_action("convertToUTF8")->activate();
    ASSERT_TRUE(pumpUntil([&] { return dialogs().size() == 1; }));
    auto* dialog = dialogs().front();
    EXPECT_EQ(dialog->property_text().get_value(), "Convert “menu.md” to UTF-8?");
    EXPECT_EQ(dialog->get_transient_for(), &window);
    auto* popup = named<Gtk::DropDown>(*dialog, "readings");
    auto* preview = named<Gtk::Label>(*dialog, "preview");
    ASSERT_TRUE(popup && preview);
    auto titles = std::dynamic_pointer_cast<Gtk::StringList>(popup->get_model());
    ASSERT_TRUE(titles);
    ASSERT_GT(titles->get_n_items(), 1u);
    EXPECT_EQ(titles->get_string(0), "Western (Windows Latin 1)");
    EXPECT_EQ(preview->get_text(), "Crème brûlée");
    // Mac OS Roman gives e8, fb and e9 other characters than windows-1252, so the preview must
    // change. If the title were not listed, the selection would stay at 0 and the check below
    // would fail.
    for (guint i = 0; i < titles->get_n_items(); ++i)
        if (titles->get_string(i) == "Western (Mac OS Roman)") popup->set_selected(i);
    EXPECT_NE(preview->get_text(), "Crème brûlée") << "the preview follows the chosen reading";
    // Back to the first reading before OK, as the selected one decides which text is saved.
    popup->set_selected(0);
    dialog->response(Gtk::ResponseType::OK);

    EXPECT_TRUE(pumpUntil([&] { return fileText(*document->filePath()) == "Crème brûlée\n"; }))
        << fileText(*document->filePath());
    EXPECT_EQ(pageText(*view), "Crème brûlée\n");
    EXPECT_FALSE(document->readOnly());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_TRUE(pumpUntil([&] { return !enabled(window, "convertToUTF8"); }));
}

TEST_F(EditorDocumentTest, TypingIntoALockedFileOffersToUnlockItOnce) {
    Gtk::init_gtkmm_internals();
    const auto view = hookedSpare();
    const auto document = open("locked.md", "text\n");
    if (!setImmutable(*document->filePath(), true) || ::geteuid() != 0)
        GTEST_SKIP() << "the immutable flag cannot be set and cleared here";
    // Clears the flag on each way out, including a failed ASSERT, which returns early. An
    // immutable file cannot be deleted, even by root, so the test's folder could not be removed
    // otherwise.
    struct Clear {
        std::filesystem::path file;
        ~Clear() { setImmutable(file, false); }
    } clear{*document->filePath()};
    // The document was opened before the flag was set, so it has to look at the file again to
    // become read-only.
    document->syncReadOnly();
    routeEdits(document);
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    ASSERT_TRUE(document->readOnly());

    const auto type = [&] { script(*view, "tovra.view.dispatch({changes: {from: 0, insert: 'x'}, userEvent: 'input'}); return true;"); };
    type();
    ASSERT_TRUE(pumpUntil([&] { return dialogs().size() == 1; }));
    type();
    // That nothing appears cannot be awaited as a condition, so the loop runs for a fixed time in
    // which a second alert could show.
    pumpFor(std::chrono::milliseconds(300));
    ASSERT_EQ(dialogs().size(), 1u) << "a second refused edit while the alert is up shows nothing more";
    auto* dialog = dialogs().front();
    EXPECT_EQ(dialog->property_text().get_value(), "The file “locked.md” is locked.");
    EXPECT_EQ(buttons(*dialog), (std::vector<std::string>{"Unlock", "Duplicate", "Cancel"}));
    EXPECT_EQ(pageText(*view), "text\n");

    dialog->response(1);  // Unlock
    EXPECT_TRUE(pumpUntil([&] { return !document->readOnly(); }));
    EXPECT_FALSE(document->askingToUnlock());
    type();
    // One "x" only: the two refused edits left nothing behind to be applied once the file is
    // unlocked.
    EXPECT_TRUE(pumpUntil([&] { return document->mirror()->text() == "xtext\n"; })) << document->mirror()->text();
}

}  // namespace
}  // namespace tovra::test
