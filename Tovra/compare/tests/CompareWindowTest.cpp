// CompareWindowTest.cpp - File ▸ Compare With in a real window with a real page: the actions'
// states, the chooser where the document is, a cancelled chooser, and a file's live review.
#include <gtk/gtk.h>
#include <gtkmm.h>

#include "compare/CompareFeature.hpp"
#include "compare/Comparison.hpp"
#include "compare/Comparisons.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/TestEnv.hpp"

namespace fs = std::filesystem;

namespace tovra::test {
namespace {

class CompareWindowTest : public FeatureTest<makeCompare> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        comparisons = std::make_shared<Comparisons>(CompareServices{.mainQueue = queue, .scheduler = docScheduler});
        services->comparisons = comparisons;
    }

    static std::optional<bool> enabled(EditorController& controller, const char* name) {
        const auto action = controller.window()->gtkWindow().lookup_action(name);
        return action ? std::optional(action->get_enabled()) : std::nullopt;
    }
    /// The chooser on show, once it is.
    static GtkWidget* chooser() {
        GtkWidget* found = nullptr;
        pumpUntil([&] {
            GListModel* windows = gtk_window_get_toplevels();
            for (guint i = 0; !found && i < g_list_model_get_n_items(windows); ++i) {
                auto* window = static_cast<GtkWidget*>(g_list_model_get_item(windows, i));
                if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(window)) found = window;
                g_object_unref(window);
            }
            return found != nullptr;
        });
        return found;
    }
    int deleted(EditorController& controller) {
        return script(*controller.web(), "return document.querySelectorAll('.cm-deletedChunk').length;").get<int>();
    }

    std::shared_ptr<Comparisons> comparisons;
};

TEST_F(CompareWindowTest, TheActionsFollowTheDocument) {
    const auto document = open("Notes/A.md", "one\ntwo\n");
    const auto controller = shown(document);
    EXPECT_EQ(enabled(*controller, "compareWithFile"), true);
    EXPECT_EQ(enabled(*controller, "compareWithVersion"), true);
    document->setReading(true);
    controller->validateActions();
    EXPECT_EQ(enabled(*controller, "compareWithFile"), false);
    EXPECT_EQ(enabled(*controller, "compareWithVersion"), false);
    document->setReading(false);
    document->setConflictInProgress(true);
    controller->validateActions();
    EXPECT_EQ(enabled(*controller, "compareWithFile"), false);
    document->setConflictInProgress(false);
}

TEST_F(CompareWindowTest, TheChooserStartsAtTheDocumentAndAFileIsReviewedLive) {
    const auto document = open("Notes/A.md", "one\ntwo\nthree\n");
    files.write("Notes/B.md", "one\nTWO\nthree\n");
    const auto controller = shown(document);
    auto& comparison = feature<CompareFeature>(*controller)->comparison();
    auto* window = GTK_WIDGET(controller->window()->gtkWindow().gobj());

    // Cancelled: nothing starts.
    gtk_widget_activate_action(window, "win.compareWithFile", nullptr);
    auto* dialog = chooser();
    ASSERT_TRUE(dialog);
    GFile* folder = nullptr;
    // The chooser takes its folder as it loads it.
    ASSERT_TRUE(pumpUntil([&] { return (folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))); }));
    char* path = g_file_get_path(folder);
    EXPECT_EQ(fs::path(path), files / "Notes");
    g_free(path);
    g_object_unref(folder);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(pumpUntil([&] { return !gtk_widget_get_visible(dialog); }));
    EXPECT_EQ(comparisons->comparisons(), 0);
    EXPECT_EQ(comparison.lastComparison(), 0);

    // B.md compared (the chooser's answer is typed by the user in the end-to-end test): the page
    // shows the differences, and B.md is watched.
    comparison.compare(files / "Notes/B.md");
    ASSERT_TRUE(pumpUntil([&] { return comparison.comparedFile() != nullptr; }));
    EXPECT_EQ(comparison.lastComparison(), 1);
    EXPECT_EQ(deleted(*controller), 1);

    // A rewrite by another program reaches the review.
    writeFile(files / "Notes/B.md", "ONE\nTWO\nthree\n");
    const auto changed = [&] {
        return script(*controller->web(), "return document.querySelectorAll('.cm-changedLine').length;").get<int>();
    };
    EXPECT_TRUE(pumpUntil([&] { return changed() == 2; }));
    EXPECT_EQ(deleted(*controller), 1);
}

}  // namespace
}  // namespace tovra::test
