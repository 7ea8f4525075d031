// AIDocumentEndToEndTest.cpp - the whole-document commands in the real program against a custom
// provider on the loopback: Review Whole Document's suggestion kept and saved, then Translate
// Document… into German opening the translation beside the note in a window of its own.
#include "app/tests/AIEndToEnd.hpp"

namespace tovra::test {
namespace {

using AIDocumentEndToEnd = AIEndToEndTest;

TEST_F(AIDocumentEndToEnd, AReviewIsKeptAndSavedAndATranslationOpensBesideTheNote) {
    startProvider([](const HttpServer::Request& request) {
        const bool translating = request.body.find("You translate") != std::string::npos;
        return std::vector<std::string>{translating ? "Der schnelle braune Fuchs." : "The quick brown fox."};
    });
    const auto note = home.write("Notes/Note.md", "Teh quik brwn fox.\n");
    Program app(home, {note.string()}, false);
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.waitForLog("window revealed: Note.md")) << app.log();
    const auto windows = nonEmptyLines(shellOutput(xdotool + " search --name '^Note.md$'"));
    ASSERT_EQ(windows.size(), 1u) << app.log();
    const Keyboard keyboard;

    // Review Whole Document…, the first action in its sheet: the suggestion shows.
    ASSERT_TRUE(keyboard.aiMenuItem(windows.front(), 1, "Return", [&] { return app.logs("announce (priority 90): Reviewing"); })) << app.log();
    ASSERT_TRUE(app.waitForLog("announce (priority 90): 1 suggested change")) << app.log();
    EXPECT_EQ(server->requestCount(), 1u);
    // Keep All in the suggestions' bar, at the top of the editor column by the window's right
    // edge; then save.
    shellOutput(xdotool + " mousemove --sync --window " + windows.front() + " 763 91 click 1");
    keyboard.key("ctrl+s");
    EXPECT_TRUE(waitFor([&] { return fileText(note) == "The quick brown fox.\n"; })) << fileText(note) << app.log();

    // Translate Document…, German typed over the language the sheet holds: Note.de.md beside
    // the note, in a window of its own.
    ASSERT_TRUE(keyboard.aiMenuItem(
        windows.front(), 2, "Return", [&] { return app.logs("announce (priority 90): Translating"); }, "German"))
        << app.log();
    const auto translation = note.parent_path() / "Note.de.md";
    EXPECT_TRUE(waitFor([&] { return fileText(translation) == "Der schnelle braune Fuchs.\n"; })) << app.log();
    EXPECT_TRUE(waitFor([&] { return nonEmptyLines(shellOutput(xdotool + " search --onlyvisible --name '^Note.de.md$'")).size() == 1; }))
        << app.log();
    EXPECT_EQ(fileText(note), "The quick brown fox.\n");

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
    EXPECT_EQ(app.log().find("CRITICAL"), std::string::npos) << app.log();
}

}  // namespace
}  // namespace tovra::test
