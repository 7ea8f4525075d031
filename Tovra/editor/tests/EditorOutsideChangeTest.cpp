// EditorOutsideChangeTest.cpp - another program rewrites a file open in a real window: the page
// shows the new text, or merges it with unsaved edits on other lines.
#include <gtkmm.h>
#include <gtkmm/init.h>

#include "editor/ConflictDialog.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/TestEnv.hpp"
#include "web/BridgeHandler.hpp"
#include "web/DocumentMessages.hpp"

namespace tovra::test {
namespace {

// Drives a document, its window and a live page together, then compares what each of them holds.
// The first two tests take a view from hookedSpare, show a document, overwrite its file and pump
// until the document's mirror reaches the expected text; the page is then read separately. The
// last test leaves the file alone and puts questions to ConflictDialog directly, finding the
// dialogs among GTK's toplevels. Results arrive asynchronously, so they are polled with pumpUntil
// before the checks that depend on them.
class EditorOutsideChangeTest : public EditorTest {};

TEST_F(EditorOutsideChangeTest, ACleanFileRewrittenOutsideShowsTheNewText) {
    const auto view = hookedSpare();
    const auto document = open("notes.md", "one\ntwo\n");
    routeEdits(document);
    const auto controller = shown(document);

    writeFile(*document->filePath(), "one\ntwo\nthree\n");
    EXPECT_TRUE(pumpUntil([&] {
        return document->mirror()->text() == "one\ntwo\nthree\n" && !document->isDocumentEdited();
    })) << document->mirror()->text();
    EXPECT_EQ(pageText(*view), "one\ntwo\nthree\n");
    EXPECT_FALSE(document->externalBusy());
}

TEST_F(EditorOutsideChangeTest, UnsavedEditsOnOtherLinesAreMergedWithTheOutsideChange) {
    const auto view = hookedSpare();
    const auto document = open("notes.md", "one\ntwo\n");
    routeEdits(document);
    const auto controller = shown(document);

    // The doubled backslash leaves \n for JavaScript to turn into a line break. The mirror must
    // receive this edit before the file is written, or the test would repeat the clean case.
    script(*view, "tovra.view.dispatch({changes: {from: 0, insert: 'zero\\n'}, userEvent: 'input'}); return true;");
    ASSERT_TRUE(pumpUntil([&] { return document->mirror()->text() == "zero\none\ntwo\n"; }));
    ASSERT_TRUE(document->isDocumentEdited());

    // The disk text adds "three" at the end and lacks "zero", while the page added "zero" at the
    // start, so the two changes touch different lines and both must survive.
    const std::string disk = "one\ntwo\nthree\n";
    writeFile(*document->filePath(), disk);
    const auto version = FileVersion::of(std::vector<std::uint8_t>(disk.begin(), disk.end()), *document->filePath());
    // The outside text becomes the saved base once the merge is in; the user's line stays unsaved.
    EXPECT_TRUE(pumpUntil([&] {
        return document->mirror()->text() == "zero\none\ntwo\nthree\n" && document->fileVersion() == version;
    })) << document->mirror()->text();
    EXPECT_EQ(pageText(*view), "zero\none\ntwo\nthree\n");
    // Still edited, because the merged text has a line the file lacks; the next check shows that
    // merging wrote nothing back to disk.
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(fileText(*document->filePath()), disk);
}

TEST_F(EditorOutsideChangeTest, TheQuestionIsADialogOnTheDocumentsWindow) {
    Gtk::init_gtkmm_internals();  // the application does this; list_toplevels wraps windows
    const auto document = open("notes.md", "one\n");
    const auto controller = shown(document);
    // Hidden dialogs are left out, so the count follows what the user can see.
    auto dialogs = [] {
        std::vector<Gtk::MessageDialog*> found;
        for (auto* window : Gtk::Window::list_toplevels())
            if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window); dialog && dialog->get_visible())
                found.push_back(dialog);
        return found;
    };
    const ConflictQuestion question{"“notes.md” was changed by another application.", "You have unsaved changes.",
                                    {"Keep Mine", "Save Mine as Copy", "Reload"}, 2};
    ConflictDialog alert;
    std::vector<std::optional<std::size_t>> answers;
    alert.ask(*document, question, [&](std::optional<std::size_t> answer) { answers.push_back(answer); });
    ASSERT_TRUE(pumpUntil([&] { return dialogs().size() == 1; }));
    auto* first = dialogs().front();
    EXPECT_EQ(first->get_transient_for(), &controller->window()->gtkWindow());
    EXPECT_TRUE(first->get_modal());

    // A second question while the window has one goes application-modal.
    alert.ask(*document, question, [&](std::optional<std::size_t> answer) { answers.push_back(answer); });
    ASSERT_TRUE(pumpUntil([&] { return dialogs().size() == 2; }));
    Gtk::MessageDialog* second = nullptr;
    // The toplevel list promises no useful order, so the new dialog is found by comparing against
    // the first.
    for (auto* dialog : dialogs())
        if (dialog != first) second = dialog;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->get_transient_for(), nullptr);

    // Answers are appended as they arrive, so the first dialog must respond first. Response 2
    // comes back as 2, and closing the dialog comes back as no answer.
    first->response(2);
    second->response(Gtk::ResponseType::DELETE_EVENT);
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 2 && dialogs().empty(); }));
    EXPECT_EQ(answers[0], std::optional<std::size_t>(2));
    EXPECT_EQ(answers[1], std::nullopt);

    // The window is free for the next question.
    alert.ask(*document, question, [&](std::optional<std::size_t> answer) { answers.push_back(answer); });
    ASSERT_TRUE(pumpUntil([&] { return dialogs().size() == 1; }));
    EXPECT_EQ(dialogs().front()->get_transient_for(), &controller->window()->gtkWindow());
    dialogs().front()->response(0);
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers[2], std::optional<std::size_t>(0));
}

}  // namespace
}  // namespace tovra::test
