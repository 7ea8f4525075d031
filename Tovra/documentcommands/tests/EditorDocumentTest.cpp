// EditorDocumentTest.cpp - the document's window actions in a real window: their enabled state
// and check marks follow the document, and Save, Revert to Saved, Line Endings, Convert to UTF-8,
// the unlock alert, the subtitle's read-only mark and the file panels act on the file through a real page.
#include <sys/stat.h>
#include <unistd.h>

#include <gtkmm.h>
#include <gtkmm/init.h>

#include "documentcommands/DocumentCommands.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "editor/tests/FakeSidebar.hpp"
#include "testing/FakeAppDocuments.hpp"
#include "testing/FakeNoteFiles.hpp"
#include "testing/FileFlags.hpp"
#include "testing/TestEnv.hpp"

namespace tovra::test {
namespace {

// Drives the document commands through a window's actions and checks what reaches the page, the
// document, the file and the dialogs. A test shows a document in a controller, activates an action
// by name and, where the result comes on later turns of the main loop, pumps until it appears. The
// static helpers gather the evidence: action states, visible dialogs, named widgets and the file
// panel. The fakes for note files and app documents record what the commands hand them, while a
// fake sidebar supplies the project folder. Toplevel windows belong to the whole process, so a
// dialog left open by one test can be seen by the next.
class EditorDocumentTest : public FeatureTest<makeDocumentCommands> {
protected:
    // The action must be installed in the window: a missing name gives an empty pointer, which is
    // used here without a check.
    static bool enabled(Gtk::ApplicationWindow& window, const char* name) {
        return window.lookup_action(name)->get_enabled();
    }
    static std::string state(Gtk::ApplicationWindow& window, const char* name) {
        Glib::ustring value;
        window.lookup_action(name)->get_state(value);
        return value;
    }
    // Hidden dialogs are left out, so an answered one stops counting as soon as it is no longer
    // visible, even if the object lives on.
    static std::vector<Gtk::MessageDialog*> dialogs() {
        std::vector<Gtk::MessageDialog*> found;
        for (auto* window : Gtk::Window::list_toplevels())
            if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window); dialog && dialog->get_visible())
                found.push_back(dialog);
        return found;
    }
    // Searches depth first, the widget itself included, and returns the first one that has both
    // the type and the name, or null. A widget of the right name but another type does not end the
    // search.
    template <typename W>
    static W* named(Gtk::Widget& in, const char* name) {
        if (auto* widget = dynamic_cast<W*>(&in); widget && in.get_name() == name) return widget;
        for (auto* child = in.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = named<W>(*child, name)) return found;
        return nullptr;
    }
    /// The file panel on show, once it is.
    static Gtk::FileChooserDialog* panel() {
        // Stays null if no panel becomes visible before the pumping gives up, so callers assert on
        // the result before using it.
        Gtk::FileChooserDialog* panel = nullptr;
        pumpUntil([&] {
            for (auto* window : Gtk::Window::list_toplevels())
                if (auto* found = dynamic_cast<Gtk::FileChooserDialog*>(window); found && found->get_visible()) panel = found;
            return panel != nullptr;
        });
        return panel;
    }
    static std::vector<std::string> buttons(Gtk::MessageDialog& dialog) {
        std::vector<std::string> labels;
        // A `std::function` because the lambda calls itself. The labels come in tree order,
        // parents before children, which lets the tests compare the buttons' order too.
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
            if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) labels.push_back(button->get_label());
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
        };
        walk(*dialog.get_child());
        return labels;
    }
};

TEST_F(EditorDocumentTest, ActionsFollowTheDocumentAndActOnTheFile) {
    const auto view = hookedSpare();
    // One line ends in CRLF and the other in LF, so neither choice of line ends describes the
    // file.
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
    // The edit travels from the page to the document asynchronously, so the enabled states are
    // read after the document reports it.
    ASSERT_TRUE(pumpUntil([&] { return document->isDocumentEdited(); }));
    EXPECT_TRUE(enabled(window, "revertDocumentToSaved"));
    EXPECT_FALSE(enabled(window, "reopenWithEncoding")) << "unsaved text is never replaced by a reopen";

    // Three different histories end alike: the typed "zero" and the old "two" had LF, "one"
    // already had CRLF. The file must come out with CRLF after all three, and with the unsaved
    // line in it.
    window.activate_action("chooseLineEndings", Glib::Variant<Glib::ustring>::create("crlf"));
    EXPECT_TRUE(pumpUntil([&] { return fileText(*document->filePath()) == "zero\r\none\r\ntwo\r\n"; }))
        << fileText(*document->filePath());
    // The state passes from "" to "crlf" once the ends are uniform. It is polled because it
    // follows a refresh, not the click.
    EXPECT_TRUE(pumpUntil([&] { return state(window, "chooseLineEndings") == "crlf"; }));
    // Choosing line ends also saves, so the typed line is no longer unsaved, Revert has nothing to
    // go back to and a reopen is possible again.
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_FALSE(enabled(window, "revertDocumentToSaved"));
    EXPECT_TRUE(enabled(window, "reopenWithEncoding"));
}

TEST_F(EditorDocumentTest, RevertToSavedAsksThenPutsTheDiskTextInThePage) {
    Gtk::init_gtkmm_internals();  // the application does this; list_toplevels wraps windows
    const auto view = hookedSpare();
    const auto document = open("notes.md", "one\ntwo\n");
    routeEdits(document);
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto& window = controller->window()->gtkWindow();

    script(*view, "tovra.view.dispatch({changes: {from: 0, insert: 'zero\\n'}, userEvent: 'input'}); return true;");
    ASSERT_TRUE(pumpUntil([&] { return document->isDocumentEdited(); }));
    // Not window.activate_action(name): with one argument that is the widget's, which wants "win.".
    for (const int response : {int(Gtk::ResponseType::CANCEL), 1}) {  // Cancel, then Revert
        window.lookup_action("revertDocumentToSaved")->activate();
        // Waiting for exactly one dialog also catches a question that is shown twice.
        ASSERT_TRUE(pumpUntil([&] { return dialogs().size() == 1; }));
        auto* dialog = dialogs().front();
        EXPECT_EQ(dialog->property_text().get_value(), "Revert to the saved version of “notes.md”?");
        EXPECT_EQ(dialog->property_secondary_text().get_value(), "Your current changes will be lost.");
        EXPECT_EQ(buttons(*dialog), (std::vector<std::string>{"Cancel", "Revert"}));
        EXPECT_EQ(dialog->get_transient_for(), &window);
        // In the second round this also proves that Cancel left the typed line in place.
        EXPECT_EQ(pageText(*view), "zero\none\ntwo\n") << "nothing is replaced before the answer";
        dialog->response(response);
        // The first dialog has to be gone before the next round, or the wait for a single dialog
        // could be met by the old one.
        ASSERT_TRUE(pumpUntil([&] { return dialogs().empty(); }));
    }
    EXPECT_TRUE(pumpUntil([&] { return !document->isDocumentEdited(); }));
    // The page, the document's mirror and the disk are checked apart, since a revert could reach
    // one and miss another. The file was not saved after the edit, so it still holds the text it
    // was opened with.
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
    // The bytes are not valid UTF-8: 0xe8 would open a three-byte sequence, but "m" follows it.
    // The document is read-only until it is converted.
    ASSERT_TRUE(document->readOnly());
    EXPECT_TRUE(enabled(window, "convertToUTF8"));

    window.lookup_action("convertToUTF8")->activate();
    ASSERT_TRUE(pumpUntil([&] { return dialogs().size() == 1; }));
    auto* dialog = dialogs().front();
    EXPECT_EQ(dialog->property_text().get_value(), "Convert “menu.md” to UTF-8?");
    EXPECT_EQ(dialog->get_transient_for(), &window);
    // Found by the widget names that the command gives them, so the layout around them may change
    // freely.
    auto* popup = named<Gtk::DropDown>(*dialog, "readings");
    auto* preview = named<Gtk::Label>(*dialog, "preview");
    ASSERT_TRUE(popup && preview);
    auto titles = std::dynamic_pointer_cast<Gtk::StringList>(popup->get_model());
    ASSERT_TRUE(titles);
    // With a single reading there would be no other one to switch to, and the check of the preview
    // below would mean nothing.
    ASSERT_GT(titles->get_n_items(), 1u);
    EXPECT_EQ(titles->get_string(0), "Western (Windows Latin 1)");
    EXPECT_EQ(preview->get_text(), "Crème brûlée");
    // Looked up by title because only the first place in the list is fixed by this test. In Mac OS
    // Roman the byte 0xe8 reads as "Ë", so the preview has to change.
    for (guint i = 0; i < titles->get_n_items(); ++i)
        if (titles->get_string(i) == "Western (Mac OS Roman)") popup->set_selected(i);
    EXPECT_NE(preview->get_text(), "Crème brûlée") << "the preview follows the chosen reading";
    // Back to the Windows reading before the answer, since OK converts whichever reading is
    // selected at that moment.
    popup->set_selected(0);
    dialog->response(Gtk::ResponseType::OK);

    // Waiting on the file covers the whole chain: the answer, the new text through the page, and
    // the save that follows.
    EXPECT_TRUE(pumpUntil([&] { return fileText(*document->filePath()) == "Crème brûlée\n"; }))
        << fileText(*document->filePath());
    EXPECT_EQ(pageText(*view), "Crème brûlée\n");
    EXPECT_FALSE(document->readOnly());
    EXPECT_FALSE(document->isDocumentEdited());
    // Once the file is UTF-8 there is nothing left to convert, so the action has to go out by
    // itself.
    EXPECT_TRUE(pumpUntil([&] { return !enabled(window, "convertToUTF8"); }));
}

TEST_F(EditorDocumentTest, TypingIntoALockedFileOffersToUnlockItOnce) {
    Gtk::init_gtkmm_internals();
    const auto view = hookedSpare();
    const auto document = open("locked.md", "text\n");
    const ImmutableFile locked(*document->filePath());
    // Setting the flag needs privileges and a file system that supports it, so the test is skipped
    // where either is lacking.
    if (!locked.set || ::geteuid() != 0) GTEST_SKIP() << "the immutable flag cannot be set and cleared here";
    // The file was opened before the flag was set, so the document has to look at it again to
    // notice the lock.
    document->syncReadOnly();
    routeEdits(document);
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    ASSERT_TRUE(document->readOnly());

    // Inserts one "x" at the start as user input, the same way each time, so that refused and
    // accepted edits can be told apart by the text alone.
    const auto type = [&] { script(*view, "tovra.view.dispatch({changes: {from: 0, insert: 'x'}, userEvent: 'input'}); return true;"); };
    type();
    ASSERT_TRUE(pumpUntil([&] { return dialogs().size() == 1; }));
    type();
    // That nothing appears cannot be waited for as a condition. The loop runs for a fixed 300 ms
    // instead, which gives a second alert time to show up.
    pumpFor(std::chrono::milliseconds(300));
    ASSERT_EQ(dialogs().size(), 1u) << "a second refused edit while the alert is up shows nothing more";
    auto* dialog = dialogs().front();
    EXPECT_EQ(dialog->property_text().get_value(), "The file “locked.md” is locked.");
    EXPECT_EQ(buttons(*dialog), (std::vector<std::string>{"Unlock", "Duplicate", "Cancel"}));
    // Both refused edits left no trace in the page.
    EXPECT_EQ(pageText(*view), "text\n");

    // 1 is the value of `unlockChoice` in the command's code; the two have to stay equal.
    dialog->response(1);  // Unlock
    EXPECT_TRUE(pumpUntil([&] { return !document->readOnly(); }));
    EXPECT_FALSE(document->askingToUnlock());
    type();
    // Exactly one "x" is expected: the two edits refused earlier must not be replayed after the
    // unlock.
    EXPECT_TRUE(pumpUntil([&] { return document->mirror()->text() == "xtext\n"; })) << document->mirror()->text();
}

TEST_F(EditorDocumentTest, TheSubtitleMarksALockedFileAndReadingModeReadOnly) {
    const auto view = hookedSpare();
    // Written and locked before the document exists, so the read-only mark has to come from the
    // opening itself.
    const auto file = files.write("locked.md", "one two\n");
    // Root writes through any mode: it is locked with the immutable flag, anyone else by the mode.
    std::optional<ImmutableFile> immutable;
    if (::geteuid() == 0) {
        immutable.emplace(file);
        if (!immutable->set) GTEST_SKIP() << "the immutable flag cannot be set here";
    } else {
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    }
    const auto document = MarkdownDocument::open(file, documentServices());
    routeEdits(document);
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto* toolbar = controller->window()->toolbar();
    ASSERT_TRUE(toolbar);
    const auto subtitleIs = [&](const std::string& want) { return pumpUntil([&] { return toolbar->subtitle() == want; }); };
    EXPECT_TRUE(subtitleIs("2 words — Read-Only")) << toolbar->subtitle();

    // The order matters: the mode of an immutable file cannot be changed, so the flag object goes
    // first and the `chmod` follows. When the mode was the lock, the reset does nothing and the
    // `chmod` lifts it.
    immutable.reset();
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    // Changing the lock from outside does not update the document here; the call makes it read the
    // file's state again.
    document->syncReadOnly();
    EXPECT_TRUE(subtitleIs("2 words")) << toolbar->subtitle();

    // The file is writable by now, so the mark has to come from reading mode alone.
    document->setReading(true);
    document->syncReadOnly();
    EXPECT_TRUE(subtitleIs("2 words — Read-Only")) << toolbar->subtitle();
    document->setReading(false);
    document->syncReadOnly();
    EXPECT_TRUE(subtitleIs("2 words")) << toolbar->subtitle();
}

TEST_F(EditorDocumentTest, TheSavePanelProposesANameAndTheSidebarFolderAndOffersMarkdownOnly) {
    Gtk::init_gtkmm_internals();
    const auto view = hookedSpare();
    const auto document = untitled();
    routeEdits(document);
    const auto notes = files.path() / "notes";
    std::filesystem::create_directories(notes);
    // Added before the window is shown, so that the window's tab can get this sidebar. The lambda
    // refers to `notes`, which has to outlive the window's construction.
    services->features.push_back(fakeSidebarFeature([&] {
        auto sidebar = std::make_unique<FakeSidebar>();
        sidebar->setRoot(notes, false);
        return sidebar;
    }));
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    script(*view, "tovra.view.dispatch({changes: {from: 0, insert: '# Trip to Lyon\\n'}, userEvent: 'input'}); return true;");
    // The proposed name is taken from the text, so the heading must have reached the document
    // before the panel opens.
    ASSERT_TRUE(pumpUntil([&] { return document->mirror()->text() == "# Trip to Lyon\n"; }));

    controller->window()->gtkWindow().lookup_action("saveDocument")->activate();
    auto* panel = EditorDocumentTest::panel();
    ASSERT_TRUE(panel) << "no save panel";
    // The heading "# Trip to Lyon" gives the name without its mark and with ".md" added.
    EXPECT_EQ(panel->get_current_name(), "Trip to Lyon.md");
    // The panel takes its folder once it has loaded it.
    ASSERT_TRUE(pumpUntil([&] { return panel->get_current_folder() != nullptr; }));
    EXPECT_EQ(panel->get_current_folder()->get_path(), notes.string());
    const auto filters = panel->get_filters();
    EXPECT_EQ(filters->get_n_items(), 1u) << "Markdown only";

    // A name other than the proposed one shows that the file goes where the panel says.
    panel->set_current_name("trip.md");
    panel->response(Gtk::ResponseType::ACCEPT);
    const auto saved = notes / "trip.md";
    // The path and the edited state are awaited together, because the save finishes on a later
    // turn than the panel's answer.
    EXPECT_TRUE(pumpUntil([&] { return document->filePath() == saved && !document->isDocumentEdited(); }));
    EXPECT_EQ(fileText(saved), "# Trip to Lyon\n");
}

// One recorded call of the fake's `onMoveFile`, shared by the Move To and Rename tests. The
// members stand in the order of its arguments, which the brace initialisation relies on.
struct Move {
    std::filesystem::path from, to;
    std::optional<std::filesystem::path> root;
    std::string action;
};

TEST_F(EditorDocumentTest, MoveToAsksWhereAndHandsTheMoveOnWithTheProjectFolder) {
    Gtk::init_gtkmm_internals();
    const auto project = files.path();
    services->features.push_back(fakeSidebarFeature([&] {
        auto sidebar = std::make_unique<FakeSidebar>();
        sidebar->setRoot(project, false);
        return sidebar;
    }));
    const auto view = hookedSpare();
    const auto document = open("notes/trips/trip.md", "text\n");
    std::vector<Move> moves;
    // Offered before the action runs, since `moveDocument` returns without a panel when no
    // NoteFiles is on offer.
    FakeNoteFiles noteFiles{services->offers};
    noteFiles.onMoveFile = [&](const std::filesystem::path& from, const std::filesystem::path& to,
                               const std::optional<std::filesystem::path>& root, const std::string& action) {
        moves.push_back({from, to, root, action});
        // A text means failure, so this one answer serves both checks: what was handed over, and
        // that a refused move is reported.
        return std::optional<std::string>("“trip.md” couldn’t be moved.");
    };
    const auto controller = shown(document);
    ASSERT_TRUE(controller);

    controller->window()->gtkWindow().lookup_action("moveDocument")->activate();
    auto* panel = EditorDocumentTest::panel();
    ASSERT_TRUE(panel) << "no panel";
    EXPECT_EQ(panel->get_current_name(), "trip.md");
    // The panel takes its folder once it has loaded it.
    ASSERT_TRUE(pumpUntil([&] { return panel->get_current_folder() != nullptr; }));
    EXPECT_EQ(panel->get_current_folder()->get_path(), (project / "notes" / "trips").string());
    panel->set_current_name("voyage.md");
    panel->response(Gtk::ResponseType::ACCEPT);
    ASSERT_TRUE(pumpUntil([&] { return !moves.empty(); }));
    // `to` joins the panel's folder and the new name, while `from` is still the path the document
    // had when the panel opened.
    EXPECT_EQ(moves.front().from, project / "notes" / "trips" / "trip.md");
    EXPECT_EQ(moves.front().to, project / "notes" / "trips" / "voyage.md");
    // Links anywhere in the project follow, not only those beside the file.
    EXPECT_EQ(moves.front().root, project);
    EXPECT_EQ(moves.front().action, "Move");
    EXPECT_TRUE(pumpUntil([&] { return dialogs().size() == 1; })) << "a refused move says why";
}

// Rename… opens a field under the title with the file's name, its base name selected; what is
// typed there renames the file in its folder, and a name no file may have is refused first.
TEST_F(EditorDocumentTest, RenameTakesANewNameUnderTheTitle) {
    Gtk::init_gtkmm_internals();
    const auto view = hookedSpare();
    const auto document = open("trip.md", "text\n");
    std::vector<Move> moves;
    FakeNoteFiles noteFiles{services->offers};
    noteFiles.onMoveFile = [&](const std::filesystem::path& from, const std::filesystem::path& to,
                               const std::optional<std::filesystem::path>& root, const std::string& action) {
        moves.push_back({from, to, root, action});
        // An empty optional means success. The fake moves nothing, so the document keeps its path
        // and the next round starts from "trip.md" again.
        return std::optional<std::string>();
    };
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    auto& window = controller->window()->gtkWindow();
    EXPECT_TRUE(enabled(window, "renameDocument"));

    // One typed text and its outcome. A case with no `renamedTo` and `refused` false is the
    // unchanged name, which must pass without a move and without a dialog.
    struct Case {
        const char* typed;
        std::optional<const char*> renamedTo;  // none: nothing moves
        bool refused;
    };
    const Case cases[] = {
        {"  voyage.md \n", "voyage.md", false},  // the field's white space is not the name's
        {"trip.md", std::nullopt, false},        // unchanged
        {"a/b.md", std::nullopt, true},
        {"..", std::nullopt, true},
        {"", std::nullopt, true},
    };
    // Dialogs left over from earlier tests of this process.
    for (auto* dialog : dialogs()) dialog->response(Gtk::ResponseType::OK);
    // The loop below counts dialogs, so it has to start from none.
    ASSERT_TRUE(pumpUntil([&] { return dialogs().empty(); }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        moves.clear();
        window.lookup_action("renameDocument")->activate();
        auto* popover = feature<DocumentCommands>(*controller)->renamePopover();
        // Read straight after the activation: the popover is created within the call, not on a
        // later turn.
        ASSERT_TRUE(popover) << "no name field";
        auto* entry = dynamic_cast<Gtk::Entry*>(popover->get_child());
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->get_text(), "trip.md");
        int start = 0, end = 0;
        ASSERT_TRUE(pumpUntil([&] { return entry->get_selection_bounds(start, end); }));
        // "trip.md" without its extension is four characters, so the selection runs from 0 to 4.
        EXPECT_EQ(std::pair(start, end), std::pair(0, 4)) << "the base name is selected";
        entry->set_text(c.typed);
        g_signal_emit_by_name(entry->gobj(), "activate");  // Enter
        // The member is emptied while the signal is still running, although the popover itself is
        // unparented on a later turn. That is what lets the next round open a new field.
        EXPECT_EQ(feature<DocumentCommands>(*controller)->renamePopover(), nullptr);
        if (c.renamedTo) {
            ASSERT_EQ(moves.size(), 1u);
            EXPECT_EQ(moves.front().from, files.path() / "trip.md");
            EXPECT_EQ(moves.front().to, files.path() / *c.renamedTo);
            EXPECT_EQ(moves.front().action, "Rename");
            // No sidebar was added in this test, so `linkRoot` has no folder to give.
            EXPECT_EQ(moves.front().root, std::nullopt) << "no project folder: the file's own";
        } else {
            EXPECT_TRUE(moves.empty());
        }
        // A refusal shows exactly one dialog; a rename or an unchanged name shows none.
        EXPECT_EQ(dialogs().size(), c.refused ? 1u : 0u);
        for (auto* dialog : dialogs()) dialog->response(Gtk::ResponseType::OK);
        ASSERT_TRUE(pumpUntil([&] { return dialogs().empty(); }));
    }
}

TEST_F(EditorDocumentTest, DuplicateOpensAnEditableCopyInTheSameEncoding) {
    const auto view = hookedSpare();
    const auto document = open("menu.md", "Cr\xe8me\n");
    std::vector<std::shared_ptr<MarkdownDocument>> shownCopies;
    FakeAppDocuments documents{services->offers};
    // The fake opens no window. It keeps the copy alive so that it can be examined below.
    documents.onShowNewDocument = [&](const std::shared_ptr<MarkdownDocument>& copy) { shownCopies.push_back(copy); };
    const auto controller = shown(document);
    ASSERT_TRUE(controller);
    // The lone 0xe8 byte is not valid UTF-8, so the source cannot be edited as it stands.
    ASSERT_TRUE(document->readOnly());

    controller->window()->gtkWindow().lookup_action("duplicateDocument")->activate();
    // No pumping is needed: the copy is made and handed over within the activation.
    ASSERT_EQ(shownCopies.size(), 1u);
    const auto& copy = shownCopies.front();
    EXPECT_EQ(copy->mirror()->text(), "Crème\n");
    // The copy keeps the source's encoding rather than turning to UTF-8, and counts it as
    // confirmed, which goes with its being editable.
    EXPECT_EQ(copy->encoding(), document->encoding());
    EXPECT_TRUE(copy->encodingConfirmed());
    EXPECT_FALSE(copy->readOnly());
    // The copy has no file yet, so saving it would go through the save panel and leave the
    // source's file alone.
    EXPECT_FALSE(copy->filePath());
    EXPECT_TRUE(document->readOnly()) << "the source stays read-only";
}

}  // namespace
}  // namespace tovra::test
