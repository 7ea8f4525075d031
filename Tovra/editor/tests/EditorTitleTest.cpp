// EditorTitleTest.cpp - the window's title and the page's base folder follow the document's
// edited state and location.
#include <gtkmm.h>

#include "editor/EditorWindow.hpp"
#include "editor/tests/EditorTestSupport.hpp"

namespace tovra::test {
namespace {

class EditorTitleTest : public EditorTest {
protected:
    std::string windowTitle(const EditorController& controller) {
        return controller.window()->gtkWindow().get_title();
    }
};

TEST_F(EditorTitleTest, TheTitleAndTheBaseFolderFollowTheEditedStateAndTheFile) {
    // Must come before shown(): the window made next takes this view, and without the hooks
    // nothing would be recorded.
    const auto view = hookedSpare();
    const auto document = open("notes/draft.md", "# Draft\n");
    const auto controller = shown(document);
    EXPECT_EQ(controller->title(), "draft.md");
    EXPECT_EQ(windowTitle(*controller), "draft.md");

    document->updateChangeCount(MarkdownDocument::ChangeType::done);
    EXPECT_EQ(controller->title(), "draft.md \u2022");
    EXPECT_EQ(windowTitle(*controller), "draft.md \u2022");
    document->updateChangeCount(MarkdownDocument::ChangeType::cleared);
    EXPECT_EQ(windowTitle(*controller), "draft.md");

    // Moved, as Save As or a rename does.
    document->setFilePath(files / "archive" / "final.md");
    EXPECT_EQ(windowTitle(*controller), "final.md");
    // Attaching sends no doc.base, so the three are the edit, the cleared edit and the move: a
    // change of edited state sends the base again although the folder is the same.
    ASSERT_TRUE(pumpUntil([&] { return heard(*view, "doc.base").size() == 3; }));
    const auto bases = heard(*view, "doc.base");
    // The name goes without its extension: notes/draft.md gives the folder notes and the name
    // draft.
    EXPECT_EQ(bases[0], (json{{"baseDir", (files / "notes").string()}, {"name", "draft"}, {"home", g_get_home_dir()}}));
    EXPECT_EQ(bases[2], (json{{"baseDir", (files / "archive").string()}, {"name", "final"}, {"home", g_get_home_dir()}}));
}

TEST_F(EditorTitleTest, AnUntitledDocumentIsTitledAsSuchAndHasNoBaseFolder) {
    const auto view = hookedSpare();
    const auto document = untitled();
    const auto controller = shown(document);
    EXPECT_EQ(windowTitle(*controller), "Untitled");
    document->updateChangeCount(MarkdownDocument::ChangeType::done);
    EXPECT_EQ(windowTitle(*controller), "Untitled \u2022");
    // The edit causes this one message; without a file, folder and name are empty strings but home
    // is still filled in.
    ASSERT_TRUE(pumpUntil([&] { return heard(*view, "doc.base").size() == 1; }));
    EXPECT_EQ(heard(*view, "doc.base")[0], (json{{"baseDir", ""}, {"name", ""}, {"home", g_get_home_dir()}}));
}

TEST_F(EditorTitleTest, BeforeThePageIsAttachedOnlyTheTitleChanges) {
    const auto view = hookedSpare("control.hold = true; return true;");
    const auto document = open("held.md", "x");
    const auto controller = EditorController::create(services, document);
    document->addWindowController(controller);
    document->updateChangeCount(MarkdownDocument::ChangeType::done);
    EXPECT_EQ(controller->title(), "held.md \u2022");
    releaseAttach(*view, false);
    ASSERT_TRUE(pumpUntil([&] { return controller->attached(); }));
    // The edit made while the attach was held is not sent afterwards as a doc.base.
    EXPECT_TRUE(heard(*view, "doc.base").empty());
}

TEST_F(EditorTitleTest, EveryWindowOnTheDocumentFollowsIt) {
    const auto document = open("shared.md", "x");
    const auto first = shown(document);
    const auto second = first->newWindowForDocument();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->window(), first->window()) << "a window of its own";
    EXPECT_TRUE(second->window()->visible());
    document->updateChangeCount(MarkdownDocument::ChangeType::done);
    EXPECT_EQ(windowTitle(*first), "shared.md \u2022");
    EXPECT_EQ(windowTitle(*second), "shared.md \u2022");
}

}  // namespace
}  // namespace tovra::test
