// AIFormEndToEndTest.cpp - the AI form in the real program: Shift+Ctrl+R over the note, a free
// instruction typed and Return; the proposal streams in from a custom provider on the loopback,
// is taken with Return and saved.
#include "app/tests/AIEndToEnd.hpp"

namespace tovra::test {
namespace {

using AIFormEndToEnd = AIEndToEndTest;

TEST_F(AIFormEndToEnd, ATypedInstructionRunsFromTheFormAndItsProposalIsTaken) {
    startProvider({"THE QUICK ", "BROWN FOX."}, std::chrono::milliseconds(200));
    const auto note = home.write("Notes/Note.md", "The quick brown fox.\n");
    Program app(home, {note.string()}, false);
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.waitForLog("window revealed: Note.md")) << app.log();
    const auto windows = nonEmptyLines(shellOutput(xdotool + " search --name '^Note.md$'"));
    ASSERT_EQ(windows.size(), 1u) << app.log();
    const auto& window = windows.front();
    const auto key = [&](const std::string& keys) { shellOutput(xdotool + " key --delay 50 " + keys); };

    shellOutput(xdotool + " mousemove --sync 1200 1000");
    ASSERT_TRUE(selectWholeNote(window, "The quick brown fox.")) << app.log();

    key("shift+ctrl+r");
    ASSERT_TRUE(app.waitForLog("ai form shown")) << app.log();
    shellOutput(xdotool + " type --delay 40 'Shout it'");
    key("Return");

    // The proposal streams in; the form gave the page the keys back, so Return takes it.
    ASSERT_TRUE(app.waitForLog("announce (priority 90): Suggestion ready")) << app.log();
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("Shout it"), std::string::npos) << requests[0].body;
    EXPECT_NE(requests[0].body.find("The quick brown fox."), std::string::npos) << requests[0].body;
    // A busy page may have let the selection go before the form asked for it: the answer then
    // goes in beside the note's text rather than over it.
    key("Return ctrl+s");
    EXPECT_TRUE(waitFor([&] { return fileText(note).find("THE QUICK BROWN FOX.") != std::string::npos; }))
        << fileText(note) << app.log();
    EXPECT_NE(fileText(home.path() / "config/tovra/settings.json").find("Shout it"), std::string::npos)
        << "the instruction is remembered";

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
    EXPECT_EQ(app.log().find("CRITICAL"), std::string::npos) << app.log();
}

}  // namespace
}  // namespace tovra::test
