// NoteRowsTest.cpp - the rows of the table: which preview a row shows, reading previews once,
// live previews of edited documents, the texts of a note row, and opening notes by click,
// Return, Ctrl+Delete and the keyboard.
#include <gtest/gtest.h>

#include "document/PageSync.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "notes/NoteListFormat.hpp"
#include "notes/tests/NotesTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

namespace {

// A window listing `folder`, listed and delivered.
void listFolder(NotesHarness& h, ListWindow& w, const fs::path& folder) {
    // The old setting is put back at the end, so a test that holds its listings still holds the
    // ones it starts after this call.
    const bool inlined = h.listings.inlined;
    h.listings.inlined = true;
    w.list.reload(NoteList::Source::ofFolder(folder, true), false, false);
    h.drain();
    h.listings.inlined = inlined;
}

// The editor's edit: `text` typed at `at` (UTF-16 units).
void type(MarkdownDocument& document, const std::string& text, std::uint64_t at = 0) {
    // The base revision is read anew on each call, so edits made one after another chain
    // correctly. The range from `at` to `at` is empty, which makes the change a pure insertion.
    const auto revision = document.mirror()->revision();
    PageDelta delta;
    delta.baseRevision = revision;
    delta.revision = revision + 1;
    delta.changes = {{at, at, text}};
    document.applyChanges(delta);
}

}  // namespace

// shown() both chooses a preview and cleans up. The live one wins while the document has unsaved
// edits, or while the file's preview is missing or older than the note. Otherwise the file's
// preview is shown and the live entry is erased.
TEST(NoteRows, LivePreviewOrFilePreview) {
    NotesHarness h;
    const auto file = h.files.write("A/note.md", "# Saved\n");
    ListWindow w(h);
    listFolder(h, w, h.files / "A");
    // Row 0 is the date header, so the only note is in row 1.
    const auto note = *w.list.note(1);
    const NoteList::Preview live{"Live", "typing"}, saved{"Saved", ""};

    struct Case {
        const char* name;
        bool open, edited;
        std::optional<FileTime> read;  // the date of the file's preview, if read
        std::optional<NoteList::Preview> want;
        bool liveKept;
    };
    // In the third case the file's preview was read for a date one hour before the note's, so it
    // may lack the text just saved and the live one stays.
    const Case cases[] = {
        {"open and edited", true, true, note.modified, live, true},
        {"saved, the file's preview read since", true, false, note.modified, saved, false},
        {"saved, the file's preview older", true, false, note.modified - std::chrono::hours(1), live, true},
        {"closed, the file's preview current", false, false, note.modified, saved, false},
        {"closed, nothing read yet", false, false, std::nullopt, live, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A document left open and edited by the case before would make its live preview win here
        // too.
        h.documents.clear();
        h.lists.previews.clear();
        h.lists.live[note.key] = live;
        if (c.open) {
            auto document = h.open(file);
            if (c.edited) type(*document, "x");
            ASSERT_EQ(document->isDocumentEdited(), c.edited);
        }
        if (c.read) h.lists.previews[note.key] = {*c.read, saved};
        EXPECT_EQ(w.list.shown(note), c.want);
        EXPECT_EQ(h.lists.live.count(note.key) != 0, c.liveKept);
    }
    h.lists.live.clear();
    h.lists.previews.clear();
    EXPECT_FALSE(w.list.shown(note)) << "no preview: an empty body line";
}

TEST(NoteRows, PreviewIsReadOnceAndShownInItsRow) {
    NotesHarness h;
    // one.md is the newer file, so it takes the first note row and is the one previewed with the
    // listing.
    setModified(h.files.write("A/one.md", "# One\nFirst words\n"), utc(2024, 6, 15, 11));
    setModified(h.files.write("A/sub/two.md", "plain text\n"), utc(2024, 6, 15, 10));
    ListWindow w(h);
    w.port.height = -128;  // one initial preview, of the first row
    listFolder(h, w, h.files / "A");
    ASSERT_EQ(h.lists.previews.size(), 1u) << "read with the listing";

    // Headers take up rows as well, so the rows of the notes are collected instead of assumed.
    std::vector<std::size_t> noteRows;
    for (std::size_t r = 0; r < w.list.rows().size(); ++r)
        if (w.list.note(static_cast<std::ptrdiff_t>(r))) noteRows.push_back(r);
    ASSERT_EQ(noteRows.size(), 2u);
    for (const auto r : noteRows) w.list.cellAt(r);
    // The job for two.md is still held at this point, so the second display must notice that a
    // read is already under way and not queue another.
    for (const auto r : noteRows) w.list.cellAt(r);
    EXPECT_EQ(h.previews.jobs.size(), 1u) << "only the unread note, and only once";
    h.previews.runAll();
    // The finished read reaches the list through the main queue; only then is its row reloaded.
    h.drain();
    ASSERT_EQ(w.port.reloadedRows.size(), 1u);
    const auto cell = w.list.cellAt(w.port.reloadedRows[0]);
    EXPECT_EQ(cell.body, "plain text");
    EXPECT_EQ(cell.folder, "sub");
    EXPECT_EQ(w.list.rowHeight(w.port.reloadedRows[0]), 66);
    EXPECT_TRUE(h.previews.jobs.empty());

    // A newer file is read again on its next display.
    setModified(h.files / "A/sub/two.md", utc(2030, 1, 1));
    w.list.reload(w.list.source(), true, true);
    // This has to be set before the clock moves. A job already held would not run just because
    // `inlined` is turned on, so the reload must start its listing during the advance.
    h.listings.inlined = true;
    h.advance(std::chrono::seconds(1));
    const auto row = *w.list.row(h.files / "A/sub/two.md");
    w.list.cellAt(row);
    // The stored preview carries the old date, so the new modification time makes it stale.
    EXPECT_EQ(h.previews.jobs.size(), 1u);
}

TEST(NoteRows, EditsRefreshTheRowsOfEveryListOncePerPause) {
    NotesHarness h;
    const auto file = h.files.write("A/note.md", "# Old title\n");
    h.files.write("A/other.md");
    // The first two windows show the edited note and the third shows another folder, so it must
    // not be refreshed.
    ListWindow first(h), second(h), elsewhere(h);
    listFolder(h, first, h.files / "A");
    listFolder(h, second, h.files / "A");
    h.files.write("B/b.md");
    listFolder(h, elsewhere, h.files / "B");
    auto document = h.open(file);

    type(*document, "# New title\n");
    h.lists.edited(document);
    h.advance(std::chrono::milliseconds(300));
    // Offset 2 is just after "# ", so the heading becomes "# More New title".
    type(*document, "More ", 2);
    h.lists.edited(document);
    // The second edit came at 300 ms, so this is 499 ms after the first one. The refresh at 500 ms
    // shows that the wait runs from the first edit and is not restarted by later ones.
    h.advance(std::chrono::milliseconds(199));
    EXPECT_TRUE(first.port.reloadedRows.empty());
    h.advance(std::chrono::milliseconds(1));
    const auto row = *first.list.row(file);
    EXPECT_EQ(first.port.reloadedRows, std::vector<std::size_t>{row}) << "one refresh for both edits";
    EXPECT_EQ(second.port.reloadedRows, std::vector<std::size_t>{row});
    EXPECT_TRUE(elsewhere.port.reloadedRows.empty());
    const auto shown = first.list.shown(*first.list.note(static_cast<std::ptrdiff_t>(row)));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, "More New title") << "the text at the refresh";

    // An untitled document has no note.
    auto untitled = MarkdownDocument::create(h.documentServices());
    // Without a file there is no row to match, so the reload count below stays at one.
    h.lists.edited(untitled);
    h.advance(std::chrono::seconds(1));
    EXPECT_EQ(first.port.reloadedRows.size(), 1u);
}

TEST(NoteRows, CellTexts) {
    NotesHarness h;
    NoteListFormat& format = h.lists.format();
    const FileTime now = h.now;
    const auto note = [](const char* path, const char* folder, FileTime date) {
        return NoteList::Note{path, folder, date, date};
    };
    // 14:30 UTC is 10:30 in New York in June, on the same day as the harness's noon. The expected
    // text has U+202F, a narrow no-break space, before AM.
    const auto today = utc(2024, 6, 15, 14, 30);
    const auto earlier = utc(2020, 3, 9);

    auto cell = NoteList::cell(note("Notes.TXT", "", today), NoteList::Preview{"Notes", ""}, false, format, now);
    EXPECT_EQ(cell.title, "Notes.TXT") << "a text file shows its extension";
    EXPECT_EQ(cell.date, "10:30\u202fAM") << "today: only the time";
    EXPECT_EQ(cell.body, "No text") << "the title is the file name and there is no text";
    EXPECT_EQ(cell.accessibilityLabel, "Notes.TXT");

    // The title "Launch" differs from the file name, so it is put before the snippet in the body.
    // The extension .MD is hidden whatever its case. The cell shows just the last folder, "2024",
    // while the tool tip and label give the whole one.
    cell = NoteList::cell(note("work/Plan.MD", "work/2024", earlier), NoteList::Preview{"Launch", "Ship it"}, true,
                          format, now);
    EXPECT_EQ(cell.title, "Plan");
    EXPECT_EQ(cell.date, "3/9/20");
    EXPECT_EQ(cell.body, "Launch Ship it");
    EXPECT_EQ(cell.folder, "2024");
    EXPECT_EQ(cell.toolTip, "work/2024/Plan.MD");
    EXPECT_EQ(cell.accessibilityLabel, "Pinned, work/2024/Plan.MD, work/2024 · Launch");

    // A missing preview leaves the body blank, unlike a preview that was read and found empty,
    // which shows "No text".
    cell = NoteList::cell(note("unread.md", "", kDistantPast), std::nullopt, false, format, now);
    EXPECT_EQ(cell.date, "") << "no date";
    EXPECT_EQ(cell.body, "") << "not read yet";
    EXPECT_EQ(cell.folder, "");
}

TEST(NoteRows, OpeningNotes) {
    NotesHarness h;
    const auto a = h.files.write("A/a.md"), b = h.files.write("A/b.md"), c = h.files.write("A/c.md");
    // The falling times fix the row order as a, b, c.
    setModified(a, utc(2024, 6, 15, 13));
    setModified(b, utc(2024, 6, 15, 12));
    setModified(c, utc(2024, 6, 15, 11));
    h.files.write("B/x.md");
    ListWindow w(h);
    listFolder(h, w, h.files / "A");
    const auto rowOf = [&](const fs::path& file) { return *w.list.row(file); };
    const auto arrowTo = [&](const fs::path& file) {
        // The row is set before the list is told, because the list reads the selection back from
        // the port.
        w.port.selected = rowOf(file);
        w.list.selectionChanged(true);
    };

    // Arrowing down three times quickly opens only where the user stops.
    arrowTo(a);
    h.advance(std::chrono::milliseconds(100));
    arrowTo(b);
    h.advance(std::chrono::milliseconds(100));
    arrowTo(c);
    // Each arrow restarts the wait. The arrows come at 0, 100 and 200 ms, so this stops at 349 ms
    // and c opens at 350.
    h.advance(std::chrono::milliseconds(149));
    EXPECT_TRUE(w.opened.empty());
    h.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(w.opened.size(), 1u);
    EXPECT_EQ(w.opened[0].file, c);
    EXPECT_TRUE(w.opened[0].keepFocus);

    // A click, the menu, Ctrl+Delete or another source cancels a pending keyboard open.
    const std::vector<std::pair<const char*, std::function<void()>>> cancels = {
        {"click", [&] { w.list.clicked(rowOf(b), true); }},
        {"menu", [&] { w.list.menuWillOpen(); }},
        {"trash", [&] { w.list.trashPressed(); }},
        {"source", [&] { listFolder(h, w, h.files / (w.list.source()->folder.filename() == "A" ? "B" : "A")); }},
    };
    for (const auto& [name, cancel] : cancels) {
        SCOPED_TRACE(name);
        // The "source" round leaves the window on another folder, so each round starts by listing
        // A again.
        listFolder(h, w, h.files / "A");
        w.opened.clear();
        arrowTo(a);
        cancel();
        h.advance(std::chrono::seconds(1));
        for (const auto& open : w.opened) EXPECT_NE(open.file, a);
    }
    // Ctrl+Delete acts on the selected row, which was a, and only one round pressed it.
    EXPECT_EQ(w.trashed, std::vector<fs::path>{a});

    // A click opens at once (Ctrl: in a new window); a header opens nothing; selections made by
    // the list itself open nothing.
    listFolder(h, w, h.files / "A");
    w.opened.clear();
    w.list.clicked(rowOf(b), true);
    // Row 0 is a header, and the next call is a click on no row at all.
    w.list.clicked(0, false);
    w.list.clicked(std::nullopt, false);
    ASSERT_EQ(w.opened.size(), 1u);
    EXPECT_TRUE(w.opened[0].newWindow);
    EXPECT_FALSE(w.list.selectable(0));
    w.document = a;
    // Like a real view, the port now reports selections the list makes itself. reveal must
    // recognize its own change and not treat it as an arrow key.
    w.port.onSelect = [&] { w.list.selectionChanged(true); };
    w.list.reveal(a, false);
    h.advance(std::chrono::seconds(1));
    EXPECT_EQ(w.opened.size(), 1u);

    // Return opens the selected note in place; nothing without a selection.
    w.port.selected.reset();
    w.list.returnPressed();
    w.port.selected = rowOf(c);
    w.list.returnPressed();
    ASSERT_EQ(w.opened.size(), 2u);
    EXPECT_EQ(w.opened[1].file, c);
    EXPECT_FALSE(w.opened[1].newWindow);

    // A note open in another window is left there; this window's own is chosen again.
    w.opened.clear();
    // The harness now reports b as open, while this window's document is still a, so the arrow
    // must leave b alone.
    h.open(b);
    arrowTo(b);
    h.advance(std::chrono::seconds(1));
    EXPECT_TRUE(w.opened.empty());
    // a is open too, but it is this window's own document, so the choice goes through.
    h.open(a);
    arrowTo(a);
    h.advance(std::chrono::seconds(1));
    ASSERT_EQ(w.opened.size(), 1u);
    EXPECT_EQ(w.opened[0].file, a);
}
