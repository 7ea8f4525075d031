// AppLaunchTest.cpp - the real tovra program on a private X server: it starts in its fixed order,
// opens what it is given into a window, hands files to a running instance over the session bus,
// and quits cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/FileVersion.hpp"
#include "storage/Journal.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"
#include "app/tests/RealProgram.hpp"
#include "WindowPixel.hpp"

// Last, and its macros taken back at once: they would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status
#undef True
#undef False

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using tovra::test::TempDir;
using tovra::test::fileText;
using tovra::test::Program;
using tovra::test::waitFor;

/// The labels of the launch-trace lines, in order.
std::vector<std::string> traceLabels(const std::string& trace) {
    std::vector<std::string> labels;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (const auto space = line.find(' '); space != std::string::npos) labels.push_back(line.substr(space + 1));
    }
    return labels;
}

/// The moment of the first line labelled `label` at or after line `from`, with its line index.
std::optional<std::pair<double, std::size_t>> traceTime(const std::string& trace, const std::string& label,
                                                        std::size_t from = 0) {
    std::istringstream lines(trace);
    std::size_t index = 0;
    for (std::string line; std::getline(lines, line); ++index) {
        const auto space = line.find(' ');
        if (index < from || space == std::string::npos || line.substr(space + 1) != label) continue;
        return std::pair{std::stod(line.substr(0, space)), index};
    }
    return std::nullopt;
}

bool inOrder(const std::vector<std::string>& labels, const std::vector<std::string>& wanted) {
    auto at = labels.begin();
    for (const auto& label : wanted) {
        at = std::find(at, labels.end(), label);
        if (at == labels.end()) return false;
    }
    return true;
}

}  // namespace

TEST(AppLaunch, OpensWhatItIsGivenIntoAWindowAndQuitsCleanly) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string window;
    };
    TempDir files;
    const auto note = files.write("notes/note.md", "# Note\n\nText.\n");
    fs::create_directories(files.path() / "vault");
    const auto latin1 = files.write("caf\xe9 notes.md", "# Caf\xe9\n");
    const Case cases[] = {
        {"a Markdown file", {note.string()}, "note.md"},
        {"a file whose name is not UTF-8", {latin1.string()}, "caf\uFFFD notes.md"},
        {"nothing: an untitled window", {}, "Untitled"},
        {"a folder: a new untitled window shows it", {(files.path() / "vault").string()}, "Untitled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir home;
        // With a session bus: GTK tells it about windows, titles included.
        Program app(home, c.arguments, true);
        ASSERT_TRUE(app.waitForLog("window shown: " + c.window)) << app.log();
        EXPECT_TRUE(inOrder(traceLabels(app.trace()), {"main", "willFinishLaunching", "menus", "spare web view",
                                                       "didFinishLaunching"}))
            << app.trace();
        app.signal(SIGTERM);
        EXPECT_EQ(app.wait(), 0) << app.log();
        EXPECT_TRUE(app.logs(R"({"event":"terminating"})")) << app.log();
        EXPECT_FALSE(app.logs("CRITICAL")) << app.log();
    }
}

TEST(AppLaunch, TheWindowBuiltAheadTakesTheFirstFileAndTheNextOneIsBuiltLater) {
    TempDir home;
    const auto note = home.write("notes/note.md", "# Note\n\nText.\n");
    Program app(home, {note.string()}, false);
    ASSERT_TRUE(app.waitForLog("window revealed: note.md")) << app.log();
    EXPECT_TRUE(app.logs("window made: note.md (built ahead)")) << app.log();
    ASSERT_TRUE(app.waitForLog("window built ahead")) << app.log();
    const auto trace = app.trace();
    EXPECT_TRUE(inOrder(traceLabels(trace),
                        {"spare web view", "w: window", "w: split and sidebar", "w: toolbar", "w: find bar, observers",
                         "window built ahead", "page waited for", "didFinishLaunching", "window build",
                         "window built", "attach start", "attach sent", "attach received", "editor created",
                         "first state published", "editable"}))
        << trace;
    EXPECT_TRUE(inOrder(traceLabels(trace), {"window built", "window front", "window front done"})) << trace;

    // Opening built nothing; the next window is built ahead no sooner than 1.2 s after.
    const auto build = traceTime(trace, "window build");
    const auto built = traceTime(trace, "window built");
    ASSERT_TRUE(build && built) << trace;
    const auto next = traceTime(trace, "w: window", build->second);
    ASSERT_TRUE(next) << trace;
    EXPECT_GT(next->second, built->second) << trace;
    EXPECT_GE(next->first - build->first, 1200 - 1) << trace;

    // What only sending, reading or finishing a PDF or writing a ZIP needs is loaded then, not at
    // launch.
    std::ifstream maps("/proc/" + std::to_string(app.pid()) + "/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    ASSERT_NE(mapped.find("/libgtk-4"), std::string::npos) << mapped;
    for (const char* library : {"/libcurl.so", "/libcrypto.so", "/libpoppler", "/libqpdf", "/libgnutls", "/libarchive"})
        EXPECT_EQ(mapped.find(library), std::string::npos) << library;
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
}

TEST(AppLaunch, JournalledFileReopensAtLaunchWithoutAnUntitledWindow) {
    TempDir home;
    const std::string disk = "# Note\n";
    const auto note = home.write("notes/note.md", disk);
    const std::vector<std::uint8_t> bytes(disk.begin(), disk.end());
    const auto journal = home.path() / "data" / "tovra" / "Journal";
    fs::create_directories(journal);
    fs::permissions(journal, fs::perms::owner_all);
    const auto entry = home.write("data/tovra/Journal/0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0.json",
                                  tovra::journalEntryJSON({tovra::journalPath(note),
                                                           tovra::journalHex(tovra::FileVersion::sha256(bytes)),
                                                           "# Note\n\nUnsaved.\n", "UTF-8"}));
    fs::permissions(entry, fs::perms::owner_read | fs::perms::owner_write);

    Program app(home, {}, false);
    ASSERT_TRUE(app.waitForLog("window shown: note.md")) << app.log();
    ASSERT_TRUE(app.waitForLog(R"({"event":"launched")")) << app.log();
    EXPECT_TRUE(app.logs("window edited: note.md")) << app.log();
    EXPECT_EQ(fileText(note), disk) << "recovery wrote the file";
    EXPECT_TRUE(fs::exists(entry)) << "the entry of a still unsaved text was dropped";
    EXPECT_FALSE(app.logs("window made: Untitled")) << app.log();
    // Quitting saves the restored text in place, and its entry goes.
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
    EXPECT_EQ(fileText(note), "# Note\n\nUnsaved.\n");
    EXPECT_FALSE(fs::exists(entry));
}

TEST(AppLaunch, UnknownOptionsAreRefusedAndOpenNothing) {
    TempDir home;
    const auto note = home.write("note.md", "x");
    Program app(home, {"--no-such-option", note.string()}, false);
    const auto status = app.wait();
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_FALSE(app.logs("window shown")) << app.log();
}

TEST(AppLaunch, SecondLaunchHandsItsFileToTheRunningInstance) {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no session bus (run under dbus-run-session)";
    TempDir home;
    const auto note = home.write("notes/second.md", "# Second\n");
    Program first(home, {}, true, "first");
    ASSERT_TRUE(first.waitForLog("window shown: Untitled")) << first.log();

    Program second(home, {note.string()}, true, "second");
    EXPECT_EQ(second.wait(), 0) << second.log();
    // It never started up itself: its trace ends with its entry point.
    const auto labels = traceLabels(second.trace());
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.back(), "main") << second.trace();

    // The running instance's empty untitled window takes the file.
    ASSERT_TRUE(first.waitForLog("window now shows: second.md")) << first.log();
    first.signal(SIGTERM);
    EXPECT_EQ(first.wait(), 0) << first.log();
}

TEST(AppQuit, EveryQueuedJournalWriteIsOnDiskAfterANormalQuit) {
    // Enough large entries that the journal's queue is still busy when the quit comes; the probe
    // kills itself as soon as its main loop returns, so only the quit path can have finished them.
    constexpr int kEntries = 48;
    constexpr std::size_t kSize = 512 * 1024;
    TempDir home;
    Program probe(home, {"journal", std::to_string(kEntries), std::to_string(kSize)}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(probe.endingSignal(), SIGKILL) << "the probe did not reach the end of its quit\n" << probe.log();
    EXPECT_TRUE(probe.logs(R"({"event":"terminating"})")) << probe.log();

    const auto journal = home.path() / "data" / "tovra" / "Journal";
    std::vector<bool> seen(kEntries);
    int leftovers = 0;
    for (const auto& item : fs::directory_iterator(journal)) {
        const auto name = item.path().filename().string();
        if (name == ".lock") continue;
        if (item.path().extension() != ".json") {
            ++leftovers;
            continue;
        }
        const auto entry = tovra::parseJournalEntry(fileText(item.path()));
        ASSERT_TRUE(entry) << name << " is not a whole entry";
        const int index = std::stoi(entry->text.substr(6));
        ASSERT_TRUE(index >= 0 && index < kEntries);
        EXPECT_EQ(entry->text.size(), entry->text.find('\n') + 1 + kSize) << name;
        EXPECT_EQ(entry->path, "/notes/" + std::to_string(index) + ".md");
        seen[static_cast<std::size_t>(index)] = true;
    }
    EXPECT_EQ(leftovers, 0) << "temporary files left behind";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kEntries);
}

TEST(AppQuit, EditedFilesAreSavedInPlaceBeforeTheProcessEnds) {
    TempDir home;
    const std::string opened = "# Note\n";
    const auto note = home.write("notes/note.md", opened);
    Program probe(home, {"edit", note.string(), "# Note\n\nTyped before the quit.\n"}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(probe.wait(), 0) << probe.log();
    EXPECT_EQ(fileText(note), "# Note\n\nTyped before the quit.\n");
    // The content from before the first overwrite is kept among the file's versions.
    bool kept = false;
    for (const auto& item : fs::recursive_directory_iterator(home.path() / "data" / "tovra" / "Versions"))
        kept = kept || (item.is_regular_file() && fileText(item.path()) == opened);
    EXPECT_TRUE(kept);
    const auto journal = home.path() / "data" / "tovra" / "Journal";
    for (const auto& item : fs::directory_iterator(journal))
        EXPECT_NE(item.path().extension(), ".json") << "a saved text keeps no journal entry";
}

TEST(AppQuit, ASaveThatFailsAtQuitIsShownAndTheTextStaysJournalled) {
    TempDir home;
    const auto note = home.write("notes/note.md", "# Note\n");
    Program probe(home, {"edit", note.string(), "Typed.\n", "remove"}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(probe.wait(), 0) << probe.log();
    EXPECT_TRUE(probe.logs("note.md: The file is no longer at its location.")) << probe.log();
    std::vector<std::string> texts;
    for (const auto& item : fs::directory_iterator(home.path() / "data" / "tovra" / "Journal"))
        if (item.path().extension() == ".json")
            if (const auto entry = tovra::parseJournalEntry(fileText(item.path()))) texts.push_back(entry->text);
    EXPECT_EQ(texts, std::vector<std::string>{"Typed.\n"});
}

TEST(AppQuit, AnEditToAFileNamedInAnotherEncodingSurvivesAKill) {
    TempDir home;
    const auto note = home.write("notes/caf\xe9 notes.md", "# Caf\u00e9\n");
    Program crashed(home, {"edit", note.string(), "# Typed\n", "crash"}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(crashed.endingSignal(), SIGKILL) << crashed.log();

    Program app(home, {}, false);
    ASSERT_TRUE(app.waitForLog("window edited: caf\uFFFD notes.md")) << app.log();
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
    EXPECT_EQ(fileText(note), "# Typed\n") << "saved in place at the quit";
}

// Text typed into the page survives the process being killed (the journal brings it back in the
// next start) and is in the file after a quit.
TEST(AppQuit, TypedTextSurvivesAKillAndIsSavedAtQuit) {
    TempDir home;
    const auto note = home.write("notes/typed.md", "# Start\n");
    Program killed(home, {"type", note.string(), "killed words", "crash"}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(killed.endingSignal(), SIGKILL) << killed.log();
    ASSERT_TRUE(killed.logs("typed: edited")) << killed.log();
    EXPECT_EQ(fileText(note), "# Start\n") << "nothing saved before the kill";

    Program restored(home, {}, false);
    ASSERT_TRUE(restored.waitForLog("window edited: typed.md")) << restored.log();
    restored.signal(SIGTERM);
    EXPECT_EQ(restored.wait(), 0) << restored.log();
    EXPECT_EQ(fileText(note), "# Start\nkilled words");

    Program quit(home, {"type", note.string(), " and quit", "quit"}, false, "probe", TOVRA_QUIT_PROBE);
    EXPECT_EQ(quit.wait(), 0) << quit.log();
    EXPECT_EQ(fileText(note), "# Start\nkilled words and quit");
}

// Application keys come before the focused widget: Ctrl+B reaches the page as the "strong"
// command, Ctrl+C still copies from a focused text field, and Ctrl+Q quits through the quit path
// with the journal drained.
TEST(AppMenus, KeysReachThePageAFocusedFieldAndTheQuitCommand) {
    TempDir home;
    const auto note = home.write("notes/note.md", "Hello\n");
    Program probe(home, {"keys", note.string()}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(probe.wait(), 0) << probe.log();
    EXPECT_TRUE(probe.logs("copied: field text")) << probe.log();
    EXPECT_TRUE(probe.logs("page heard: strong\n")) << probe.log();
    EXPECT_TRUE(probe.logs("quit by key")) << probe.log();
    for (const auto& item : fs::directory_iterator(home.path() / "data" / "tovra" / "Journal"))
        EXPECT_NE(item.path().extension(), ".json") << "a saved text keeps no journal entry";
}

// The window shows the menu bar, and the pointer reaches it through the X server: File ▸ Text
// Encoding opens with its items, and Help ▸ Quick Start opens that document. A desktop that shows menu
// bars itself takes it out of the window.
TEST(AppMenus, TheMenuBarIsInTheWindowAndAnswersThePointer) {
    TempDir home;
    const auto note = home.write("notes/note.md", "# Note\n");
    Program probe(home, {"menubar", note.string()}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(probe.wait(), 0) << probe.log();
    EXPECT_TRUE(probe.logs("menu bar: Tovra, File, Edit, Insert, Format, View, Go, Tools, Window, Help\n")) << probe.log();
    for (const char* line : {"reachable: File\n", "reachable: Text Encoding\n", "reachable: Convert to UTF-8\n", "reachable: Help\n",
                             "chosen with the pointer: Quick Start\n", "with the desktop's menu bar: none\n",
                             "without it: shown\n"})
        EXPECT_TRUE(probe.logs(line)) << line << probe.log();
}

// Open Link in the context menu of a web link hands the address, as written, to the desktop's
// handler of its scheme.
TEST(AppMenus, OpenLinkHandsAWebAddressToTheDesktop) {
    TempDir home;
    const auto opened = home.path() / "opened.txt";
    home.write("data/applications/fake-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Fake Browser\nMimeType=x-scheme-handler/https;\n"
               "Exec=/bin/sh -c 'printf %%s \"$1\" > " + opened.string() + "' sh %u\n");
    home.write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/https=fake-browser.desktop\n");
    const auto note = home.write("notes/note.md", "Read [the site](https://example.org/a%20b) first.\n");
    // The probe quits once the handler has written the file.
    Program probe(home, {"link", note.string(), opened.string()}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(probe.wait(), 0) << probe.log();
    EXPECT_TRUE(waitFor([&] { return fileText(opened) == "https://example.org/a%20b"; }))
        << fileText(opened) << "\n" << probe.log();
}

// A recent file deleted since, and a pinned folder removed after its row was made, are
// reported when asked for instead of doing nothing.
TEST(AppMenus, AGoneRecentFileOrPinnedFolderIsReported) {
    TempDir home;
    const auto file = home.write("notes/gone.md", "# Gone\n");
    const auto folder = home.mkdir("Pinned");
    home.write("config/tovra/settings.json", nlohmann::json({{"pinnedFolders", {folder.string()}}}).dump());
    Program probe(home, {"gone", file.string(), folder.string()}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(probe.wait(), 0) << probe.log();
    EXPECT_TRUE(probe.logs("alerts on screen: 2")) << probe.log();
    for (const char* name : {"gone.md", "Pinned"})
        EXPECT_TRUE(probe.logs(std::string("The file \u201c") + name + "\u201d couldn\u2019t be opened. No such file or directory"))
            << name << "\n" << probe.log();
}

// Help documents open from read-only copies in the data folder; one already open is only
// brought forward, and a second one joins the help window as a tab. The first help window
// shows its sidebar with the files once it is key, though the user switched the sidebar off,
// and the user's setting stays off.
TEST(AppMenus, HelpDocumentsOpenFromReadOnlyCopiesInOneWindow) {
    TempDir home;
    Program probe(home, {"help"}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(probe.wait(), 0) << probe.log();
    EXPECT_TRUE(probe.logs("help sidebar: files, setting kept: 1")) << probe.log();
    // The untitled window of the launch, and the two help documents, the first in one view.
    EXPECT_TRUE(probe.logs("help documents: 3, one window: 1, views: 1")) << probe.log();
    const auto copy = home.path() / "data" / "tovra" / "Help" / "Quick Start.md";
    ASSERT_TRUE(fs::is_regular_file(copy));
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::owner_write, fs::perms::none);
}

// Every item of the menu bar, walked in a real editor window: its action is registered on the
// application or the window (enabled, or disabled until its state allows it), or the item is
// hidden while the feature behind it is missing. No item is greyed out for good.
TEST(AppMenus, EveryMenuItemHasAnActionOrIsHidden) {
    TempDir home;
    const auto a = home.write("notes/a.md", "# A\n");
    const auto b = home.write("notes/b.md", "# B\n");
    Program probe(home, {"menus", a.string(), b.string()}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(probe.wait(), 0) << probe.log();

    std::map<std::string, std::string> states;  // item path -> state
    std::set<std::string> buttons;              // the items GTK made
    std::istringstream lines(probe.log());
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("menu button: ")) buttons.insert(line.substr(13));
        if (!line.starts_with("menu item: ")) continue;
        const auto path = line.substr(11, line.find('\t') - 11);
        const auto state = line.substr(line.rfind('\t') + 1);
        states[path] = state;
        EXPECT_TRUE(state == "enabled" || state == "disabled" || state == "hidden") << line;
    }
    EXPECT_GT(states.size(), 200u) << probe.log();

    struct Case {
        const char* item;
        const char* state;
    };
    const Case cases[] = {
        {"File ▸ Rename…", "enabled"},
        {"File ▸ Move To…", "enabled"},
        {"File ▸ Page Setup…", "enabled"},
        {"File ▸ Page Preview", "enabled"},
        {"Edit ▸ Substitutions ▸ Smart Quotes", "enabled"},
        {"Edit ▸ Substitutions ▸ Smart Dashes", "enabled"},
        {"Edit ▸ Substitutions ▸ Text Replacement", "hidden"},  // no system replacement list
        {"Edit ▸ Spelling and Grammar ▸ Check Grammar With Spelling", "hidden"},
        {"Edit ▸ Spelling and Grammar ▸ Check Spelling While Typing", "enabled"},
        {"View ▸ Show Tab Bar", "enabled"},
        {"View ▸ Show All Tabs", "disabled"},  // one tab
        {"Insert ▸ Comment ▸ Percent Comment", states["Insert ▸ Comment ▸ HTML Comment"].c_str()},
        {"Go ▸ Pinned Folders ▸ No Pinned Folders", "disabled"},  // the empty list's label
        {"Tools ▸ Images ▸ Clean Up Unused Images…", "enabled"},
    };
    for (const auto& c : cases) EXPECT_EQ(states[c.item], c.state) << c.item;
    // What GTK shows: a hidden item has no button at all.
    for (const char* shown : {"Rename…", "Page Setup…", "Page Preview", "Show Tab Bar", "Show All Tabs", "Percent Comment", "Smart Quotes"})
        EXPECT_TRUE(buttons.contains(shown)) << shown;
    for (const char* gone : {"Show Substitutions", "Text Replacement", "Check Grammar With Spelling"})
        EXPECT_FALSE(buttons.contains(gone)) << gone;

    // With a second tab the two tab items change places.
    EXPECT_TRUE(probe.logs("tabs: 2")) << probe.log();
    EXPECT_TRUE(probe.logs("tab action toggleTabBar: disabled")) << probe.log();
    EXPECT_TRUE(probe.logs("tab action toggleTabOverview: enabled")) << probe.log();
    // The sort items follow the front window's file view, not the stored one.
    EXPECT_TRUE(probe.logs("sort by: name\n")) << probe.log();
    EXPECT_TRUE(probe.logs("sort by in the list: modified\n")) << probe.log();
    EXPECT_TRUE(probe.logs("sorted: notes created, files name, view tree")) << probe.log();
}

// An edit typed into one of two open documents reaches the application's own hook-up: the
// other document's page is told once, after the notice delay, and the edited one's never.
TEST(AppLinks, AnEditTellsTheOtherDocumentsPageOnceAndNotItsOwn) {
    TempDir home;
    const auto other = home.write("notes/b.md", "# B\n");
    Program probe(home, {"notices", other.string()}, false, "probe", TOVRA_QUIT_PROBE);
    ASSERT_EQ(probe.wait(), 0) << probe.log();
    ASSERT_TRUE(probe.logs("typed into the edited document")) << probe.log();
    EXPECT_TRUE(probe.logs("notices: edited 0, other 1, after the delay: yes")) << probe.log();
}

TEST(AppSession, WindowsComeBackWithTheirModesOnlyWhenAskedFor) {
    for (const char* onLaunch : {"restore", "new"}) {
        SCOPED_TRACE(onLaunch);
        TempDir home;
        const auto a = home.write("notes/a.md", "# A\n");
        const auto b = home.write("notes/b.md", "# B\n");
        home.write("config/tovra/settings.json", std::string(R"({"onLaunch": ")") + onLaunch + "\"}");
        const auto sessionFile = home.path() / "config" / "tovra" / "session.json";
        {
            // b.md joins a.md's window as its front tab; a.md's page is revealed only if it paints
            // before b.md's tab covers it, which a loaded machine may not manage.
            Program first(home, {a.string(), b.string()}, false, "first");
            ASSERT_TRUE(first.waitForLog("window shown: a.md")) << first.log();
            ASSERT_TRUE(first.waitForLog("window revealed: b.md")) << first.log();
            first.signal(SIGTERM);
            EXPECT_EQ(first.wait(), 0) << first.log();
        }
        // Quitting kept both windows; the test gives one of them another mode.
        auto session = nlohmann::json::parse(fileText(sessionFile), nullptr, false);
        ASSERT_TRUE(session.is_object() && session["windows"].size() == 2) << fileText(sessionFile);
        for (auto& window : session["windows"]) {
            EXPECT_EQ(window["state"]["tovraMode"], "live") << window.dump();
            if (window["document"] == a.string()) window["state"]["tovraMode"] = "source";
        }
        std::ofstream(sessionFile, std::ios::trunc) << session.dump();

        Program second(home, {}, false, "second");
        ASSERT_TRUE(second.waitForLog(R"({"event":"launched")")) << second.log();
        if (std::string(onLaunch) == "restore") {
            // Restored back to front: b.md is the front tab again.
            ASSERT_TRUE(second.waitForLog("window revealed: b.md")) << second.log();
            EXPECT_TRUE(second.logs("window restored: a.md (source)")) << second.log();
            EXPECT_TRUE(second.logs("window restored: b.md (live)")) << second.log();
            EXPECT_FALSE(second.logs("window made: Untitled")) << second.log();
        } else {
            ASSERT_TRUE(second.waitForLog("window shown: Untitled")) << second.log();
            EXPECT_FALSE(second.logs("window restored")) << second.log();
        }
        second.signal(SIGTERM);
        EXPECT_EQ(second.wait(), 0) << second.log();
    }
}

// The sidebar's keys go through the real sidebar: restored at launch and saved again at quit.
TEST(AppSession, TheSidebarComesBackWithItsFolderModeAndFileView) {
    TempDir home;
    const auto a = home.write("notes/a.md", "# A\n");
    home.write("config/tovra/settings.json", R"({"onLaunch": "restore"})");
    const auto sessionFile = home.path() / "config" / "tovra" / "session.json";
    {
        Program first(home, {a.string()}, false, "first");
        ASSERT_TRUE(first.waitForLog("window revealed: a.md")) << first.log();
        first.signal(SIGTERM);
        EXPECT_EQ(first.wait(), 0) << first.log();
    }
    auto session = nlohmann::json::parse(fileText(sessionFile), nullptr, false);
    ASSERT_TRUE(session.is_object() && session["windows"].size() == 1) << fileText(sessionFile);
    auto& state = session["windows"][0]["state"];
    state["tovraFolder"] = (home.path() / "notes").string();
    state["tovraSidebarShown"] = true;
    state["tovraSidebarMode"] = "outline";
    state["tovraFileView"] = "list";
    state["tovraNotesListVisible"] = false;
    const auto wanted = state;
    std::ofstream(sessionFile, std::ios::trunc) << session.dump();

    Program second(home, {}, false, "second");
    ASSERT_TRUE(second.waitForLog("window revealed: a.md")) << second.log();
    second.signal(SIGTERM);
    EXPECT_EQ(second.wait(), 0) << second.log();
    const auto saved = nlohmann::json::parse(fileText(sessionFile), nullptr, false);
    ASSERT_TRUE(saved.is_object() && saved["windows"].size() == 1) << fileText(sessionFile);
    for (const char* key : {"tovraFolder", "tovraSidebarShown", "tovraSidebarMode", "tovraFileView", "tovraNotesListVisible"})
        EXPECT_EQ(saved["windows"][0]["state"][key], wanted[key]) << key << ": " << saved.dump();
}

// The first write waits for the first paint, yet a crash after it finds this launch's window,
// not the last launch's.
TEST(AppSession, ACrashAfterTheFirstPaintFindsThisLaunchsWindows) {
    TempDir home;
    const auto old = home.write("notes/old.md", "# Old\n");
    const auto a = home.write("notes/a.md", "# A\n");
    home.write("config/tovra/settings.json", R"({"onLaunch": "new"})");
    const auto sessionFile = home.write(
        "config/tovra/session.json",
        nlohmann::json{{"windows", {{{"document", old.string()}, {"state", nlohmann::json::object()}, {"window", 0}}}}}.dump());
    Program app(home, {a.string()}, false, "crashed");
    ASSERT_TRUE(app.waitForLog("window session saved: 1 windows")) << app.log();
    app.signal(SIGKILL);
    app.wait();
    const auto session = nlohmann::json::parse(fileText(sessionFile), nullptr, false);
    ASSERT_TRUE(session.is_object() && session["windows"].size() == 1) << fileText(sessionFile);
    EXPECT_EQ(session["windows"][0]["document"], a.string()) << session.dump();
}

TEST(AppThemes, ThePageColourFollowsTheThemeUserThemesAndTheAppearance) {
    TempDir home;
    const auto note = home.write("notes/themed.md", "# Themed\n");
    home.write("config/tovra/settings.json", R"({"theme": "github"})");
    Program app(home, {note.string()}, false);
    ASSERT_TRUE(app.waitForLog("window revealed: themed.md")) << app.log();
    // Low in the page, right of any sidebar, below the text.
    const auto pixel = [] { return windowPixel("themed.md", 0.8, 0.85); };
    auto becomes = [&](std::uint32_t want) { return waitFor([&] { return pixel() == want; }); };
    EXPECT_TRUE(becomes(0xffffff)) << std::hex << pixel().value_or(0);

    // A user theme dropped into the Themes folder while the program runs, then chosen.
    const auto themes = home.path() / "data" / "tovra" / "Themes";
    ASSERT_TRUE(waitFor([&] { return fs::is_directory(themes); }));
    const std::string mine = R"({"id": "mine", "label": "Mine", "extends": "github", "page": {"background": "#204080"}})";
    home.write("data/tovra/Themes/mine.json", mine);
    ASSERT_TRUE(app.waitForLog("user themes taken: 1")) << app.log();
    home.write("config/tovra/settings.json", R"({"theme": "mine"})");
    EXPECT_TRUE(becomes(0x204080)) << std::hex << pixel().value_or(0);

    // A half-written save keeps the colour: the page takes the last good object instead.
    const auto taken = [&] {
        const auto log = app.log();
        std::size_t n = 0;
        for (auto at = log.find("user themes taken: 1"); at != std::string::npos; at = log.find("user themes taken: 1", at + 1)) ++n;
        return n;
    };
    const auto before = taken();
    home.write("data/tovra/Themes/mine.json", R"({"id": "mine", "page": {"backgr)");
    ASSERT_TRUE(waitFor([&] { return taken() > before; })) << app.log();
    EXPECT_EQ(pixel(), 0x204080u);

    // The dark appearance shows github's dark page, which the user theme keeps.
    home.write("config/tovra/settings.json", R"({"theme": "mine", "appAppearance": "dark"})");
    EXPECT_TRUE(becomes(0x0d1117)) << std::hex << pixel().value_or(0);

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
    EXPECT_FALSE(app.logs("CRITICAL")) << app.log();
}

// The editor settings as a user meets them: keys typed into a note through the X server, the
// note saved with Ctrl+S, then F8 and F9 from the View menu's shortcuts, read off the screen.
namespace {

/// Runs xdotool with `arguments` and returns what it printed.
std::string xdotool(const std::string& arguments) {
    return tovra::test::shellOutput(std::string(TOVRA_XDOTOOL) + " " + arguments + " 2>/dev/null");
}


}  // namespace

TEST(AppEditorSettings, TypedPairsSaveWithALineBreakAndTheViewModesDimAndCentre) {
    TempDir home;
    home.write("config/tovra/settings.json",
               R"({"autoPairBrackets": true, "autoPairMarkdown": true, "finalNewline": true, "focusScope": "paragraph",
                   "typewriterLine": true})");
    std::string text = "# Trial\n\nFirst paragraph of the note, with some words.\n\nSecond paragraph, with more words.\n\n";
    for (int i = 1; i <= 20; ++i) text += "Filler paragraph " + std::to_string(i) + " of the note.\n\n";
    text += "Last";
    const auto note = home.write("notes/note.md", text);
    Program app(home, {note.string()}, false);

    unsigned long window = 0;
    ASSERT_TRUE(waitFor([&] {
        const auto found = xdotool("search --onlyvisible --name 'note.md'");
        window = std::strtoul(found.c_str(), nullptr, 10);
        return window != 0;
    })) << app.log();
    // The title row and the menu bar lie above this, the sidebar left of that.
    constexpr int kTop = 100;
    constexpr int kLeft = 300;
    // Keys go to the page once the window has shown it.
    ASSERT_TRUE(app.waitForLog("window revealed: note.md")) << app.log();
    ASSERT_TRUE(waitFor([&] { return WindowPixels::of(window).dark(kTop, kLeft) > 500; })) << "no text shown";
    xdotool("windowfocus --sync " + std::to_string(window));
    ASSERT_TRUE(waitFor([&] { return std::strtoul(xdotool("getwindowfocus").c_str(), nullptr, 10) == window; }));

    // A click right of a line in the middle puts the caret at its end; in a new paragraph there
    // "(x" and "`y" get their closers, and Ctrl+S saves them with a line break added at the end.
    const auto size = WindowPixels::of(window);
    const auto carets = app.count("caret at ");
    xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(size.width - 40) + " " +
            std::to_string(size.height / 2) + " click 1");
    // The engine may hold the click until the page has answered an earlier event, while keys go
    // their own way: they wait until the page has the caret where the click put it.
    ASSERT_TRUE(waitFor([&] { return app.count("caret at ") > carets; })) << app.log();
    xdotool("key --delay 50 End Return Return");
    xdotool("type --delay 50 '(x'");
    xdotool("key --delay 50 End");
    xdotool("type --delay 50 ' `y'");
    xdotool("key --delay 50 ctrl+s");
    ASSERT_TRUE(waitFor([&] {
        const auto saved = fileText(note);
        return saved.find("\n\n(x) `y`\n") != std::string::npos && saved.ends_with("Last\n");
    })) << fileText(note);

    // F8 dims every paragraph but the caret's: far fewer dark pixels, but some.
    const int before = WindowPixels::of(window).dark(kTop, kLeft);
    xdotool("key F8");
    EXPECT_TRUE(waitFor([&] {
        const int now = WindowPixels::of(window).dark(kTop, kLeft);
        return now > 0 && now < before / 3;
    })) << before;
    xdotool("key F8");
    ASSERT_TRUE(waitFor([&] { return WindowPixels::of(window).dark(kTop, kLeft) > before / 2; }));

    // F9, then 60 Returns: the marked current line ends near the window's middle.
    xdotool("key F9");
    for (int i = 0; i < 60; ++i) xdotool("key Return");
    ASSERT_TRUE(waitFor([&] { return WindowPixels::of(window).markedRow(kTop) > 0; }));
    WindowPixels screen;
    EXPECT_TRUE(waitFor([&] {
        screen = WindowPixels::of(window);
        return std::abs(screen.markedRow(kTop) - screen.height / 2) < screen.height / 8;
    })) << screen.markedRow(kTop) << " of " << screen.height;
}

// "Indent first line of paragraphs" as the page draws it: a paragraph after another starts its
// first line further right than the lines around it, read off the screen with the key off, then
// on through an outside edit of the settings file.
TEST(AppEditorSettings, IndentingTheFirstLineMovesAParagraphsFirstGlyphRight) {
    TempDir home;
    home.write("config/tovra/settings.json", R"({"indentFirstLine": false})");
    std::string text = "Mostly a short opening paragraph.\n\nMore words follow in a second paragraph,";
    for (int i = 0; i < 3; ++i) text += " long enough to run onto a second line of the page";
    text += ".\n";
    const auto note = home.write("notes/indent.md", text);
    Program app(home, {note.string()}, false);
    ASSERT_TRUE(app.waitForLog("window revealed: indent.md")) << app.log();
    unsigned long window = 0;
    ASSERT_TRUE(waitFor([&] {
        window = std::strtoul(xdotool("search --onlyvisible --name 'indent.md'").c_str(), nullptr, 10);
        return window != 0;
    })) << app.log();

    // The title row and the menu bar lie above this, the sidebar left of that. The opening line,
    // the second paragraph's first line and the line it runs onto, by where each starts.
    constexpr int kTop = 100;
    constexpr int kLeft = 270;
    std::vector<WindowPixels::Line> lines;
    const auto read = [&] {
        lines = WindowPixels::of(window).lines(kTop, kLeft);
        return lines.size() >= 3;
    };
    const auto shown = [&] {
        std::string s;
        for (const auto& line : lines) s += std::to_string(line.top) + ":" + std::to_string(line.left) + " ";
        return s;
    };
    // Glyphs differ in their side bearings by a pixel or two; the indent is far wider.
    const auto level = [](const WindowPixels::Line& a, const WindowPixels::Line& b) { return std::abs(a.left - b.left) <= 4; };
    EXPECT_TRUE(waitFor([&] { return read() && level(lines[0], lines[1]) && level(lines[1], lines[2]); })) << shown();

    home.write("config/tovra/settings.json", R"({"indentFirstLine": true})");
    EXPECT_TRUE(waitFor([&] { return read() && lines[1].left > lines[0].left + 10 && level(lines[0], lines[2]); }))
        << shown();

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.log();
}
