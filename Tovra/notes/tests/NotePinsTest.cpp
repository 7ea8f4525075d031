// NotePinsTest.cpp - pinning and unpinning notes, pins that follow a renamed note but not one in
// the Trash, and the lists shown again at once.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "notes/NotePins.hpp"
#include "notes/tests/NotesTestSupport.hpp"
#include "storage/Trash.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

// Two windows share one NoteLists, so a single togglePin has to store the pin and rebuild the rows
// of both. Nothing is drained after the calls, so the new rows must be in place when togglePin
// returns.
TEST(NotePins, ToggleStoresTheSortedStandardizedPathAndItsBookmark) {
    NotesHarness h;
    const auto a = h.files.write("A/a.md"), b = h.files.write("A/b.md");
    // These are 07:00 and 06:00 in New York on the harness's day, so an unpinned note falls under
    // "# Today", and a.md sorts before b.md.
    setModified(a, utc(2024, 6, 15, 11));
    setModified(b, utc(2024, 6, 15, 10));
    ListWindow first(h), second(h);
    h.listings.inlined = true;
    first.list.reload(NoteList::Source::ofFolder(h.files / "A", false), false, false);
    second.list.reload(NoteList::Source::ofFolder(h.files / "A", true), false, false);
    h.drain();

    // The later name is pinned first, so the stored order a, b can only come from sorting.
    h.lists.togglePin(h.files / "A/../A/b.md");
    h.lists.togglePin(h.files / "A/./a.md");
    EXPECT_EQ(h.defaults.stringArray("pinnedNotes"), (std::vector<std::string>{a.string(), b.string()}));
    EXPECT_EQ(h.lists.pins().bookmarks().size(), 2u);
    for (auto* w : {&first, &second}) {
        EXPECT_EQ(w->rowTexts(), (std::vector<std::string>{"# Pinned", "a.md", "b.md"})) << "every list at once";
        EXPECT_TRUE(NoteList::cell(*w->list.note(1), std::nullopt, true, h.lists.format(), h.now)
                        .accessibilityLabel.starts_with("Pinned, "));
        EXPECT_TRUE(w->list.cellAt(1).pinned);
    }

    // The plain path has to undo the pin made as "A/../A/b.md", so both spellings must reduce to
    // one key.
    h.lists.togglePin(b);
    EXPECT_EQ(h.defaults.stringArray("pinnedNotes"), std::vector<std::string>{a.string()});
    EXPECT_EQ(h.lists.pins().bookmarks().count(b.string()), 0u) << "unpinning forgets the bookmark too";
    EXPECT_EQ(first.rowTexts(), (std::vector<std::string>{"# Pinned", "a.md", "# Today", "b.md"}));
}

TEST(NotePins, RenamedNoteIsFollowedATrashedOneIsNot) {
    NotesHarness h;
    const auto plan = h.files.write("A/Plan.md"), keep = h.files.write("A/Keep.md");
    NotePins& pins = h.lists.pins();
    pins.toggle(plan);
    pins.toggle(keep);
    EXPECT_FALSE(pins.follow()) << "nothing moved: nothing written";

    fs::rename(plan, h.files / "A/Renamed.md");
    // The test does not call follow after the rename; the reload itself must do it, or Renamed.md
    // would be listed unpinned under its date.
    ListWindow w(h);
    h.listings.inlined = true;
    w.list.reload(NoteList::Source::ofFolder(h.files / "A", false), false, false);
    h.drain();
    EXPECT_EQ(w.rowTexts(), (std::vector<std::string>{"# Pinned", "Keep.md", "Renamed.md"}))
        << "followed before the rows were built";
    EXPECT_EQ(h.defaults.stringArray("pinnedNotes"),
              (std::vector<std::string>{keep.string(), (h.files / "A/Renamed.md").string()}));
    EXPECT_TRUE(pins.bookmarks().count((h.files / "A/Renamed.md").string()));

    // Into a Trash: the pin stays where it was and matches nothing.
    fs::create_directory(h.files / "A/.Trash");
    // The pin keeps the path A/Renamed.md, although no file is there any more.
    fs::rename(h.files / "A/Renamed.md", h.files / "A/.Trash/Renamed.md");
    EXPECT_FALSE(pins.follow()) << "found there by its bookmark, but not followed";
    ASSERT_FALSE(Trash::moveToTrash(keep));
    EXPECT_FALSE(pins.follow());
    EXPECT_EQ(pins.pinned(), (std::set<std::string>{keep.string(), (h.files / "A/Renamed.md").string()}));
}

TEST(NotePins, StoredValuesOfOtherTypesAndNamesThatAreNotUtf8) {
    NotesHarness h;
    NotePins& pins = h.lists.pins();
    h.defaults.set("pinnedNotes", "not a list");
    EXPECT_TRUE(pins.pinned().empty());
    // The 7 is not a string, and it costs the well-formed "/a.md" entry its place as well.
    h.defaults.set("pinnedBookmarks", {{"/a.md", "{}"}, {"/b.md", 7}});
    EXPECT_TRUE(pins.bookmarks().empty()) << "one wrong entry empties them all";

    h.defaults.remove("pinnedBookmarks");
    // The byte e9 followed by a dot is not valid UTF-8, which JSON text requires, so the path must
    // be stored in a form that gives back its exact bytes.
    const auto odd = h.files.write("caf\xe9.md");
    pins.toggle(odd);
    EXPECT_EQ(pins.pinned(), std::set<std::string>{odd.string()}) << "the very bytes come back";
    fs::rename(odd, h.files / "caf\xe9 2.md");
    EXPECT_TRUE(pins.follow());
    EXPECT_EQ(pins.pinned(), std::set<std::string>{(h.files / "caf\xe9 2.md").string()});
    // A false result is the success case here: the odd path did not stop the file from being
    // written.
    EXPECT_FALSE(h.defaults.flush()) << "the preferences file takes the pins";
}
