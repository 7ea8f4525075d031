// WikiLinksEndToEndTest.cpp - the real tovra program on a private X server, driven with xdotool as
// a user would: a Ctrl+click on a wiki link with a fragment shows the other note at its heading,
// and one on a link to a missing note offers it, and Return makes and opens it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"
#include "app/tests/RealProgram.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using tovra::test::TempDir;
using tovra::test::fileText;
using tovra::test::nonEmptyLines;
using tovra::test::Program;
using tovra::test::shellOutput;
using tovra::test::waitFor;


TEST(WikiLinksEndToEnd, ACtrlClickShowsTheNoteAtItsHeadingOrOffersAMissingOne) {
    const std::string xdotool = TOVRA_XDOTOOL;
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    TempDir home;
    // Links side by side, so that a click anywhere on their lines hits one: those to B above,
    // those to the missing C below.
    std::string a;
    for (int i = 0; i < 40; ++i) a += "[[B#Part]]";
    a += "\n\n";
    for (int i = 0; i < 80; ++i) a += "[[C]]";
    a += "\n";
    const auto noteA = home.write("Notes/A.md", a);
    std::string b = "# B\n\n";
    for (int i = 0; i < 120; ++i) b += "filler line\n\n";
    home.write("Notes/B.md", b + "## Part\n\nthe part\n");

    Program app(home, {noteA.string()}, false);
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.waitForLog("window revealed: A.md")) << app.log();
    const auto windows = nonEmptyLines(shellOutput(xdotool + " search --name '^A.md$'"));
    ASSERT_EQ(windows.size(), 1u) << app.log();
    const auto& window = windows.front();

    // In window coordinates: the text column begins right of the sidebar, under the toolbar.
    shellOutput(xdotool + " mousemove --sync --window " + window + " 500 180 keydown ctrl click 1 keyup ctrl");
    ASSERT_TRUE(app.waitForLog("window shown: B.md")) << app.log();
    EXPECT_TRUE(app.waitForLog("link fragment revealed: Part")) << app.log();

    // Back to A: B came as a tab of A's window, whose tab bar now shows, A's tab first.
    int top = 180;
    if (shellOutput(xdotool + " getwindowname " + window) != "A.md\n") {
        shellOutput(xdotool + " mousemove --sync --window " + window + " 200 92 click 1");
        ASSERT_TRUE(waitFor([&] { return shellOutput(xdotool + " getwindowname " + window) == "A.md\n"; })) << app.log();
        top += 36;
    }
    const auto focused = shellOutput(xdotool + " getwindowfocus");
    shellOutput(xdotool + " mousemove --sync --window " + window + " 400 " + std::to_string(top + 150) +
        " keydown ctrl click 1 keyup ctrl");
    ASSERT_TRUE(app.waitForLog("missing note offered: C.md")) << app.log();
    // The sheet takes the keyboard once it shows; Return chooses its default button, Create.
    ASSERT_TRUE(waitFor([&] { return shellOutput(xdotool + " getwindowfocus") != focused; }));
    shellOutput(xdotool + " key Return");
    ASSERT_TRUE(app.waitForLog("window shown: C.md")) << app.log();
    const auto noteC = home.path() / "Notes/C.md";
    EXPECT_TRUE(fs::is_regular_file(noteC));
    EXPECT_EQ(fs::file_size(noteC), 0u);

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
    EXPECT_EQ(app.log().find("CRITICAL"), std::string::npos) << app.log();
}

}  // namespace
