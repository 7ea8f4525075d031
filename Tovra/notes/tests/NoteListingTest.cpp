// NoteListingTest.cpp - listing a folder or a tag: the caps and when a listing counts as cut,
// links, hidden entries, subfolders, the order of notes, interim lists and a superseded walk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "notes/NoteListFormat.hpp"
#include "notes/tests/NotesTestSupport.hpp"
#include "testing/TempDir.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// Stands for the question whether a listing is still wanted; it keeps a walk from being cancelled.
const auto always = [] { return true; };

// Lists without interim lists and never cancels, so a missing result is a failure, also for a
// folder that does not exist. The check is an EXPECT because ASSERT cannot be used in a function
// that returns a value; value_or then gives the caller an empty listing to go on with.
NoteList::Listing listed(const fs::path& folder, bool subfolders = true, SortOrder sort = SortOrder::modified,
                         bool skipHidden = true, const NoteList::Caps& caps = {}) {
    ManualClock clock;
    auto listing = NoteList::list(NoteList::Source::ofFolder(folder, subfolders), {}, sort, skipHidden, always, nullptr,
                                  clock, caps);
    EXPECT_TRUE(listing);
    return listing.value_or(NoteList::Listing{});
}

// Note.folder is relative to the listed folder and empty for that folder's own notes, so no "/"
// may be put before their names.
std::vector<std::string> relativePaths(const NoteList::Listing& listing) {
    std::vector<std::string> out;
    for (const auto& note : listing.notes) {
        const std::string name(note.fileName());
        out.push_back(note.folder.empty() ? name : note.folder + "/" + name);
    }
    return out;
}

// Takes a copy, for comparisons where the order of the listing does not matter.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(NoteListing, StopsAtItsCapsAndSaysSoOnlyWhenCut) {
    TempDir dir;
    for (const char* name : {"a.md", "b.md", "sub/c.md"}) dir.write(name, "x");
    for (const char* name : {"one.png", "two.pdf", "sub/three.txt.bak"}) dir.write(name, "x");

    // Three notes exist, so the cap is reached but nothing is left out. Stopping as soon as the
    // cap is full would wrongly mark this listing as cut; only the fourth note added below may do
    // that.
    NoteList::Caps three;
    three.maxNotes = 3;
    auto exact = listed(dir.path(), true, SortOrder::modified, true, three);
    EXPECT_EQ(exact.notes.size(), 3u);
    EXPECT_FALSE(exact.stoppedEarly) << "exactly as many notes as the cap, with other files around: complete";

    dir.write("sub/d.markdown", "x");
    auto over = listed(dir.path(), true, SortOrder::modified, true, three);
    EXPECT_EQ(over.notes.size(), 3u);
    EXPECT_TRUE(over.stoppedEarly);

    NoteList::Caps fewEntries;
    // The top folder alone holds five entries, so the walk must stop, though it has found fewer
    // notes than the cap on notes allows.
    fewEntries.maxEntries = 2;
    auto cut = listed(dir.path(), true, SortOrder::modified, true, fewEntries);
    EXPECT_TRUE(cut.stoppedEarly) << "folders and other files count as entries";
    EXPECT_LE(cut.notes.size(), 2u);

    // The entry cap follows the same rule as the note cap: exactly as many entries as allowed is
    // still a whole listing.
    fewEntries.maxEntries = 8;  // 4 notes, 3 other files and one folder
    auto whole = listed(dir.path(), true, SortOrder::modified, true, fewEntries);
    EXPECT_FALSE(whole.stoppedEarly);
    EXPECT_EQ(whole.notes.size(), 4u);
}

TEST(NoteListing, LinksAreNeitherFollowedNorListedButALinkedRootIs) {
    TempDir dir;
    dir.write("real/a.md", "x");
    dir.write("real/sub/b.md", "x");
    dir.write("elsewhere/far.md", "x");
    // The first argument is the target, relative to the folder of the link. One link leads to a
    // note and one to a folder, and neither may add a note; the third is used as the root itself.
    dir.symlink("a.md", "real/alias.md");
    dir.symlink("../elsewhere", "real/linked");
    dir.symlink("real", "link");
    ::mkfifo((dir / "real/pipe.md").c_str(), 0600);

    const auto direct = listed(dir / "real");
    EXPECT_EQ(sorted(relativePaths(direct)), (std::vector<std::string>{"a.md", "sub/b.md"}));

    const auto throughLink = listed(dir / "link");
    EXPECT_EQ(sorted(relativePaths(throughLink)), sorted(relativePaths(direct))) << "the same folders";
    for (const auto& note : throughLink.notes) {
        // rfind with position 0 tests for a prefix. Keys keep the path the folder was asked for
        // by, not the one the link resolves to.
        EXPECT_EQ(note.key.rfind((dir / "link").string() + "/", 0), 0u) << note.key << ": under the link";
    }

    // A folder that cannot be listed lists as empty, not as cancelled.
    EXPECT_TRUE(listed(dir / "missing").notes.empty());
}

TEST(NoteListing, HiddenEntriesAndSubfolders) {
    TempDir dir;
    for (const char* name : {"top.md", ".hidden.md", ".md", ".drafts/inner.md", "sub/deep/low.txt", "sub/.secret.md"})
        dir.write(name, "x");

    struct Case {
        const char* name;
        bool subfolders, skipHidden;
        std::vector<std::string> want;
    };
    // A hidden folder hides what is inside it, so .drafts/inner.md is skipped although its own
    // name has no leading dot. Without subfolders the notes below the top are left out whatever
    // the hidden setting says.
    const Case cases[] = {
        {"subfolders, hidden skipped", true, true, {"sub/deep/low.txt", "top.md"}},
        {"subfolders, hidden shown", true, false,
         {".drafts/inner.md", ".hidden.md", "sub/.secret.md", "sub/deep/low.txt", "top.md"}},
        {"own files only", false, true, {"top.md"}},
        {"own files only, hidden shown", false, false, {".hidden.md", "top.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(relativePaths(listed(dir.path(), c.subfolders, SortOrder::modified, c.skipHidden))), c.want)
            << "\".md\" alone has no extension";
    }
}

TEST(NoteListing, OrderOfNotes) {
    TempDir dir;
    const auto same = utc(2024, 5, 1);
    // One shared date makes the sort by modification fall back on its tie rules; b/x.md alone is
    // made newer, to show that the date comes first.
    for (const char* name : {"Note 10.md", "Note 2.md", "b/x.md", "a/y.md", "B/z.md", "a/sub/w.md"})
        setModified(dir.write(name, "x"), same);
    setModified(dir / "b/x.md", utc(2024, 5, 2));

    EXPECT_EQ(relativePaths(listed(dir.path(), true, SortOrder::modified)),
              (std::vector<std::string>{"b/x.md", "Note 2.md", "Note 10.md", "a/y.md", "a/sub/w.md", "B/z.md"}))
        << "newest first; on the same date the listed folder's own notes, then by folder, numbers by value";
    // b/x.md moves from first to last, since its newer date no longer counts. "Note 2" comes
    // before "Note 10" because 2 is less than 10, where plain text order would put "1" before "2".
    EXPECT_EQ(relativePaths(listed(dir.path(), true, SortOrder::name)),
              (std::vector<std::string>{"Note 2.md", "Note 10.md", "a/y.md", "a/sub/w.md", "B/z.md", "b/x.md"}))
        << "the name sort ignores dates: the folder's own, then a, then B and b (case alone decides last)";
}

TEST(NoteListing, CreatedSortUsesBirthTimesAndPutsNotesWithoutOneLast) {
    TempDir dir;
    const auto file = dir.write("note.md", "x");
    // Far from the time the file is created, so that the two dates cannot be confused in the
    // checks below.
    setModified(file, utc(2030, 1, 1));
    // The keyword struct is needed because a function has the same name as the type.
    struct ::statx st {};
    ASSERT_EQ(::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &st), 0);
    ASSERT_TRUE(st.stx_mask & STATX_BTIME) << "this file system keeps birth times";
    // Seconds and nanoseconds are added so that the comparison with the listed date is exact.
    const FileTime born(std::chrono::seconds(st.stx_btime.tv_sec) + std::chrono::nanoseconds(st.stx_btime.tv_nsec));

    const auto created = listed(dir.path(), true, SortOrder::created);
    ASSERT_EQ(created.notes.size(), 1u);
    EXPECT_EQ(created.notes[0].date, born);
    EXPECT_EQ(created.notes[0].modified, utc(2030, 1, 1));
    EXPECT_EQ(listed(dir.path(), true, SortOrder::modified).notes[0].date, utc(2030, 1, 1));

    // A file system that gives no birth time leaves the date unknown: last, and "Older".
    auto notes = created.notes;
    // Put at the front with the latest modification time, so that it can end up last only if the
    // sort goes by the unknown creation date.
    notes.insert(notes.begin(), {(dir / "unborn.md").string(), "", kDistantPast, utc(2031, 1, 1)});
    NoteList::sortNotes(notes, SortOrder::created);
    EXPECT_EQ(notes.back().path(), dir / "unborn.md");
    NoteListFormat format("en_US", "America/New_York");
    EXPECT_EQ(format.section(notes.back().date, utc(2024, 1, 1)), "Older");
}

TEST(NoteListing, InterimListsAndASupersededWalk) {
    TempDir dir;
    for (int i = 0; i < 12; ++i) dir.write("n" + std::to_string(i) + ".md", "x");
    ManualClock clock;
    // A check falls on every third entry, before that entry is added, so the 12 notes give interim
    // lists of 2, 5, 8 and 11.
    auto caps = checkingEvery(3);

    std::vector<std::size_t> sizes;
    const auto partial = [&](std::vector<NoteList::Note> notes) {
        EXPECT_FALSE(notes.empty());
        // Sorting a copy and comparing it with the original proves that the list was already in
        // order when handed over.
        auto copy = notes;
        NoteList::sortNotes(copy, SortOrder::name);
        EXPECT_EQ(copy, notes) << "interim lists come sorted";
        sizes.push_back(notes.size());
        return true;
    };
    const auto done = NoteList::list(NoteList::Source::ofFolder(dir.path(), true), {}, SortOrder::name, true, always, partial,
                                     clock, caps);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->notes.size(), 12u);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2, 5, 8, 11})) << "one per check, once the list has notes";

    // Superseded at the second check: nothing more is handed over and the result is nothing.
    sizes.clear();
    int checks = 0;
    // True for the first check and false from the second on. The first interim list, with 2 notes,
    // still goes out; the one of 5 must not.
    const auto current = [&] { return ++checks < 2; };
    EXPECT_FALSE(
        NoteList::list(NoteList::Source::ofFolder(dir.path(), true), {}, SortOrder::name, true, current, partial, clock, caps));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2}));

    // Until the receiver has enough.
    sizes.clear();
    // Turns the receiver's answer round: it takes one list and returns false, which ends the
    // interim lists but is not the same as cancelling the walk through current.
    const auto once = [&](std::vector<NoteList::Note> notes) { return !partial(std::move(notes)); };
    NoteList::list(NoteList::Source::ofFolder(dir.path(), true), {}, SortOrder::name, true, always, once, clock, caps);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{2}));

    // A partial list waits for the interval.
    sizes.clear();
    // The interval is measured on the clock passed in, which the test never moves, so no interim
    // list becomes due however many checks pass.
    caps.partialInterval = std::chrono::milliseconds(250);
    NoteList::list(NoteList::Source::ofFolder(dir.path(), true), {}, SortOrder::name, true, always, partial, clock, caps);
    EXPECT_TRUE(sizes.empty()) << "the clock did not move";
}

TEST(NoteListing, TagSourceListsTheTaggedNotesThatExist) {
    TempDir dir;
    const auto a = dir.write("work/a.md", "x");
    const auto b = dir.write("b.txt", "x");
    const auto picture = dir.write("p.png", "x");
    const auto alias = dir.symlink("work/a.md", "alias.md");
    ManualClock clock;
    // The paths carrying the tag are handed in by the caller. The picture, the link and the file
    // that does not exist are dropped, leaving two notes.
    const auto listing = NoteList::list(NoteList::Source::ofTag("work"), {a, b, picture, alias, dir / "gone.md"},
                                        SortOrder::name, true, always, nullptr, clock);
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->notes.size(), 2u);
    // b comes first although a was passed first: the notes are ordered by folder, and the outer
    // folder precedes work inside it.
    EXPECT_EQ(listing->notes[0].path(), b);
    EXPECT_EQ(listing->notes[0].folder, dir.path().string().substr(1)) << "the absolute folder without its \"/\"";
    EXPECT_EQ(listing->notes[1].folder, (dir / "work").string().substr(1));
    EXPECT_FALSE(listing->stoppedEarly);
}
