// FormsEndToEndTest.cpp - the real tovra program on a private X server, driven with xdotool as a
// user would: a table resized through Format ▸ Table ▸ Table Size…, a selected word made a link
// with Ctrl+K, and a wiki link added with Ctrl+Alt+K, each through its form, then saved.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>
#include <filesystem>
#include <string>

#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"
#include "app/tests/RealProgram.hpp"

namespace {

using tovra::test::fileText;
using tovra::test::nonEmptyLines;
using tovra::test::Program;
using tovra::test::shellOutput;
using tovra::test::TempDir;
using tovra::test::waitFor;

TEST(FormsEndToEnd, LinksWikiLinksAndATableSizeThroughTheirForms) {
    const std::string xdotool = TOVRA_XDOTOOL;
    if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
    TempDir home;
    // The caret starts in the table, at the note's start.
    const auto noteA = home.write("Notes/A.md", "| a | b |\n| - | - |\n| 1 | 2 |\n\nword here\n");
    home.write("Notes/B.md", "# B\n");

    Program app(home, {noteA.string()}, false);
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.waitForLog("window revealed: A.md")) << app.log();
    const auto windows = nonEmptyLines(shellOutput(xdotool + " search --name '^A.md$'"));
    ASSERT_EQ(windows.size(), 1u) << app.log();
    const auto& window = windows.front();
    const auto key = [&](const std::string& keys) { shellOutput(xdotool + " key --delay 50 " + keys); };

    // Each menu and form is a window of its own: a key that opens one is done once a new window
    // shows, one that closes it once the window went.
    const auto shown = [&] { return nonEmptyLines(shellOutput(xdotool + " search --onlyvisible --name ''")); };
    const auto has = [](const std::vector<std::string>& list, const std::string& id) {
        return std::find(list.begin(), list.end(), id) != list.end();
    };
    const auto opening = [&](const std::string& keys) {
        const auto before = shown();
        key(keys);
        return waitFor([&] {
            const auto now = shown();
            return std::any_of(now.begin(), now.end(), [&](const std::string& id) { return !has(before, id); });
        });
    };
    const auto closing = [&](const std::string& keys) {
        const auto before = shown();
        key(keys);
        return waitFor([&] { return shown().size() < before.size(); });
    };

    // F10 opens the first menu; Format is the fifth; Table its second last item (before Theme
    // and Typography…), Table Size… the second last of the table items.
    // The pointer away from where the menus open: an item under it would take the focus.
    shellOutput(xdotool + " mousemove --sync 1200 1000");
    ASSERT_TRUE(opening("F10"));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(opening("Right"));
    key("Up Up");
    ASSERT_TRUE(opening("Return")) << app.log();
    key("Up Up");
    ASSERT_TRUE(opening("Return")) << app.log();
    ASSERT_TRUE(app.waitForLog("table size form shown")) << app.log();
    shellOutput(xdotool + " type 4");
    ASSERT_TRUE(closing("Return"));
    key("ctrl+s");
    const std::string table = "| a | b |  |  |\n| --- | --- | --- | --- |\n| 1 | 2 |  |  |\n";
    ASSERT_TRUE(waitFor([&] { return fileText(noteA).starts_with(table); })) << fileText(noteA) << app.log();

    // A menu the keys may have left open goes; a click below the text gives the page the keyboard
    // back and puts the caret at the text's end. The engine may hold the click until the page
    // has answered an earlier event, while keys go their own way: they wait for the caret.
    key("Escape");
    const auto atEnd = "caret at " + std::to_string(fileText(noteA).size()) + "\n";
    const auto carets = app.count(atEnd);
    shellOutput(xdotool + " mousemove --sync --window " + window + " 600 450 click 1");
    ASSERT_TRUE(waitFor([&] { return app.count(atEnd) > carets; })) << app.log();
    key("ctrl+End Up shift+ctrl+Right");
    ASSERT_TRUE(opening("ctrl+k")) << app.log();
    ASSERT_TRUE(app.waitForLog("link form shown")) << app.log();
    shellOutput(xdotool + " type https://example.org");
    ASSERT_TRUE(closing("Return"));
    ASSERT_TRUE(opening("ctrl+alt+k")) << app.log();
    ASSERT_TRUE(app.waitForLog("wiki form shown")) << app.log();
    shellOutput(xdotool + " type B");
    ASSERT_TRUE(closing("Return"));
    key("ctrl+s");
    EXPECT_TRUE(waitFor([&] { return fileText(noteA) == table + "\n[word](https://example.org)[[B]] here\n"; }))
        << fileText(noteA) << app.log();

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
    EXPECT_EQ(app.log().find("CRITICAL"), std::string::npos) << app.log();
}

}  // namespace
