// WindowSessionTest.cpp - the window keys saved and read back, and the session file.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "editor/WindowSession.hpp"
#include "testing/TempDir.hpp"
#include "testing/TestEnv.hpp"

using nlohmann::json;
using namespace tovra;
using namespace tovra::test;

namespace {

// The expected object is compared whole, so a key too many fails as well as a wrong one: with
// mode, folder and frame unset, their keys must be left out. The search sidebar is saved as
// "files", while outline is saved under its own name.
TEST(WindowSession, EncodesTheWindowKeys) {
    WindowState state;
    state.sidebarMode = SidebarMode::search;
    state.fileView = FileView::list;
    state.notesListVisible = false;
    state.sidebarShown = false;
    EXPECT_EQ(encodeRestorableState(state), (json{{"tovraSidebarShown", false},
                                                  {"tovraSidebarMode", "files"},
                                                  {"tovraFileView", "list"},
                                                  {"tovraNotesListVisible", false}}));
    state.sidebarMode = SidebarMode::outline;
    state.mode = "source";
    state.folder = "/home/u/Notes";
    state.frame = WindowFrame{640, 480, true};
    const json keys = encodeRestorableState(state);
    EXPECT_EQ(keys["tovraSidebarMode"], "outline");
    EXPECT_EQ(keys["tovraMode"], "source");
    EXPECT_EQ(keys["tovraFolder"], "/home/u/Notes");
    // Indexing a const json requires the key to exist, so a saved folder must bring its bookmark
    // key along, written as null when there is no bookmark.
    EXPECT_TRUE(keys["tovraFolderBookmark"].is_null());
    // What was saved reads back as it was.
    const RestoredState back = readRestorableState(keys, true);
    // The outline mode comes back although the sidebar is hidden, because the shown flag was saved
    // beside it; its value may be false, but it must be there.
    EXPECT_EQ(back.sidebarMode, SidebarMode::outline);
    EXPECT_EQ(back.sidebarShown, false);
    EXPECT_EQ(back.folder, "/home/u/Notes");
    EXPECT_EQ(back.mode, "source");
    // The parentheses keep the preprocessor from splitting the braced value at its commas.
    EXPECT_EQ(back.frame, (WindowFrame{640, 480, true}));
}

// A bad value costs its own field and leaves the others alone: a bookmark of 5 is dropped while
// the folder and its identity in the same object are restored. Root values that are no object
// restore nothing.
TEST(WindowSession, RestoringValidatesEachKey) {
    struct Case {
        json keys;
        // Passed on as the second argument of readRestorableState; "live" is restored when this is
        // true and dropped when it is false.
        bool hasDocument;
        RestoredState want;
    };
    // Starts from a default state, so a case names just the fields it expects to be restored and
    // the rest must stay at their defaults.
    auto with = [](auto set) {
        RestoredState state;
        set(state);
        return state;
    };
    // A frame is taken whole or not at all: 300 by 480 restores no frame although its height would
    // do, and a maximized of 1 rejects a good size. A missing maximized reads as false.
    const Case cases[] = {
        {{{"tovraFileView", "grid"}, {"tovraMode", "wysiwyg"}}, true, {}},
        {{{"tovraFileView", 3}, {"tovraNotesListVisible", "yes"}}, true, {}},
        {{{"tovraFileView", "list"}, {"tovraNotesListVisible", false}}, true,
         with([](RestoredState& s) { s.fileView = FileView::list; s.notesListVisible = false; })},
        {{{"tovraMode", "live"}}, false, {}},  // a mode without a document
        {{{"tovraMode", "live"}}, true, with([](RestoredState& s) { s.mode = "live"; })},
        {{{"tovraSidebarMode", "outline"}}, true, {}},  // the mode only with the shown flag
        {{{"tovraSidebarMode", "search"}, {"tovraSidebarShown", true}}, true,
         with([](RestoredState& s) { s.sidebarShown = true; s.sidebarMode = SidebarMode::search; })},
        {{{"tovraSidebarMode", "tags"}, {"tovraSidebarShown", false}}, true,
         with([](RestoredState& s) { s.sidebarShown = false; })},
        {{{"tovraFolder", "/n"}, {"tovraFolderBookmark", 5}, {"tovraFolderIdentity", "id"}}, true,
         with([](RestoredState& s) { s.folder = "/n"; s.folderIdentity = "id"; })},
        {json::array(), true, {}},
        {{{"windowFrame", {{"width", 640}, {"height", 480}}}}, true,
         with([](RestoredState& s) { s.frame = WindowFrame{640, 480, false}; })},
        // Smaller than a window can be made, larger than X11 allows, not whole, not a flag.
        {{{"windowFrame", {{"width", 300}, {"height", 480}}}}, true, {}},
        {{{"windowFrame", {{"width", 640}, {"height", 40000}}}}, true, {}},
        {{{"windowFrame", {{"width", 640.5}, {"height", 480}}}}, true, {}},
        {{{"windowFrame", {{"width", 640}, {"height", 480}, {"maximized", 1}}}}, true, {}},
        {{{"windowFrame", json::array({640, 480})}}, true, {}},
    };
    // Fields are compared one by one with the keys printed, so a failure shows both the field and
    // the case.
    for (const Case& c : cases) {
        const RestoredState got = readRestorableState(c.keys, c.hasDocument);
        EXPECT_EQ(got.fileView, c.want.fileView) << c.keys;
        EXPECT_EQ(got.notesListVisible, c.want.notesListVisible) << c.keys;
        EXPECT_EQ(got.sidebarShown, c.want.sidebarShown) << c.keys;
        EXPECT_EQ(got.sidebarMode, c.want.sidebarMode) << c.keys;
        EXPECT_EQ(got.mode, c.want.mode) << c.keys;
        EXPECT_EQ(got.folder, c.want.folder) << c.keys;
        EXPECT_EQ(got.folderBookmark, c.want.folderBookmark) << c.keys;
        EXPECT_EQ(got.folderIdentity, c.want.folderIdentity) << c.keys;
        EXPECT_EQ(got.frame, c.want.frame) << c.keys;
    }
}

TEST(WindowSession, SessionFile) {
    TempDir dir;
    {
        EnvGuard xdg("XDG_CONFIG_HOME", dir.path().string());
        EXPECT_EQ(standardSessionPath(), dir / "tovra" / "session.json");
    }
    const auto file = dir / "config" / "tovra" / "session.json";
    // A missing file reads as an empty session. Nothing here creates the config and tovra
    // directories either, so the write below has to.
    EXPECT_TRUE(readSession(file).empty());
    // A document path that is not UTF-8 comes back byte for byte.
    const std::string odd = (dir / "caf\xe9.md").string();
    // The state travels as JSON text, and the last number groups tabs into windows: 0, 0 and 1
    // make two windows. The text "[1]" is valid JSON but no object, which is why it reads back as
    // "{}".
    std::vector<SessionWindow> windows{{odd, json{{"tovraMode", "source"}}.dump(), 0},
                                       {std::nullopt, json{{"tovraFileView", "list"}}.dump(), 0},
                                       {"/c.md", "[1]", 1}};
    ASSERT_TRUE(writeSession(file, windows));
    const auto back = readSession(file);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].document, odd);
    EXPECT_EQ(back[0].state, windows[0].state);
    EXPECT_FALSE(back[1].document);
    EXPECT_EQ(back[1].state, windows[1].state);
    EXPECT_EQ(back[0].window, 0);
    EXPECT_EQ(back[1].window, 0) << "two tabs of one window";
    EXPECT_EQ(back[2].state, "{}") << "keys that are no object are none";

    // Entries without a window number are windows of their own.
    std::ofstream(file, std::ios::trunc) << R"({"windows": [{"document": "/a.md"}, {"document": "/b.md"}]})";
    const auto apart = readSession(file);
    ASSERT_EQ(apart.size(), 2u);
    // What the numbers are is left open; they just have to differ, or both documents would land in
    // one window.
    EXPECT_NE(apart[0].window, apart[1].window);

    for (const char* bad : {"{", "[]", "{\"windows\": 4}"}) {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // readSession opens it.
        std::ofstream(file, std::ios::trunc) << bad;
        EXPECT_TRUE(readSession(file).empty()) << bad;
    }

    EXPECT_TRUE(restoresAtLaunch(OnLaunch::restore));
    for (const OnLaunch other : {OnLaunch::newDocument, OnLaunch::system}) EXPECT_FALSE(restoresAtLaunch(other));
}

}  // namespace
