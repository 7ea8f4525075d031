// ImageRenameTest.cpp - a renamed image's rewrite in a window as the application makes it: the
// images feature rewrites the links, the context menu takes the page's image.rename, and undo
// and redo move the file.
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "assets/FileIdentity.hpp"
#include "contextmenu/ContextMenuFeature.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "testing/FakeQuietFiles.hpp"
#include "images/ImagesFeature.hpp"
#include "web/PageKind.hpp"

namespace tovra::test {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The window as the application makes it for a renamed image: its context menu takes the
// page's image.rename, and a rename is taken back with a plain move.
class ImageRenameTest : public FeatureTest<makeImages, makeContextMenu> {
protected:
    void SetUp() override {
        FeatureTest::SetUp();
        quiet.emplace(services->offers);
        quiet->onMove = [](const std::filesystem::path& from, const std::filesystem::path& to) -> std::optional<std::string> {
            std::error_code failed;
            std::filesystem::rename(from, to, failed);
            return failed ? std::optional(failed.message()) : std::nullopt;
        };
    }

    /// a.png renamed to b.png, as Rename Image File… leaves it before the rewrite.
    RenameRecord renamed() {
        const auto a = files.write("a.png", "A");
        RenameRecord record{a, files / "b.png", FileIdentity::of(a)};
        std::filesystem::rename(a, record.to);
        return record;
    }
    void command(EditorController& controller, const char* id) {
        controller.call(PageKind::cmdExecute, {{"commandId", id}}, [](const BridgeResult&) {});
    }

    std::optional<FakeQuietFiles> quiet;
};

// Undo of the rewrite restores the links and has the file moved back; redo does both again.
// Once another file holds the new name, undo restores the text but moves nothing.
TEST_F(ImageRenameTest, UndoAndRedoOfARenamingRewriteMoveTheFile) {
    const auto document = open("Trip.md", "![](a.png) and ![](a.png)\n");
    const auto controller = shown(document);
    auto* images = feature<ImagesFeature>(*controller);
    ASSERT_TRUE(images);
    const auto record = renamed();
    std::optional<std::optional<int>> changed;
    images->rewriteImage("a.png", "b.png", record, [&](std::optional<int> count) { changed = count; });
    ASSERT_TRUE(pumpUntil([&] { return changed.has_value(); }));
    EXPECT_EQ(*changed, 2);
    EXPECT_EQ(pageText(*controller->web()), "![](b.png) and ![](b.png)\n");

    command(*controller, "undo");
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(record.from); }));
    EXPECT_FALSE(std::filesystem::exists(record.to));
    EXPECT_EQ(pageText(*controller->web()), "![](a.png) and ![](a.png)\n");
    command(*controller, "redo");
    ASSERT_TRUE(pumpUntil([&] { return std::filesystem::exists(record.to); }));
    EXPECT_FALSE(std::filesystem::exists(record.from));
    EXPECT_EQ(pageText(*controller->web()), "![](b.png) and ![](b.png)\n");

    std::filesystem::remove(record.to);
    files.write("b.png", "another");
    command(*controller, "undo");
    std::string alert;
    ASSERT_TRUE(pumpUntil([&] { return !(alert.empty() ? alert = answerAlert() : alert).empty(); }));
    EXPECT_EQ(alert, "“b.png” is now a different file, so it wasn’t renamed.");
    EXPECT_EQ(pageText(*controller->web()), "![](a.png) and ![](a.png)\n");
    EXPECT_FALSE(std::filesystem::exists(record.from));
    EXPECT_EQ(contents(record.to), "another");
}

// A page that cannot take the rewrite (nothing links the image) gets the file moved back at once.
TEST_F(ImageRenameTest, ARewriteThatChangesNothingTakesTheRenameBack) {
    const auto document = open("Trip.md", "no images\n");
    const auto controller = shown(document);
    const auto record = renamed();
    std::optional<std::optional<int>> changed;
    feature<ImagesFeature>(*controller)->rewriteImage("a.png", "b.png", record,
                                                       [&](std::optional<int> count) { changed = count; });
    ASSERT_TRUE(pumpUntil([&] { return changed.has_value(); }));
    EXPECT_EQ(*changed, 0);
    EXPECT_EQ(contents(record.from), "A");
    EXPECT_FALSE(std::filesystem::exists(record.to));
}

}  // namespace
}  // namespace tovra::test
