// EditorDocumentTest.cpp - the document's window actions in a real window: their enabled state
// and check marks follow the document, and Line Endings saves the file in the chosen style.
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {
namespace {

class EditorDocumentTest : public EditorTest {
protected:
    static bool enabled(Gtk::ApplicationWindow& window, const char* name) {
        return window.lookup_action(name)->get_enabled();
    }
    static std::string state(Gtk::ApplicationWindow& window, const char* name) {
        Glib::ustring value;
        window.lookup_action(name)->get_state(value);
        return value;
    }
};

TEST_F(EditorDocumentTest, ActionsFollowTheDocumentAndActOnTheFile) {
    const auto view = hookedSpare();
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

    script(*view, "tovra.view.dispatch({changes: {from: 0, insert: 'zero\\n'}, userEvent: 'input'}); return true;");
    ASSERT_TRUE(pumpUntil([&] { return document->isDocumentEdited(); }));
    EXPECT_TRUE(enabled(window, "revertDocumentToSaved"));
    EXPECT_FALSE(enabled(window, "reopenWithEncoding")) << "unsaved text is never replaced by a reopen";

    window.activate_action("chooseLineEndings", Glib::Variant<Glib::ustring>::create("crlf"));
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
    EXPECT_EQ(pageText(*view), "one\ntwo\n");
    EXPECT_EQ(document->mirror()->text(), "one\ntwo\n");
    EXPECT_EQ(fileText(*document->filePath()), "one\ntwo\n");
    EXPECT_FALSE(enabled(window, "revertDocumentToSaved"));
}

}  // namespace
}  // namespace tovra::test
