// NoteListTest.cpp - one window's list: reloading and its generations, the cache, interim lists,
// the spinner, following a moved folder, the rows with their headers, the title, the count and
// the empty states.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "notes/NoteListFormat.hpp"
#include "notes/tests/NotesTestSupport.hpp"
#include "storage/Trash.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

using Source = NoteList::Source;
using Empty = NoteList::EmptyState;

// The second argument asks for the notes of subfolders as well, which the count of "Four" and the
// big listing below depend on.
Source folder(const fs::path& path) { return Source::ofFolder(path, true); }

}  // namespace

// The arguments of reload after the source are whether to wait before listing and whether to
// follow a folder that has moved. Jobs stay in h.listings.jobs until the test runs them, so an
// empty queue proves that nothing was asked of the disk.
TEST(NoteList, UnchangedRequestDoesNothingAndSoonWaits) {
    NotesHarness h;
    h.files.write("A/one.md", "# One\n");
    ListWindow w(h);
    w.list.reload(folder(h.files / "A"), false, false);
    ASSERT_EQ(h.listings.jobs.size(), 1u);
    h.list();
    // A second is well past the spinner's 150 ms, so a timer left by the first reload cannot be
    // mistaken below for one armed by the second.
    h.advance(std::chrono::seconds(1));
    ASSERT_EQ(w.rowTexts(), (std::vector<std::string>{"# Today", "one.md"}));

    const int reloads = w.port.reloads;
    const auto timers = h.scheduler.pending();
    w.list.reload(folder(h.files / "A"), false, false);
    EXPECT_TRUE(h.listings.jobs.empty()) << "the same request lists nothing";
    EXPECT_EQ(h.scheduler.pending(), timers) << "and arms no spinner";
    EXPECT_EQ(w.port.reloads, reloads);

    // After file changes: listed again a second later, the rows staying meanwhile.
    h.files.write("A/two.md", "# Two\n");
    w.list.reload(w.list.source(), true, true);
    // One millisecond short of the wait nothing may be queued, and one more must queue exactly one
    // job. The 150 ms after which an empty list would show its spinner pass within this wait too,
    // so the check below also proves that rows keep it away.
    h.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(h.listings.jobs.empty());
    EXPECT_EQ(w.port.empty, Empty::hidden) << "no spinner over rows";
    EXPECT_EQ(w.rowTexts().size(), 2u);
    h.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(h.listings.jobs.size(), 1u);
    h.list();
    EXPECT_EQ(w.rowTexts().size(), 3u);

    // Stale (files changed while hidden): the same request lists again.
    w.list.setStale();
    // The source is unchanged and no wait is asked for, so it is the stale mark alone that gets
    // past the check for an equal request. The mark is already cleared here, while the job is
    // still queued and not yet run.
    w.list.reload(w.list.source(), false, true);
    EXPECT_EQ(h.listings.jobs.size(), 1u);
    EXPECT_FALSE(w.list.stale());
}

TEST(NoteList, NewerReloadDropsOlderDeliveries) {
    // Checking at every entry makes the walk of A offer interim lists as well as its result, so
    // that both kinds of delivery are pending when B is asked for.
    NotesHarness h(checkingEvery(1));
    for (const char* name : {"A/a1.md", "A/a2.md", "A/a3.md", "B/b1.md"}) h.files.write(name, "x");
    ListWindow w(h);

    // A's listing finishes, but B is asked for before its deliveries arrive.
    w.list.reload(folder(h.files / "A"), false, false);
    // Running the job only posts its deliveries; they reach the list in drain(). The reload of B
    // in between makes them outdated before they arrive.
    h.listings.runAll();
    w.list.reload(folder(h.files / "B"), false, false);
    h.drain();
    EXPECT_TRUE(w.list.rows().empty()) << "neither A's interim lists nor its final one show";
    EXPECT_EQ(w.list.title(), "B");

    // A listing started for an older reload stops before it walks.
    w.list.reload(folder(h.files / "A"), false, false);
    w.list.reload(folder(h.files / "B"), false, false);
    // A newer reload leaves older jobs in the queue, so there are three: B from above, then A,
    // then B again. Each old job has to notice for itself that it was superseded, even the first,
    // which asks for the same folder as the newest.
    ASSERT_EQ(h.listings.jobs.size(), 3u);
    h.listings.jobs.front()();  // B's first, superseded
    h.listings.jobs.pop_front();
    h.listings.jobs.front()();  // A's, superseded
    h.listings.jobs.pop_front();
    h.drain();
    EXPECT_TRUE(w.list.rows().empty());
    // Only the third job belongs to the current reload, so only its delivery fills the rows and
    // ends the loading state.
    h.list();
    EXPECT_EQ(w.rowTexts(), (std::vector<std::string>{"# Today", "b1.md"}));
    EXPECT_FALSE(w.list.loading());
}

TEST(NoteList, CacheShowsAtOnceAndInterimListsFillOnlyAnEmptyList) {
    // With a check at every second entry, the five notes of A yield interim lists at the second
    // and fourth entries. Two are offered, which is what lets the test see that just one is taken.
    NotesHarness h(checkingEvery(2));
    for (const char* name : {"A/a1.md", "A/a2.md", "A/a3.md", "A/a4.md", "A/a5.md", "B/b1.md"}) h.files.write(name, "x");
    ListWindow w(h);
    w.document = h.files / "A/a3.md";

    // An empty column takes the first interim list, and no later one, before the final rows.
    w.list.reload(folder(h.files / "A"), false, false);
    // Taken after reload() so that the difference counts deliveries alone, without any rebuild
    // done by the reload itself.
    const int before = w.port.reloads;
    h.list();
    EXPECT_EQ(w.port.reloads - before, 2) << "one interim list, then the final one";
    // Five notes and their one date header.
    EXPECT_EQ(w.list.rows().size(), 6u);

    w.list.reload(folder(h.files / "B"), false, false);
    h.list();
    // Cleared so that the values read below can come only from the return to A.
    w.port.scrolledTo.reset();
    w.port.selected.reset();

    // Back to A: its last rows at once, scrolled to the top, the document's note selected.
    w.list.reload(folder(h.files / "A"), false, false);
    // The job is queued but has not run, so these rows can only come from the cache. The selection
    // and the scroll position are set in the same call.
    EXPECT_EQ(w.list.rows().size(), 6u) << "before anything is read";
    ASSERT_TRUE(w.port.selected);
    EXPECT_EQ(w.list.note(static_cast<std::ptrdiff_t>(*w.port.selected))->path(), h.files / "A/a3.md");
    // The port keeps the last row it was told to scroll to. Scrolling to the top has to come
    // first, or the selected note could end up out of view.
    EXPECT_EQ(w.port.scrolledTo, w.port.selected) << "the document's row is scrolled to last";
    const int reloads = w.port.reloads;
    h.list();
    // The final list is compared with the rows already shown; an equal one must not rebuild them,
    // which would disturb the view for nothing.
    EXPECT_EQ(w.port.reloads, reloads) << "the same notes again: no interim list and no rebuild";
}

TEST(NoteList, SpinnerShowsOnlyForAListingThatTakesLonger) {
    NotesHarness h;
    h.files.write("A/one.md");
    h.files.mkdir("Empty");
    ListWindow w(h);
    w.list.reload(folder(h.files / "A"), false, false);
    EXPECT_TRUE(w.list.loading());
    // The job waits in the queue while the clock moves, which stands for a slow disk. The spinner
    // is due at 150 ms exactly, so the two steps test both sides of that limit.
    h.advance(std::chrono::milliseconds(149));
    EXPECT_EQ(w.port.empty, Empty::hidden);
    h.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(w.port.empty, Empty::reading);
    EXPECT_EQ(NoteList::emptyTitle(Empty::reading), "Reading Documents…");
    h.list();
    EXPECT_EQ(w.port.empty, Empty::hidden);

    // A listing that ends in time never shows it.
    w.list.reload(folder(h.files / "Empty"), false, false);
    h.list();
    EXPECT_EQ(w.port.empty, Empty::noDocuments);
    // Well past the spinner's delay: a timer armed by this reload must not replace the state that
    // its delivery has already set.
    h.advance(std::chrono::seconds(1));
    EXPECT_EQ(w.port.empty, Empty::noDocuments);
}

TEST(NoteList, TitleCountAndEmptyStates) {
    NoteList::Caps caps;
    caps.maxNotes = 3;
    NotesHarness h(caps);
    ListWindow w(h);
    for (int i = 0; i < 12; ++i) h.files.write("Twelve/n" + std::to_string(i) + ".md");
    h.files.write("One/n.md");
    h.files.write("Four/sub/a.md");
    for (const char* name : {"Four/b.md", "Four/c.md", "Four/d.md"}) h.files.write(name);
    h.listings.inlined = true;

    // Without a source there is nothing to list, and the empty state depends on the folder
    // selected in the window: none means that no folder is open, while one that cannot be used is
    // reported as unavailable.
    w.list.reload(std::nullopt, false, false);
    h.drain();
    EXPECT_EQ(w.port.empty, Empty::noFolderOpen);
    // This folder is never created. The selection also stays set for the table below, which is why
    // its "nothing" row expects folderUnavailable rather than noFolderOpen.
    w.selectedFolder = h.files / "Gone";
    w.list.reload(std::nullopt, false, false);
    EXPECT_EQ(w.port.empty, Empty::folderUnavailable) << "the sidebar's folder is gone";
    EXPECT_TRUE(NoteList::emptyOffersOpenFolder(Empty::folderUnavailable));

    struct Case {
        const char* name;
        std::optional<Source> source;
        const char* title;
        const char* count;
        Empty empty;
    };
    // The rows run in order on one window, and each title differs from the one before, so every
    // reload has a change to report. "Four" holds three notes of its own and one in sub; with a
    // cap of three the fourth is left out, which gives "3+". A count of zero is shown as empty
    // text, not as "0 documents".
    const Case cases[] = {
        {"one note", folder(h.files / "One"), "One", "1 document", Empty::hidden},
        {"cut at the cap", folder(h.files / "Four"), "Four", "3+ documents", Empty::hidden},
        {"a tag no note carries", Source::ofTag("work/old"), "#work/old", "", Empty::noTaggedDocuments},
        {"nothing", std::nullopt, "", "", Empty::folderUnavailable},
        {"a missing folder", folder(h.files / "Gone"), "Gone", "", Empty::noDocuments},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int changes = w.titleChanges;
        w.list.reload(c.source, false, false);
        h.drain();
        EXPECT_EQ(w.list.title(), c.title);
        EXPECT_EQ(w.list.count(), c.count);
        EXPECT_EQ(w.port.empty, c.empty);
        EXPECT_GT(w.titleChanges, changes);
        EXPECT_EQ(w.news, (std::pair<std::string, std::string>{c.title, c.count})) << "the news carries both";
    }

    // A second harness with the default caps lists files that belong to the first, so h has to
    // live until the end. Under the cap of three the same folder would read "3+ documents".
    NotesHarness big;  // without the small cap
    ListWindow twelve(big);
    big.listings.inlined = true;
    twelve.list.reload(folder(h.files / "Twelve"), false, false);
    big.drain();
    EXPECT_EQ(twelve.list.count(), "12 documents");
}

TEST(NoteList, RealSizeCountSaysPlusOnlyWhenCut) {
    NotesHarness h;
    // The notes are spread over 20 subfolders of 1,000 each, so the count has to add up over the
    // whole walk. Together they exactly equal the default cap, the case where a plus sign would be
    // wrong.
    for (int i = 0; i < 20000; ++i) h.files.write("Big/" + std::to_string(i % 20) + "/n" + std::to_string(i) + ".md");
    // A file that is not a note must neither be counted nor make the full listing look cut.
    h.files.write("Big/zz.png");
    ListWindow w(h);
    h.listings.inlined = true;
    w.list.reload(folder(h.files / "Big"), false, false);
    h.drain();
    EXPECT_EQ(w.list.count(), "20,000 documents") << "every note, though as many as the cap";

    h.files.write("Big/one more.md");
    w.list.reload(w.list.source(), true, true);
    // The reload above asked to wait, so the listing with the extra note starts only once this
    // second has passed.
    h.advance(std::chrono::seconds(1));
    EXPECT_EQ(w.list.count(), "20,000+ documents");
    EXPECT_EQ(w.list.rows().size(), 20001u) << "20,000 notes under one header";
}

TEST(NoteList, RowsGroupPinnedNotesAndDateSections) {
    NotesHarness h;  // now: 15 June 2024, noon in New York
    const auto today = h.files.write("A/today.md");
    const auto yesterday = h.files.write("A/yesterday.md");
    const auto may = h.files.write("A/may.md");
    const auto old = h.files.write("A/old.md");
    const auto pinned = h.files.write("A/pinned.md");
    // Sections follow New York days: 11:00 UTC is 07:00 on the 15th, and 23:00 UTC on the 14th is
    // 19:00 that evening, so these two fall under Today and Yesterday.
    setModified(today, utc(2024, 6, 15, 11));
    setModified(yesterday, utc(2024, 6, 14, 23));
    setModified(may, utc(2024, 5, 1));
    setModified(old, utc(2023, 3, 1));
    setModified(pinned, utc(2023, 1, 1));
    ListWindow w(h);
    h.listings.inlined = true;
    w.list.reload(folder(h.files / "A"), false, false);
    h.drain();
    // The last two notes are months apart but share the section "2023", so they stand under a
    // single header. The note named pinned is not pinned yet and sorts by its date like the
    // others.
    EXPECT_EQ(w.rowTexts(), (std::vector<std::string>{"# Today", "today.md", "# Yesterday", "yesterday.md", "# May",
                                                      "may.md", "# 2023", "old.md", "pinned.md"}));

    // With jobs held back, a listing caused by the pin would stay in the queue and show up in the
    // check below.
    h.listings.inlined = false;
    h.lists.togglePin(pinned);
    EXPECT_EQ(w.rowTexts(),
              (std::vector<std::string>{"# Pinned", "pinned.md", "# Today", "today.md", "# Yesterday", "yesterday.md",
                                        "# May", "may.md", "# 2023", "old.md"}))
        << "shown again from the cache, without listing";
    EXPECT_TRUE(h.listings.jobs.empty());
    h.listings.inlined = true;

    // The sort is read from the defaults, so the same source has to be listed anew. Sorted by name
    // there are no date sections: "Documents" merely separates the rest from the pinned notes, and
    // goes away with the last pin.
    h.defaults.set("notesSort", "name");
    w.list.reload(w.list.source(), false, true);
    h.drain();
    EXPECT_EQ(w.rowTexts(), (std::vector<std::string>{"# Pinned", "pinned.md", "# Documents", "may.md", "old.md",
                                                      "today.md", "yesterday.md"}));
    h.lists.togglePin(pinned);
    EXPECT_EQ(w.rowTexts(), (std::vector<std::string>{"may.md", "old.md", "pinned.md", "today.md", "yesterday.md"}))
        << "no header at all";
    // With no header left, row 0 is a note, so this is the height of a note row.
    EXPECT_EQ(w.list.rowHeight(0), 50);
}

TEST(NoteList, ManyNotesFallUnderTheSectionsOfTheirOwnDatesAndAPinShowsAgainOnlyTheRowsItMoves) {
    NotesHarness h;  // now: 15 June 2024, noon in New York
    // Three years of notes, some sharing a date, so that sections of one note and of hundreds
    // meet: a section is found by searching the sorted notes for where its title ends.
    std::vector<fs::path> files;
    for (int i = 0; i < 400; ++i) {
        const auto file = h.files.write("A/n" + std::to_string(1000 + i) + ".md");
        // The first ten notes lie 0 to 9 hours back, all on today's date. After that every seventh
        // note lies i hours back and the others 7 hours further for each step, so file names and
        // dates run in different orders. The farthest, i = 398, is 388 * 7 + 10 = 2726 hours back,
        // about 114 days, in February.
        const auto hoursBack = i < 10 ? i : (i - 10) * (i % 7 == 0 ? 1 : 7) + 10;
        setModified(file, h.now - std::chrono::hours(hoursBack));
        files.push_back(file);
    }
    ListWindow w(h);
    h.listings.inlined = true;
    w.list.reload(folder(h.files / "A"), false, false);
    h.drain();
    const auto& rows = w.list.rows();
    // Rows beyond the 400 notes are headers: Today, Yesterday, the last 7 and 30 days, then May,
    // April, March and February.
    ASSERT_EQ(rows.size() - 400, 8u) << testing::PrintToString(w.rowTexts());
    std::string section;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row without a note is a header. It must differ from the header before it, or one
        // section would have been split in two; each note is then checked against the section
        // worked out from its own date.
        if (!rows[i].note) {
            EXPECT_NE(rows[i].header, section) << "row " << i;
            section = rows[i].header;
            continue;
        }
        EXPECT_EQ(h.lists.format().section(rows[i].note->date, h.now), section) << "row " << i;
    }

    // Pinning the third note moves it over the first two: only those rows are shown again.
    const auto before = w.rowTexts();
    w.port.replaced.clear();
    // Row 0 is the header "Today", so row 3 is the third newest note, two hours old.
    h.lists.togglePin(rows[3].note->path());
    ASSERT_EQ(w.port.replaced.size(), 1u);
    // A span is the first row, the number of old rows and the number of new ones. Today and three
    // notes, four rows, become Pinned, the note, Today and the other two notes, five rows.
    EXPECT_EQ(w.port.replaced[0], (FakeNoteListPort::Span{0, 4, 5}));
    auto after = w.rowTexts();
    EXPECT_EQ(std::vector(after.begin(), after.begin() + 3),
              (std::vector<std::string>{"# Pinned", before[3], before[0]}));
    EXPECT_TRUE(std::equal(after.begin() + 3, after.begin() + 5, before.begin() + 1));
    // Everything after the span is the same, only one row further down, because the new header
    // added a row.
    EXPECT_TRUE(std::equal(after.begin() + 5, after.end(), before.begin() + 4, before.end()));

    // Unpinned, it goes back: the same span again, the same rows as before.
    w.port.replaced.clear();
    // The note is named by its file here, since row 3 now holds another note after the move.
    h.lists.togglePin(files[2]);
    EXPECT_EQ(w.rowTexts(), before);
    EXPECT_EQ(w.port.replaced, (std::vector<FakeNoteListPort::Span>{{0, 5, 4}}));
}

TEST(NoteList, FollowsARenamedFolderButNotOneInTheTrash) {
    NotesHarness h;
    h.files.write("Notes/a.md");
    h.files.mkdir("Other");
    ListWindow w(h);
    h.listings.inlined = true;

    // A folder named in another form has not moved.
    w.list.reload(folder(h.files / "Other/../Notes"), false, false);
    h.drain();
    h.listings.inlined = false;
    w.list.reload(w.list.source(), true, true);
    EXPECT_EQ(w.list.source()->folder, h.files / "Other/../Notes");
    EXPECT_EQ(w.rowTexts().size(), 2u) << "the rows stay while it is listed again";
    // The held job is thrown away so that it cannot deliver into the steps that follow.
    h.listings.jobs.clear();
    h.listings.inlined = true;
    w.list.reload(folder(h.files / "Notes"), false, false);
    h.drain();

    fs::rename(h.files / "Notes", h.files / "Renamed");
    // The caller still passes the old path, as a window would that has not heard of the rename.
    // The list finds the folder again and changes both its source and its request to the new path.
    w.list.reload(folder(h.files / "Notes"), true, true);
    h.advance(std::chrono::seconds(1));
    EXPECT_EQ(w.list.source()->folder, h.files / "Renamed");
    EXPECT_EQ(w.list.request()->source.folder, h.files / "Renamed");
    EXPECT_EQ(w.list.title(), "Renamed");
    EXPECT_EQ(w.rowTexts(), (std::vector<std::string>{"# Today", "a.md"}));

    // Without followMove the old path is a new source.
    fs::rename(h.files / "Renamed", h.files / "Again");
    // The folder does exist under a new name, but without following, the old path is taken
    // literally and lists as empty.
    w.list.reload(folder(h.files / "Renamed"), false, false);
    h.drain();
    EXPECT_EQ(w.list.source()->folder, h.files / "Renamed");
    EXPECT_TRUE(w.list.rows().empty());

    // Into a Trash: not followed, whether the bookmark finds it there or not.
    w.list.reload(folder(h.files / "Again"), false, false);
    h.drain();
    // A folder named .Trash counts as a Trash here although it lies inside the test's own folder.
    fs::create_directory(h.files / ".Trash");
    fs::rename(h.files / "Again", h.files / ".Trash/Again");
    w.list.reload(folder(h.files / "Again"), true, true);
    h.advance(std::chrono::seconds(1));
    EXPECT_EQ(w.list.source()->folder, h.files / "Again");
    EXPECT_EQ(w.port.empty, Empty::noDocuments);

    // Moved back and listed again, so that the real Trash is tried from the same starting point: a
    // folder that is known and shown.
    fs::rename(h.files / ".Trash/Again", h.files / "Again");
    w.list.reload(folder(h.files / "Again"), true, true);
    h.advance(std::chrono::seconds(1));
    // The result converts to false when the move succeeded; without that the checks below would
    // prove nothing.
    ASSERT_FALSE(Trash::moveToTrash(h.files / "Again"));
    w.list.reload(folder(h.files / "Again"), true, true);
    h.advance(std::chrono::seconds(1));
    EXPECT_EQ(w.list.source()->folder, h.files / "Again");
    EXPECT_EQ(w.port.empty, Empty::noDocuments);
}

TEST(NoteList, DeliveryKeepsTheSelectedNoteWhileFocused) {
    NotesHarness h;
    const auto a = h.files.write("A/a.md"), b = h.files.write("A/b.md");
    setModified(a, utc(2024, 6, 15, 11));
    setModified(b, utc(2024, 6, 15, 10));
    ListWindow w(h);
    w.document = b;
    h.listings.inlined = true;
    w.list.reload(folder(h.files / "A"), false, false);
    h.drain();
    w.port.focused = true;
    // The selection is a, while the window's document is b. The two have to differ to show which
    // of them a delivery keeps.
    w.port.selected = w.list.row(a);
    w.port.offset = 120;

    setModified(a, utc(2024, 6, 15, 9));  // a moves below b
    w.list.reload(w.list.source(), true, true);
    h.advance(std::chrono::seconds(1));
    EXPECT_EQ(w.list.note(static_cast<std::ptrdiff_t>(*w.port.selected))->path(), a);
    // Row 0 is the header, b is now row 1 and a row 2. The selection had to move from 1 to 2 to
    // stay on the same note.
    EXPECT_EQ(w.port.selected, 2u);
    EXPECT_EQ(w.port.offset, 120) << "the scroll position stays";

    // Not focused: the window's document is selected instead.
    w.port.focused = false;
    setModified(a, utc(2024, 6, 15, 11));
    w.list.reload(w.list.source(), true, true);
    h.advance(std::chrono::seconds(1));
    // a is back at row 1 and b at row 2, so the row number is the same as before although the note
    // is another. Checking the number alone would miss a selection that was never updated.
    EXPECT_EQ(w.port.selected, w.list.row(b));
    EXPECT_EQ(w.port.selected, 2u);
}
