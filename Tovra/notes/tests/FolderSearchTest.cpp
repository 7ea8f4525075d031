// FolderSearchTest.cpp - runs, their results and reruns over a core the test answers, on a
// manual clock; and activation of a result into another window.
#include <gtest/gtest.h>

#include <unicode/locid.h>

#include "notes/tests/SearchTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;
using namespace std::chrono_literals;
using Kind = FolderSearch::Item::Kind;

namespace {

// Builds the core's answer. `total` and `files` are given apart from `hits`, so an answer can
// claim more than it carries, as the truncated case does with 2,500 results and 2,000 hits.
TovraCore::SearchResult found(std::vector<TovraCore::SearchHit> hits, std::uint64_t total, std::uint64_t files,
                              bool truncated = false, bool capped = false) {
    return {std::move(hits), total, files, 0, 0, truncated, capped};
}

// Flattens the port's rows into one string, so that a single comparison checks order, expansion
// and selection. The casts rely on `kind` naming the item's real type. Lines of a collapsed group
// are no rows and do not appear.
std::string rowsText(const SearchHarness& h) {
    std::string out;
    for (const auto* item : h.port.rows()) {
        if (!out.empty()) out += " | ";
        switch (item->kind) {
        case Kind::summary: out += static_cast<const FolderSearch::Summary*>(item)->text; break;
        case Kind::namesHeader: out += "names"; break;
        case Kind::nameHit: out += static_cast<const FolderSearch::NameHit*>(item)->file.filename().string(); break;
        case Kind::group: out += static_cast<const FolderSearch::Group*>(item)->file.filename().string(); break;
        case Kind::line: out += std::to_string(static_cast<const FolderSearch::Line*>(item)->line); break;
        }
        if (h.port.selected && h.port.rows()[*h.port.selected] == item) out += "*";
    }
    return out;
}

}  // namespace

TEST(FolderSearch, TypingWaitsForAPauseAndOptionsAndReturnRunAtOnce) {
    SearchHarness h;
    h.search.fieldChanged("n");
    h.advance(100ms);
    h.search.fieldChanged("no");
    // This is 349 ms after the first key but 249 ms after the second. A pause counted from the
    // first key would have ended at 250 ms, so a count of zero shows that the second key restarted
    // it.
    h.advance(249ms);
    EXPECT_EQ(h.fake.searchCount, 0);
    EXPECT_TRUE(h.search.busy());
    h.advance(1ms);
    ASSERT_EQ(h.fake.searchCount, 1);
    EXPECT_EQ(h.fake.searches[0].query, "no");
    EXPECT_EQ(h.fake.searches[0].root, "/notes");
    EXPECT_EQ(h.fake.listCount, 1);  // asked beside the search, not after it
    EXPECT_EQ(h.searchChanges, 2);

    // An option searches again at once, superseding the run in flight.
    h.search.toggleOption(FolderSearch::Option::wholeWord);
    EXPECT_TRUE(h.field.wholeWord);
    ASSERT_EQ(h.fake.searchCount, 2);
    const auto& options = h.fake.searches[1].options;
    EXPECT_TRUE(options.wholeWord);
    EXPECT_FALSE(options.caseSensitive);
    // The core is asked for at most 2,000 hits but counts on to 10,000; the summaries "First 2,000
    // Shown" and "10,000+ Results" tested below speak of the same two numbers.
    EXPECT_EQ(options.maxHits, 2000u);
    EXPECT_EQ(options.countCap, 10000u);
    EXPECT_TRUE(g_cancellable_is_cancelled(h.fake.searches[0].cancellable));

    h.fake.result = found({hit("/notes/a.md", 1, "no")}, 1, 1);
    h.fake.answer();
    h.drain();
    EXPECT_FALSE(h.search.busy());
    EXPECT_EQ(h.search.shown().text, "no");
    EXPECT_TRUE(h.search.shown().wholeWord);
    EXPECT_EQ(h.search.groups().size(), 1u);

    // Return runs the same query again, without a pause.
    h.search.run(true);
    EXPECT_EQ(h.fake.searchCount, 3);

    // An empty query calls nothing and empties both rows.
    h.fake.answer();
    h.search.fieldChanged("");
    // A second is four times the typing pause, so a run that was merely delayed, not dropped,
    // would show in the count.
    h.advance(1s);
    EXPECT_EQ(h.fake.searchCount, 3);
    EXPECT_TRUE(h.search.groups().empty());
    EXPECT_TRUE(h.search.names().empty());
    EXPECT_TRUE(h.port.rows().empty());
    EXPECT_FALSE(h.search.busy());
}

TEST(FolderSearch, SupersededRunAppliesNothing) {
    SearchHarness h;
    int doneA = 0, doneB = 0;
    h.search.search({"a"}, std::nullopt, [&] { ++doneA; });
    // The first run's requests are taken out of the fake, so that the next answer() reaches the
    // second run alone. Put back afterwards, they are answered after the newer results are in
    // place.
    auto first = std::move(h.fake.searches);
    auto firstLists = std::move(h.fake.lists);
    // A moved-from vector is left in an unspecified state; clearing it makes sure that what is
    // recorded from here on belongs to the second run.
    h.fake.searches.clear();
    h.fake.lists.clear();
    h.search.search({"b"}, std::nullopt, [&] { ++doneB; });
    h.fake.result = found({hit("/notes/b.md", 2, "b")}, 1, 1);
    h.fake.answer();
    h.drain();
    // The older run's answers come late, and as the core gives them, cancelled.
    h.fake.searches = std::move(first);
    h.fake.lists = std::move(firstLists);
    h.fake.result = found({hit("/notes/a.md", 1, "a")}, 1, 1);
    h.fake.answer();
    h.drain();
    // The callback of a superseded run is dropped, not called as a failure, so a caller must not
    // count on it to finish its own work.
    EXPECT_EQ(doneA, 0);
    EXPECT_EQ(doneB, 1);
    EXPECT_EQ(h.search.shown().text, "b");
    ASSERT_EQ(h.search.groups().size(), 1u);
    EXPECT_EQ(h.search.groups()[0]->file, "/notes/b.md");
}

TEST(FolderSearch, SummaryTellsWhatWasFoundAndWhatWasLeftOut) {
    UErrorCode status = U_ZERO_ERROR;
    // The expected texts hold "10,000" with the comma of en_US, so the test must not depend on the
    // machine's locale. The default belongs to the whole process and also holds for tests that run
    // after this one.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    std::vector<TovraCore::SearchHit> many;
    // i / 100 runs from 0 to 19, which gives 20 files of 100 lines each, the file count that the
    // truncated cases report.
    for (int i = 0; i < 2000; ++i) many.push_back(hit("/notes/f" + std::to_string(i / 100) + ".md", i + 1, "x"));
    // `files` is what the fake lists in the folder, whether or not a name matches: query.md
    // matches the query, other.md does not. An empty `summary` means that no summary row is
    // expected.
    struct Case {
        const char* name;
        TovraCore::SearchResult result;
        std::exception_ptr error;
        std::vector<std::string> files;
        const char* summary;
        bool nothingFound;
    };
    // A file count is told while the total is exact. A capped total becomes "10,000+" and loses
    // it, and truncation adds how many are shown, whether the total is capped or not.
    const Case cases[] = {
        {"no line, a name", found({}, 0, 0), nullptr, {"query.md"}, "In Documents: No Results", false},
        {"nothing at all", found({}, 0, 0), nullptr, {"other.md"}, "", true},
        {"one", found({hit("/notes/a.md", 3, "query")}, 1, 1), nullptr, {}, "In Documents: 1 Result in 1 File", false},
        {"several", found({hit("/notes/a.md", 3, "query"), hit("/notes/b.md", 1, "query")}, 3, 2), nullptr, {},
         "In Documents: 3 Results in 2 Files", false},
        {"capped", found({hit("/notes/a.md", 3, "query")}, 10000, 9, false, true), nullptr, {},
         "In Documents: 10,000+ Results", false},
        {"capped and truncated", found(many, 10000, 20, true, true), nullptr, {},
         "In Documents: 10,000+ Results, First 2,000 Shown", false},
        {"truncated", found(many, 2500, 20, true), nullptr, {}, "In Documents: 2500 Results in 20 Files, First 2,000 Shown",
         false},
        {"invalid pattern", found({}, 0, 0),
         std::make_exception_ptr(TovraCore::CoreError(TovraCore::CoreError::InvalidQuery{"unbalanced"})),
         {"query.md"}, "Invalid regular expression", false},
        {"failure", found({}, 0, 0), std::make_exception_ptr(std::runtime_error("io")), {}, "The folder could not be searched",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SearchHarness h;
        h.fake.result = c.result;
        h.fake.error = c.error;
        h.fake.files = c.files;
        h.showResults("query");
        EXPECT_EQ(h.search.summary().text, c.summary);
        EXPECT_EQ(h.search.nothingFound(), c.nothingFound);
        // An error shows its summary alone; nothing found shows no row at all.
        const auto top = h.search.kids(nullptr);
        // The first term is the header of matching names, the second the summary row. "no line, a
        // name" gives 1 + 1 and "one" gives 0 + 1; "nothing at all" lists other.md but gives 0 +
        // 0. An invalid pattern with query.md gives 2, because names are still matched when the
        // core refuses the query.
        EXPECT_EQ(top.size(), std::size_t(!c.files.empty() && !c.nothingFound) + std::size_t(*c.summary != 0));
        if (c.error) {
            EXPECT_TRUE(h.search.groups().empty());
        }
    }
    // The empty state is refreshed when a run starts after nothing was found.
    SearchHarness h;
    h.showResults("query");
    ASSERT_TRUE(h.search.nothingFound());
    const int before = h.emptyUpdates;
    h.search.fieldChanged("query2");
    // No time has been advanced, so the empty state ends with the keystroke itself and not when
    // the delayed search begins or answers.
    EXPECT_FALSE(h.search.nothingFound());
    EXPECT_EQ(h.emptyUpdates, before + 1);
}

TEST(FolderSearch, ManyFilesStartCollapsedAndTheGroupsHoldTheirLines) {
    // The limit lies between these two counts: groups of 30 files start open, those of 31 closed.
    for (const int files : {30, 31}) {
        SCOPED_TRACE(files);
        SearchHarness h;
        std::vector<TovraCore::SearchHit> hits;
        for (int i = 0; i < files; ++i) {
            // Two lines per file tell the number of files from the number of lines: 30 files
            // already hold 60 lines, and their groups still start open.
            hits.push_back(hit("/notes/sub/f" + std::to_string(i) + ".md", 1, "query"));
            hits.push_back(hit("/notes/sub/f" + std::to_string(i) + ".md", 4, "query"));
        }
        h.fake.result = found(hits, hits.size(), files);
        h.showResults("query");
        ASSERT_EQ(h.search.groups().size(), std::size_t(files));
        // The folder is shown relative to the root, so /notes/sub/f0.md gives "sub".
        EXPECT_EQ(h.search.groups()[0]->folder, "sub");
        EXPECT_EQ(h.search.groups()[0]->lines.size(), 2u);
        // The link back to the group is weak: a group and its lines holding each other strongly
        // would never be freed.
        EXPECT_EQ(h.search.groups()[0]->lines[1]->group.lock(), h.search.groups()[0]);
        EXPECT_EQ(h.port.isExpanded(*h.search.groups()[0]), files <= 30);
        EXPECT_TRUE(h.port.isExpanded(h.search.summary()));
    }
}

TEST(FolderSearch, ChangedFilesRunTheShownQueryAgainKeepingSelectionExpansionAndScroll) {
    SearchHarness h;
    h.fake.result = found({hit("/notes/a.md", 2, "alpha query"), hit("/notes/a.md", 5, "the query line"),
                           hit("/notes/b.md", 1, "query b")},
                          3, 2);
    h.showResults("query");
    EXPECT_EQ(rowsText(h), "In Documents: 3 Results in 2 Files | a.md | 2 | 5 | b.md | 1");
    h.port.expanded.erase(h.search.groups()[1].get());  // b.md collapsed by the user
    h.port.select(3);                                   // a.md's line 5
    h.port.origin = ScrollOrigin{0, 120};

    // A burst of changes: one run, 1 s after the last.
    h.search.filesChanged();
    h.advance(600ms);
    h.search.filesChanged();
    // By now 1,599 ms have passed since the first change but 999 ms since the last, so a pause
    // that was not restarted would already have searched.
    h.advance(999ms);
    EXPECT_EQ(h.fake.searchCount, 1);
    // A rerun that is merely waiting does not make the results stale; that mark is for one that
    // came due while the search was out of sight, as further down.
    EXPECT_FALSE(h.search.stale());
    h.advance(1ms);
    ASSERT_EQ(h.fake.searchCount, 2);

    // The selected line moved down by two lines; a new file matches too.
    h.fake.result = found({hit("/notes/a.md", 2, "alpha query"), hit("/notes/a.md", 7, "the query line"),
                           hit("/notes/b.md", 1, "query b"), hit("/notes/c.md", 9, "query c")},
                          4, 3);
    h.port.origin = ScrollOrigin{0, 0};
    h.fake.answer();
    h.drain();
    EXPECT_EQ(rowsText(h), "In Documents: 4 Results in 3 Files | a.md | 2 | 7* | b.md | c.md | 9");
    EXPECT_EQ(h.port.origin, (ScrollOrigin{0, 120}));
    // Scrolling the selected row into view would undo the position just restored.
    EXPECT_FALSE(h.port.scrolledTo);

    // Not shown (outline mode, or the column collapsed): stale until shown again.
    h.visible = false;
    h.search.filesChanged();
    h.advance(1s);
    EXPECT_TRUE(h.search.stale());
    EXPECT_EQ(h.fake.searchCount, 2);
    h.visible = true;
    // The missed run is made up for at once, without the one-second pause, and the mark goes when
    // the run starts, before any answer.
    h.search.refresh();
    EXPECT_FALSE(h.search.stale());
    EXPECT_EQ(h.fake.searchCount, 3);

    // Changes while the query is empty mean nothing.
    h.fake.answer();
    h.search.fieldChanged("");
    h.search.filesChanged();
    h.advance(2s);
    EXPECT_EQ(h.fake.searchCount, 3);
}

TEST(FolderSearch, SearchSelectsTheRequestedLineOrFile) {
    SearchHarness h;
    h.fake.result = found({hit("/notes/a.md", 2, "x query"), hit("/notes/b.md", 1, "query"), hit("/notes/b.md", 8, "query")},
                          3, 2);
    // `line` 0 asks for the row of the file itself. A line no longer among the hits, such as 4,
    // falls back to that same row, not to a neighbouring line.
    struct Case {
        const char* name;
        std::int64_t line;
        const char* rows;
    };
    const Case cases[] = {
        {"a line", 8, "In Documents: 3 Results in 2 Files | a.md | 2 | b.md | 1 | 8*"},
        {"the file", 0, "In Documents: 3 Results in 2 Files | a.md | 2 | b.md* | 1 | 8"},
        {"a line that is gone", 4, "In Documents: 3 Results in 2 Files | a.md | 2 | b.md* | 1 | 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.search.search({"query"}, std::pair{std::filesystem::path("/notes/b.md"), c.line});
        EXPECT_EQ(h.field.text, "query");
        h.fake.answer();
        h.drain();
        EXPECT_EQ(rowsText(h), c.rows);
        // Unlike a rerun after changed files, a requested target is scrolled into view.
        EXPECT_EQ(h.port.scrolledTo, h.port.selected);
    }
}

namespace {

// Logs the calls it gets in order, so that a test can check their sequence; setExplicitRoot() sets
// a flag and is not logged. The search is borrowed from a harness, which must outlive the window.
class FakeWindow : public SearchWindow {
public:
    explicit FakeWindow(FolderSearch& search) : search_(search) {}
    FolderSearch& search() override { return search_; }
    std::optional<std::filesystem::path> root() const override { return rootFolder; }
    void setExplicitRoot(bool value) override { explicitRoot = value; }
    void setRoot(const std::filesystem::path& folder) override {
        rootFolder = folder;
        log.push_back("root " + folder.string());
    }
    void showSearch() override { log.push_back("show search"); }
    // Work held back here does not run when `attached` turns true: the test calls it itself, in
    // the place of a page that has finished loading.
    void whenAttached(std::function<void()> work) override {
        if (attached)
            work();
        else
            waiting.push_back(std::move(work));
    }
    void revealMatch(std::int64_t line, std::int64_t column, const std::string& match) override {
        log.push_back("reveal " + std::to_string(line) + ":" + std::to_string(column) + " " + match);
    }

    std::optional<std::filesystem::path> rootFolder;
    bool explicitRoot = false;
    bool attached = true;
    std::vector<std::function<void()>> waiting;
    std::vector<std::string> log;

private:
    FolderSearch& search_;
};

}  // namespace

TEST(FolderSearch, ALineOpenedInAnotherWindowTakesRootAndQueryThereAndRevealsTheMatch) {
    SearchHarness source;
    source.explicitRoot = true;
    // The numbers are pairs of start and end. 5 to 3 runs backwards and is passed over; 8 to 12 is
    // the first valid pair. The emoji takes units 0 and 1, a space 2, "über" 3 to 6 and a space 7,
    // so 8 to 12 is "café"; in UTF-8 bytes it would start at 11. The literal is split after \xBC
    // because the letters "be" would be read as further hex digits.
    source.fake.result = found({hit("/notes/a.md", 3, "\xF0\x9F\x98\x80 \xC3\xBC" "ber caf\xC3\xA9", {5, 3, 8, 12, 0, 2}),
                                hit("/notes/a.md", 9, "no range here", {40, 50})},
                               2, 1);
    source.showResults("café");
    const auto rows = source.port.rows();
    ASSERT_EQ(rows.size(), 4u);  // summary, a.md, 3, 9

    SearchHarness other("/elsewhere");
    FakeWindow window(other.search);
    window.rootFolder = "/elsewhere";
    window.attached = false;

    source.search.activate(2);
    ASSERT_EQ(source.opens, (std::vector<std::filesystem::path>{"/notes/a.md"}));
    // The window lives on the stack, so the shared pointer gets a deleter that does nothing.
    source.openedWith(std::shared_ptr<SearchWindow>(&window, [](SearchWindow*) {}));
    EXPECT_TRUE(window.explicitRoot);
    // The root comes before the search is shown, and the reveal is missing because the window is
    // not attached yet.
    EXPECT_EQ(window.log, (std::vector<std::string>{"root /notes", "show search"}));
    // The other window searches the same query and selects the line once its results are in.
    other.root = window.rootFolder;
    // No time was advanced in the other harness, so a query handed over does not wait for the
    // typing pause.
    ASSERT_EQ(other.fake.searchCount, 1);
    EXPECT_EQ(other.fake.searches[0].query, "café");
    other.fake.result = source.fake.result;
    other.fake.answer();
    other.drain();
    EXPECT_EQ(rowsText(other), "In Documents: 2 Results in 1 File | a.md | 3* | 9");

    // The reveal waits for the page to take the document; the column of the first valid
    // range is in UTF-16 units.
    EXPECT_EQ(window.log.size(), 2u);
    ASSERT_EQ(window.waiting.size(), 1u);
    window.waiting[0]();
    EXPECT_EQ(window.log.back(), "reveal 3:8 caf\xC3\xA9");

    // A line without a valid range reveals column 0 and no text; a window that already shows
    // the query is left as it is.
    window.attached = true;
    window.log.clear();
    source.search.activate(3);
    source.openedWith(std::shared_ptr<SearchWindow>(&window, [](SearchWindow*) {}));
    // The line has 13 units, so its range 40 to 50 lies outside; the empty match leaves the space
    // at the end. There is no "root" entry, since the window is already at /notes.
    EXPECT_EQ(window.log, (std::vector<std::string>{"show search", "reveal 9:0 "}));
    EXPECT_EQ(other.fake.searchCount, 1);

    // In its own window only the reveal happens; group rows and a missing window do nothing.
    FakeWindow self(source.search);
    source.search.activate(1);
    source.openedWith(std::shared_ptr<SearchWindow>(&self, [](SearchWindow*) {}));
    // This window is attached, so a reveal would be logged at once: the row of a file leads to
    // none, and the source's own window is not given its root or search again.
    EXPECT_TRUE(self.log.empty());
    source.opens.clear();
    source.search.activate(0);
    // -1 stands for no row, and row 0 is the summary; neither has a file to open.
    source.search.activate(-1);
    EXPECT_TRUE(source.opens.empty());
}
