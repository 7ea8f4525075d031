// ImageCleanupCommandTest.cpp - Clean Up Unused Images… in real windows: its messages, the list
// and its size, Cancel, an empty choice, a reference typed while the list is open, a folder
// that changed meanwhile, and the first of several failed moves.
#include <glib.h>
#include <gtkmm.h>

#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "images/ImageCleanupFeature.hpp"
#include "settings/Keys.hpp"
#include "testing/FakeAppDocuments.hpp"
#include "testing/TextProperty.hpp"

namespace fs = std::filesystem;
using Texts = std::pair<std::string, std::string>;

namespace tovra::test {
namespace {

// Pre-order walk: a widget is added before its children and siblings follow in child order, so
// results come in tree order. The start widget is tested too, and the type test also accepts
// subclasses of `type`.
void collect(GtkWidget* widget, GType type, std::vector<GtkWidget*>& found) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) found.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collect(child, type, found);
}

// Callers take front() of the result as the first match in tree order. That needs at least one
// match, since front() on an empty vector is undefined.
std::vector<GtkWidget*> below(GtkWidget* widget, GType type) {
    std::vector<GtkWidget*> found;
    collect(widget, type, found);
    return found;
}

class ImageCleanupCommandTest : public FeatureTest<makeImageCleanup> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        // The base SetUp has to run before this line, which dereferences `services`.
        appDocuments.emplace(services->offers);
        // The callback returns the member as it stands at the time of the call, so a test can
        // change `openDocuments` later. Each call is counted, which is how a test can tell that a
        // silent run has got as far as its re-check.
        appDocuments->onOpenDocuments = [this] {
            ++openReads;
            return openDocuments;
        };
    }

    /// A shown window on Notes/Trip.md holding `text`, with `images` in its images folder.
    std::shared_ptr<EditorController> window(const std::string& text, const std::vector<std::string>& images) {
        for (const auto& name : images) files.write("Notes/Trip.assets/" + name, "pixels");
        document = open("Notes/Trip.md", text);
        // The document under test is the one open document, so text typed into its window reaches
        // the command through this list before it is saved.
        openDocuments = {document};
        auto controller = shown(document);
        // The replacement mover keeps the tests away from the desktop's real Trash. It returns
        // nullopt for a completed move and otherwise the reason, which the failure dialog shows
        // under its message. `failMoves` is read at each move, so a test may set it after the
        // window is up.
        feature<ImageCleanupFeature>(*controller)->setMover([this](const fs::path& file) -> std::optional<std::string> {
            if (failMoves) return "no room for " + file.filename().string();
            // The rename needs an existing target folder. Creating it again for a second file does
            // nothing, and keeping it below `files` keeps the move inside the temporary tree.
            fs::create_directories(files / "trashed");
            fs::rename(file, files / "trashed" / file.filename());
            return std::nullopt;
        });
        return controller;
    }

    // Three outcomes: true, false, or nullopt when the window has no such action. Comparing with
    // optional(false) therefore proves that the action exists and is disabled, not that it is
    // missing.
    static std::optional<bool> enabled(EditorController& controller) {
        const auto action = controller.window()->gtkWindow().lookup_action("cleanUpImages");
        return action ? std::optional(action->get_enabled()) : std::nullopt;
    }
    static GtkWidget* visibleDialog() { return GTK_WIDGET(shownAlert()); }
    /// Runs the command and waits for its dialog.
    GtkWidget* run(EditorController& controller) {
        // Goes through the window's action by name, so the wiring of the command is tested as
        // well. If the action does nothing, the failure shows up as "no dialog" in waitForDialog.
        gtk_widget_activate_action(GTK_WIDGET(controller.window()->gtkWindow().gobj()), "win.cleanUpImages", nullptr);
        return waitForDialog();
    }
    GtkWidget* waitForDialog() {
        // A timeout is recorded but does not stop the test, and the method then returns null.
        EXPECT_TRUE(pumpUntil([] { return visibleDialog() != nullptr; })) << "no dialog";
        return visibleDialog();
    }
    /// The dialog's message and the text under it.
    static std::pair<std::string, std::string> texts(GtkWidget* dialog) {
        return {textProperty(dialog, "text"), textProperty(dialog, "secondary-text")};
    }
    /// Presses the dialog's button titled `title` and waits until the dialog has gone.
    void press(GtkWidget* dialog, const std::string& title) {
        for (GtkWidget* button : below(dialog, GTK_TYPE_BUTTON)) {
            if (GTK_IS_CHECK_BUTTON(button) || textProperty(button, "label") != title) continue;
            // What the answer shows may come up at once: wait for this dialog only.
            g_object_ref(dialog);
            // The reference taken above keeps the widget's memory valid: answering may destroy the
            // dialog while the wait below still asks whether it is visible.
            g_signal_emit_by_name(button, "clicked");
            EXPECT_TRUE(pumpUntil([&] { return !gtk_widget_get_visible(dialog); }));
            g_object_unref(dialog);
            return;
        }
        ADD_FAILURE() << "no button " << title;
    }
    // Answers with a response instead of looking for a button, and waits until no alert is left at
    // all. Use press() where the answer may bring up another dialog, because this wait would then
    // not end in time.
    void dismiss(GtkWidget* dialog) {
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        EXPECT_TRUE(pumpUntil([] { return visibleDialog() == nullptr; }));
    }
    /// The names of the list's rows and whether each is ticked.
    static std::vector<std::pair<std::string, bool>> rows(GtkWidget* dialog) {
        std::vector<std::pair<std::string, bool>> out;
        // Each row is a check button with its file name in a label inside it. Rows keep their tree
        // order, so comparisons with this result also check how the list is sorted.
        for (GtkWidget* box : below(dialog, GTK_TYPE_CHECK_BUTTON))
            out.emplace_back(textProperty(below(box, GTK_TYPE_LABEL).front(), "label"),
                             gtk_check_button_get_active(GTK_CHECK_BUTTON(box)));
        return out;
    }
    // Directory iteration has no defined order, hence the sort. It compares bytes and covers the
    // direct entries of the folder.
    std::vector<std::string> remaining() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(files / "Notes/Trip.assets")) names.push_back(entry.path().filename());
        std::ranges::sort(names);
        return names;
    }

    std::shared_ptr<MarkdownDocument> document;
    std::optional<FakeAppDocuments> appDocuments;
    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments;
    int openReads = 0;
    bool failMoves = false;
};

TEST_F(ImageCleanupCommandTest, SaysWhyNothingIsOffered) {
    const auto draft = untitled();
    const auto untitledWindow = shown(draft);
    EXPECT_TRUE(pumpUntil([&] { return enabled(*untitledWindow) == std::optional(false); })) << "an untitled document has no images folder to clean";
    // Called directly because the action is disabled here. The feature must still answer with a
    // message when it is reached without the action.
    feature<ImageCleanupFeature>(*untitledWindow)->cleanUpImages();
    auto* dialog = waitForDialog();
    EXPECT_EQ(texts(dialog), Texts("Save the document first", ""));
    dismiss(dialog);

    // One image is used by a link and the other is merely mentioned in prose. Both count as in
    // use, so nothing is left to offer.
    const auto controller = window("![](Trip.assets/a.png) and Trip.assets/b.png\n", {"a.png", "b.png"});
    EXPECT_TRUE(pumpUntil([&] { return enabled(*controller) == std::optional(true); }));
    dialog = run(*controller);
    EXPECT_EQ(texts(dialog), Texts("No Unused Images", "Every image in “Trip.assets” is in use."));
    dismiss(dialog);
}

TEST_F(ImageCleanupCommandTest, TheListOffersEveryUnusedImageTickedAndCancelKeepsThem) {
    // The images are created out of order, while the rows below are expected sorted by name.
    const auto controller = window("![](Trip.assets/used.png)\n", {"used.png", "b.png", "a.png", "c.png"});
    auto* dialog = run(*controller);
    EXPECT_EQ(texts(dialog), Texts("3 Unused Images", "The selected images will move to the Trash."));
    EXPECT_EQ(rows(dialog), (std::vector<std::pair<std::string, bool>>{{"a.png", true}, {"b.png", true}, {"c.png", true}}));
    auto* list = below(dialog, GTK_TYPE_SCROLLED_WINDOW).front();
    int width = 0, height = 0;
    gtk_widget_get_size_request(list, &width, &height);
    EXPECT_EQ(std::pair(width, height), std::pair(320, 128));
    press(dialog, "Cancel");
    EXPECT_EQ(remaining(), (std::vector<std::string>{"a.png", "b.png", "c.png", "used.png"}));

    // Seven more files join the three unused ones, which makes 10, without reopening the document:
    // each run looks at the folder afresh.
    for (int i = 0; i < 7; ++i) files.write("Notes/Trip.assets/more" + std::to_string(i) + ".png", "x");
    dialog = run(*controller);
    EXPECT_EQ(textProperty(dialog, "text"), "10 Unused Images");
    gtk_widget_get_size_request(below(dialog, GTK_TYPE_SCROLLED_WINDOW).front(), &width, &height);
    // The width stays at 320 while the height goes from 128 for 3 rows to 240 for 10. That is less
    // than in proportion, about 427, so a long list scrolls instead of stretching the dialog.
    EXPECT_EQ(std::pair(width, height), std::pair(320, 240));
    press(dialog, "Cancel");
    EXPECT_EQ(remaining().size(), 11u);
}

TEST_F(ImageCleanupCommandTest, OnlyImagesStillTickedAndStillUnusedAreMoved) {
    const auto controller = window("words\n", {"a.png", "b.png", "c.png"});
    auto* dialog = run(*controller);
    // Unticked, and named in the document while the list is open: both stay.
    for (GtkWidget* box : below(dialog, GTK_TYPE_CHECK_BUTTON))
        if (textProperty(below(box, GTK_TYPE_LABEL).front(), "label") == "c.png") gtk_check_button_set_active(GTK_CHECK_BUTTON(box), FALSE);
    script(*controller->web(), "tovra.view.dispatch({changes: {from: 0, insert: '![](Trip.assets/a.png) '}}); return true;");
    // The edit starts in the web view and reaches the native mirror later. Pressing the button
    // before that could let the re-check work on the old text and move a.png.
    ASSERT_TRUE(pumpUntil([&] { return document->mirror()->text().find("a.png") != std::string::npos; }));
    press(dialog, "Move to Trash");
    ASSERT_TRUE(pumpUntil([&] { return !fs::exists(files / "Notes/Trip.assets/b.png"); }));
    EXPECT_EQ(remaining(), (std::vector<std::string>{"a.png", "c.png"}));
    EXPECT_TRUE(fs::exists(files / "trashed/b.png"));

    // Nothing ticked: nothing moves and nothing is said.
    dialog = run(*controller);
    // The new scan leaves out a.png, which the text now names, and b.png, which has gone. The row
    // is ticked again: the earlier untick is not remembered.
    EXPECT_EQ(rows(dialog), (std::vector<std::pair<std::string, bool>>{{"c.png", true}}));
    for (GtkWidget* box : below(dialog, GTK_TYPE_CHECK_BUTTON)) gtk_check_button_set_active(GTK_CHECK_BUTTON(box), FALSE);
    // Taken once the dialog is up, so the reads of the scan that filled the list are not counted.
    const int reads = openReads;
    press(dialog, "Move to Trash");
    // The second scan reads the open documents once, the re-check once more: then it is done.
    ASSERT_TRUE(pumpUntil([&] { return openReads == reads + 2; }));
    // Runs whatever is still pending, so that a message queued at the end of the run would be
    // visible to the check that follows.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(visibleDialog(), nullptr);
    EXPECT_EQ(remaining(), (std::vector<std::string>{"a.png", "c.png"}));
}

TEST_F(ImageCleanupCommandTest, AFolderThatChangedOrMovesThatFailAreReported) {
    const auto controller = window("x\n", {"a.png", "b.png"});
    auto* dialog = run(*controller);
    // With this setting the images folder becomes Notes/assets, no longer the Trip.assets that was
    // listed. The new folder is created too, so the run meets a different folder and not a missing
    // one.
    defaults->set(keys::assetsFolder, AssetsFolder::shared);
    files.mkdir("Notes/assets");
    press(dialog, "Move to Trash");
    dialog = waitForDialog();
    EXPECT_EQ(texts(dialog), Texts("Images were not cleaned up", "“Trip.assets” changed while the list was open."));
    dismiss(dialog);
    EXPECT_EQ(remaining(), (std::vector<std::string>{"a.png", "b.png"}));

    // Back to the folder named after the document, so that the second run lists Trip.assets again.
    defaults->set(keys::assetsFolder, AssetsFolder::perFile);
    failMoves = true;
    dialog = run(*controller);
    press(dialog, "Move to Trash");
    dialog = waitForDialog();
    // Both moves fail, but the dialog reports the first in list order, a.png, and its reason.
    EXPECT_EQ(texts(dialog), Texts("“a.png” could not be moved to the Trash", "no room for a.png"));
    dismiss(dialog);
    EXPECT_EQ(remaining(), (std::vector<std::string>{"a.png", "b.png"}));
}

}  // namespace
}  // namespace tovra::test
