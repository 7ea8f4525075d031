// AIImageEndToEndTest.cpp - the image menu's AI item in the real program: a right click on a
// picture without alt text, Describe Image chosen with the keys, the picture sent to a custom
// provider on the loopback and its answer written as the alt text and saved.

#include "app/tests/AIEndToEnd.hpp"
#include "testing/PictureSize.hpp"
#include "testing/PngPicture.hpp"

namespace tovra::test {
namespace {

/// The width and height of the picture a request carries; none without one.
std::optional<std::pair<int, int>> sentPicture(const std::string& body) {
    const std::string prefix = "data:image/jpeg;base64,";
    const auto at = body.find(prefix);
    if (at == std::string::npos) return std::nullopt;
    const auto end = body.find('"', at);
    return base64PictureSize(body.substr(at + prefix.size(), end - at - prefix.size()));
}

using AIImageEndToEnd = AIEndToEndTest;

TEST_F(AIImageEndToEnd, DescribeImageFromThePicturesMenuWritesItsAltText) {
    startProvider({"A blue ", "picture."});
    // Large, so that a click in the page's middle lands on it; drawn, as the caret is on the
    // first line.
    home.write("Notes/photo.png", pngPicture(640, 480));
    const auto note = home.write("Notes/Note.md", "Intro.\n\n![](photo.png)\n\nAfter the picture.\n");
    // Without animations the menu is in place at once.
    home.write("config/gtk-4.0/settings.ini", "[Settings]\ngtk-enable-animations=false\n");
    Program app(home, {note.string()}, false);
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.waitForLog("window revealed: Note.md")) << app.log();
    const auto windows = nonEmptyLines(shellOutput(xdotool + " search --name '^Note.md$'"));
    ASSERT_EQ(windows.size(), 1u) << app.log();
    const auto& window = windows.front();
    const auto key = [&](const std::string& keys) { shellOutput(xdotool + " key --delay 50 " + keys); };
    // The program's menus on show, as the window manager would know them.
    const auto menus = [&] {
        return nonEmptyLines(shellOutput("for w in $(" + xdotool +
                                         " search --onlyvisible --class tovra 2>/dev/null); do xprop -id $w "
                                         "_NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_MENU$' && echo $w; done"));
    };
    std::string menu;
    const auto menuShown = [&] {
        const auto now = menus();
        menu = now.empty() ? std::string() : now.front();
        return !menu.empty();
    };

    // The page may take the first click for its own focus: clicked again until the menu shows.
    const auto geometry = shellOutput(xdotool + " getwindowgeometry --shell " + window);
    std::smatch width;
    ASSERT_TRUE(std::regex_search(geometry, width, std::regex("WIDTH=(\\d+)"))) << geometry;
    const std::string where = std::to_string(std::stoi(width[1].str()) / 2) + " 300";
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        shellOutput(xdotool + " mousemove --sync --window " + window + " " + where + " click 3");
        // Only bounds this attempt: a click the page took is tried again.
        opened = waitFor(menuShown, std::chrono::seconds(3));
    }
    ASSERT_TRUE(opened) << app.log();

    // The menu opens under the pointer, on its first item. Each key is pressed again until the
    // menu shows its effect: one pressed before the menu had the keyboard went elsewhere.
    const auto picture = [&] { return shellOutput("xwd -silent -id " + menu + " 2>/dev/null | md5sum"); };
    const auto press = [&](const std::string& keys) {
        const auto was = picture();
        key(keys);
        return waitFor([&] { return picture() != was; }, std::chrono::seconds(10));
    };
    bool ready = false;
    for (int attempt = 0; attempt < 20 && !ready; ++attempt) ready = press("Down");
    ASSERT_TRUE(ready) << "the menu never took the keyboard\n" << app.log();
    // Show Image in File Manager, Open Image, Copy Image Into Image Folder, Rename Image File…,
    // Move Image File To…, Move Image File to Trash, Size, Switch Image Syntax, then the AI
    // item: seven below the second.
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(press("Down")) << app.log();
    key("Return");

    ASSERT_TRUE(app.waitForLog("announce (priority 90): Suggestion ready")) << app.log();
    // The page has the keys again once the menu is gone: Return takes the proposal, which
    // stands at the picture's alt text.
    ASSERT_TRUE(waitFor([&] { return menus().empty(); })) << app.log();
    key("Return ctrl+s");
    EXPECT_TRUE(waitFor([&] { return fileText(note) == "Intro.\n\n![A blue picture.](photo.png)\n\nAfter the picture.\n"; }))
        << fileText(note) << app.log();

    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(sentPicture(requests[0].body), std::pair(640, 480)) << requests[0].body.substr(0, 400);

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
    EXPECT_EQ(app.log().find("CRITICAL"), std::string::npos) << app.log();
}

}  // namespace
}  // namespace tovra::test
