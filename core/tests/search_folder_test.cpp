// The folder search: hits, totals, ranges, binary files, decoding, queries and whole words.
#include <gtest/gtest.h>

#include "common/core_error.hpp"
#include "search/search_folder.hpp"
#include "search_test_support.hpp"

namespace tovra::core {
namespace {

using test::TempDir;

// Checks the folder search from files on disk to the finished SearchResult: kept hits, totals,
// text ranges, decoding, refused queries, whole words and regex behaviour. Most tests write a
// small folder, adjust the options from opts, run the search helper and compare fields or just the
// line numbers. Tests often reuse one options object and change it between searches, so the order
// of those assignments decides what each search means. Several run the same check with literal and
// regex queries, or with different thread counts and hit limits, because the results have to agree
// whichever way they were produced.
SearchOptions opts(std::uint32_t max_hits = 100) {
    SearchOptions o;
    o.maxHits = max_hits;
    return o;
}

// Uses the entry point that takes a thread count, so a test can compare one thread with many. The
// token is local and never cancelled.
SearchResult search(const std::string& root, const std::string& query, const SearchOptions& o,
                    unsigned threads = 0) {
    CancelToken token;
    return search_folder_on(root, query, o, token, threads);
}

// Turns the outcome into text: the message of an InvalidQuery, a marked text for another
// CoreError, or "no error". A failed comparison then shows which of the three happened.
std::string invalid_query(const std::string& root, const std::string& query, const SearchOptions& o) {
    try {
        search(root, query, o);
    } catch (const CoreError& e) {
        if (e.is<CoreError::InvalidQuery>()) return e.as<CoreError::InvalidQuery>().message;
        return std::string("other error: ") + e.what();
    }
    return "no error";
}

// Gives one number per hit in hit order. A line with several matches is one hit, so it appears
// once.
std::vector<std::uint64_t> lines_of(const SearchResult& r) {
    std::vector<std::uint64_t> out;
    for (const SearchHit& h : r.hits) out.push_back(h.line);
    return out;
}

TEST(SearchFolder, KeepsTheFirstHitsInPathOrderWhateverTheThreads) {
    TempDir dir;
    dir.write("b.md", "foo\n");
    dir.write("a.md", "foo 1\nfoo 2\nbar\nfoo 3\n");
    for (const unsigned threads : {1u, 8u}) {
        const SearchResult r = search(dir.path(), "foo", opts(2), threads);
        ASSERT_EQ(r.hits.size(), 2u);
        // b.md was written first, yet both places go to a.md because hits follow path order. The
        // pair {0, 3} covers "foo".
        EXPECT_EQ(r.hits[0], (SearchHit{dir / "a.md", 1, "foo 1", {0, 3}}));
        EXPECT_EQ(r.hits[1], (SearchHit{dir / "a.md", 2, "foo 2", {0, 3}}));
        EXPECT_TRUE(r.truncated);
        // Totals cover what was not kept as well: three matches in a.md and one in b.md.
        EXPECT_EQ(r.totalMatches, 4u);
        EXPECT_EQ(r.filesWithMatches, 2u);
        EXPECT_EQ(r.filesSearched, 2u);
        // b.md has 4 bytes; a.md has 6 + 6 + 4 + 6 = 22, line ends included.
        EXPECT_EQ(r.bytesSearched, 4u + 22u);
        EXPECT_FALSE(r.capped);
    }

    // Many files racing for a few places: every run, on one thread or many, agrees.
    TempDir many;
    for (int i = 0; i < 400; ++i) {
        std::string text;
        for (int l = 0; l < (i % 7) + 1; ++l) text += "line " + std::to_string(l) + (l % 2 ? " needle\n" : "\n");
        many.write("d" + std::to_string(i % 13) + "/n" + std::to_string(i) + ".md", text);
    }
    for (const bool regex : {false, true}) {
        SearchOptions o = opts(37);
        o.regex = regex;
        // The single-threaded run is the reference. The eight-thread runs below must equal it as a
        // whole, totals included, not just in their hits.
        const SearchResult first = search(many.path(), "needle", o, 1);
        EXPECT_EQ(first.hits.size(), 37u);
        EXPECT_TRUE(std::is_sorted(first.hits.begin(), first.hits.end(), [](const SearchHit& x, const SearchHit& y) {
            return x.path != y.path ? x.path < y.path : x.line < y.line;
        }));
        for (int run = 0; run < 6; ++run) EXPECT_EQ(search(many.path(), "needle", o, 8), first);
    }
}

TEST(SearchFolder, MaxHitsZeroStillCounts) {
    TempDir dir;
    dir.write("a.md", "foo foo\nfoo\n");
    const SearchResult r = search(dir.path(), "foo", opts(0));
    EXPECT_TRUE(r.hits.empty());
    // Matches exist but none could be kept, so the result counts as truncated. The search without
    // matches below is not, although its limit is zero too.
    EXPECT_TRUE(r.truncated);
    // Counts matches, not lines: two on the first line and one on the second.
    EXPECT_EQ(r.totalMatches, 3u);
    EXPECT_EQ(r.filesWithMatches, 1u);
    const SearchResult none = search(dir.path(), "zzz", opts(0));
    EXPECT_FALSE(none.truncated);
}

TEST(SearchFolder, RangesAreUtf16AndStopAtTheTextLimit) {
    TempDir dir;
    // 301 bytes of ASCII: "x xy" fills positions 236 to 239, the b's start at 240 and the last x
    // is at 300.
    const std::string long_line = std::string(236, 'a') + "x xy" + std::string(60, 'b') + "x";
    dir.write("a.md", "foo foo foo\n\xC3\xA9 x\n\xF0\x9D\x84\x9Ex\n" + long_line + "\nend x \t\xE3\x80\x80\n");
    SearchOptions o = opts();
    const SearchResult foo = search(dir.path(), "foo", o);
    ASSERT_EQ(foo.hits.size(), 1u);
    // Ranges are a flat list of start and end pairs, so three matches on one line give six numbers
    // in a single hit.
    EXPECT_EQ(foo.hits[0].ranges, (std::vector<std::uint32_t>{0, 3, 4, 7, 8, 11}));
    EXPECT_EQ(foo.totalMatches, 3u);

    const SearchResult x = search(dir.path(), "x", o);
    ASSERT_EQ(x.hits.size(), 4u);
    EXPECT_EQ(x.hits[0].ranges, (std::vector<std::uint32_t>{2, 3}));  // after "é ": 2 units, 3 bytes
    EXPECT_EQ(x.hits[1].ranges, (std::vector<std::uint32_t>{2, 3}));  // after a surrogate pair
    // The long line: cut to 240 bytes; "x" at 236 and 238 end inside it, the last one does not.
    EXPECT_EQ(x.hits[2].text, long_line.substr(0, 240));
    EXPECT_EQ(x.hits[2].ranges, (std::vector<std::uint32_t>{236, 237, 238, 239}));
    // Trailing white space, an ideographic space among it, is gone.
    EXPECT_EQ(x.hits[3].text, "end x");
    // One term per line that matches. The long line adds 3 because the x beyond the cut still
    // counts as a match.
    EXPECT_EQ(x.totalMatches, 1u + 1u + 3u + 1u);

    // A two-byte character across byte 240 is dropped whole; a match reaching past it has no range.
    TempDir cut;
    // The "é" takes bytes 239 and 240, so a plain cut after 240 bytes would leave half of it.
    cut.write("a.md", std::string(239, 'a') + "\xC3\xA9" + "z\n");
    const SearchResult r = search(cut.path(), "a\xC3\xA9", o);
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_EQ(r.hits[0].text, std::string(239, 'a'));
    // The match starts inside the kept text at 238 but ends past it, so the line is still a hit
    // and counted, just without a range.
    EXPECT_TRUE(r.hits[0].ranges.empty());
    EXPECT_EQ(r.totalMatches, 1u);
}

TEST(SearchFolder, NulBytesMarkBinaryText) {
    TempDir dir;
    const std::string filler = std::string(70 * 1024, 'f') + "\n";
    dir.write("early.md", "hit\nabc\0def\nhit\n" + std::string());
    // The length is passed because building the string from the literal alone would stop at the
    // NUL.
    dir.write("early.md", std::string("hit\nabc\0def\nhit\n", 16));
    dir.write("late.md", filler + "hit 1\n" + std::string("no match \0 here\n", 16) + "hit 2\n" +
                             std::string("hit \0 3\n", 8) + "hit 4\n");
    // Kept files go through the line engine, others through whole-text counting: both agree.
    for (const std::uint32_t max_hits : {100u, 0u}) {
        SCOPED_TRACE(max_hits);
        const SearchResult r = search(dir.path(), "hit", opts(max_hits));
        EXPECT_EQ(r.totalMatches, 2u);
        EXPECT_EQ(r.filesSearched, 2u);
        EXPECT_EQ(r.filesWithMatches, 1u);
        if (max_hits) {
            EXPECT_EQ(lines_of(r), (std::vector<std::uint64_t>{2, 4}));
        }
    }
}

TEST(SearchFolder, DecodedFilesCountLinesLikeLf) {
    TempDir dir;
    dir.write("lf.md", "one\ntwo target\nthree\n\ntarget five\n");
    dir.write("crlf.md", "one\r\ntwo target\r\nthree\r\n\r\ntarget five\r\n");
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("one\ntwo target\nthree\n\ntarget five\n")) {
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    dir.write("utf16.md", utf16);
    dir.write("bom.md", "\xEF\xBB\xBFone\ntwo target\nthree\n\ntarget five\n");
    const SearchResult r = search(dir.path(), "target", opts());
    // Two hits in each of four files.
    ASSERT_EQ(r.hits.size(), 8u);
    for (const SearchHit& h : r.hits) {
        SCOPED_TRACE(h.path);
        EXPECT_TRUE(h.line == 2 || h.line == 5);
        // The text must match exactly, so a carriage return left over from the CRLF file would
        // fail here.
        EXPECT_EQ(h.text, h.line == 2 ? "two target" : "target five");
    }
    EXPECT_EQ(r.filesWithMatches, 4u);
}

TEST(SearchFolder, QueriesTheEngineRefuses) {
    TempDir dir;
    dir.write("a.md", "call(x) and (y)\n");
    SearchOptions regex = opts();
    regex.regex = true;
    EXPECT_EQ(invalid_query(dir.path(), "(", regex), "missing closing parenthesis");
    // The same character is a plain literal without the regex option, and the line has two of
    // them.
    EXPECT_EQ(search(dir.path(), "(", opts()).totalMatches, 2u);
    // A pattern that asks for a newline outright is refused, while a character class that merely
    // contains one is accepted.
    EXPECT_NE(invalid_query(dir.path(), "a\\nb", regex), "no error");
    EXPECT_EQ(invalid_query(dir.path(), "[\\n]", regex), "no error");
    EXPECT_EQ(invalid_query(dir.path(), std::string(300, '(') + std::string(300, ')'), regex),
              "parentheses are too deeply nested");
    SearchOptions word = regex;
    word.wholeWord = true;
    // Wrapped in a group this would read (a)(b) and become valid, so the query has to be judged on
    // its own, before anything is put around it.
    EXPECT_EQ(invalid_query(dir.path(), "a)(b", word), "unmatched closing parenthesis");
}

TEST(SearchFolder, CatastrophicPatternsFailInsteadOfHanging) {
    TempDir dir;
    // The closing b keeps "$" from matching after the a's, which makes the engine try every way of
    // splitting 40 letters into ones and twos.
    for (int i = 0; i < 40; ++i) dir.write("f" + std::to_string(i) + ".md", std::string(40, 'a') + "b\n");
    SearchOptions regex = opts();
    regex.regex = true;
    // Without the limit this one pattern would backtrack for years on each file.
    EXPECT_EQ(invalid_query(dir.path(), "(a|aa)+$", regex), "match limit exceeded");
}

TEST(SearchFolder, WholeWords) {
    TempDir dir;
    dir.write("a.md",
              "concatenate\n"          // 1
              "cat,\n"                 // 2
              "(cat)\n"                // 3
              "Cat\n"                  // 4
              "cat\xCC\x81\n"          // 5: a combining accent continues the word
              "abc\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99\n"  // 6: abc語です
              "xabc\xE8\xAA\x9E\n"     // 7
              "\xE3\x81\xAF" "abc\xE8\xAA\x9E\n"  // 8: はabc語
              "scar car\n");           // 9
    SearchOptions word = opts();
    word.wholeWord = true;
    EXPECT_EQ(lines_of(search(dir.path(), "cat", word)), (std::vector<std::uint64_t>{2, 3, 4}));
    word.caseSensitive = true;
    EXPECT_EQ(lines_of(search(dir.path(), "cat", word)), (std::vector<std::uint64_t>{2, 3}));
    word.caseSensitive = false;
    // A query ending in a CJK character needs a boundary only before its Latin start: running
    // CJK text may follow, but no word character may precede (here neither x nor the kana).
    EXPECT_EQ(lines_of(search(dir.path(), "abc\xE8\xAA\x9E", word)), (std::vector<std::uint64_t>{6}));
    word.regex = true;
    EXPECT_EQ(lines_of(search(dir.path(), "ca[rt]", word)), (std::vector<std::uint64_t>{2, 3, 4, 9}));
    const SearchResult scar = search(dir.path(), "ca[rt]", word);
    // In "scar car" the match inside "scar" at 1 is passed over, and the separate word from 5 to 8
    // is reported.
    EXPECT_EQ(scar.hits.back().ranges, (std::vector<std::uint32_t>{5, 8}));
}

TEST(SearchFolder, CaseFoldingIsUnicode) {
    TempDir dir;
    // The literals are split because C and c are hex digits and would otherwise be read as part of
    // the escape before them.
    dir.write("a.md", "\xC3\x89" "COLE\n\xC3\xA9" "cole\n");
    EXPECT_EQ(search(dir.path(), "\xC3\xA9" "cole", opts()).totalMatches, 2u);
    SearchOptions exact = opts();
    exact.caseSensitive = true;
    EXPECT_EQ(lines_of(search(dir.path(), "\xC3\xA9" "cole", exact)), (std::vector<std::uint64_t>{2}));
}

TEST(SearchFolder, CountCapStopsEarly) {
    TempDir dir;
    // Two matches in each of ten files make 20 in all.
    for (int i = 0; i < 10; ++i) dir.write("f" + std::to_string(i) + ".md", "x x\n");
    for (const bool regex : {false, true}) {
        SearchOptions o = opts(1);
        o.regex = regex;
        o.countCap = 5;
        const SearchResult capped = search(dir.path(), "x", o);
        EXPECT_TRUE(capped.capped);
        // Only a lower bound is checked, since the count may already have passed the cap when the
        // search stops.
        EXPECT_GE(capped.totalMatches, 5u);
        EXPECT_TRUE(capped.truncated);
        // Zero means no cap, so every match is counted.
        o.countCap = 0;
        const SearchResult full = search(dir.path(), "x", o);
        EXPECT_FALSE(full.capped);
        EXPECT_EQ(full.totalMatches, 20u);
    }
}

TEST(SearchFolder, OnlyVisibleNoteFilesAndPathsAsWalked) {
    TempDir dir;
    dir.write("a.md", "x\n");
    dir.write("b.png", "x\n");
    dir.write(".hidden/c.md", "x\n");
    dir.write(".d.md", "x\n");
    dir.write("sub/e.TXT", "x\n");
    // The root ends in a slash, yet the paths in the hits must have a single slash after it.
    const SearchResult r = search(dir.path().string() + "/", "x", opts());
    ASSERT_EQ(r.hits.size(), 2u);
    EXPECT_EQ(r.hits[0].path, dir.path().string() + "/a.md");
    // The extension is matched without regard to case.
    EXPECT_EQ(r.hits[1].path, dir.path().string() + "/sub/e.TXT");
    EXPECT_EQ(r.filesSearched, 2u);

    const SearchResult missing = search(dir / "nope", "x", opts());
    // A missing root gives an empty result and no error.
    EXPECT_EQ(missing, SearchResult{});
}

TEST(SearchFolder, RegexMatchesLineByLine) {
    TempDir dir;
    dir.write("a.md", "alpha\nbeta\n  gamma end\nalphabet\n");
    SearchOptions o = opts();
    o.regex = true;
    o.caseSensitive = true;
    struct Case { const char* query; std::vector<std::uint64_t> lines; };
    const Case cases[] = {
        {"^alpha$", {1}},
        {"a\\s*b", {4}},                 // \s must not reach into the next line
        {"[^x]+beta", {}},               // nor must a negated class
        {"(?<=a\\s)beta", {}},           // nor a look-behind
        {"end$", {3}},
        {"^", {1, 2, 3, 4}},
        {"\\Agamma|^\\s+g", {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(lines_of(search(dir.path(), c.query, o)), c.lines);
    }
    const SearchResult empty = search(dir.path(), "x*", o);
    // An empty match at every character boundary: one more than each line's length.
    EXPECT_EQ(empty.totalMatches, 6u + 5u + 12u + 9u);
}

TEST(SearchFolder, RegexPartsThatMayBeMissing) {
    // Lines are first picked by text every match must contain; optional parts must not count.
    TempDir dir;
    dir.write("a.md", "color\ncolour\nabbbc\nxz\nxyz\nab\nb\n2024-01-02\nGREY grey\n");
    SearchOptions o = opts();
    o.regex = true;
    o.caseSensitive = true;
    struct Case { const char* query; bool caseless; std::vector<std::uint64_t> lines; };
    const Case cases[] = {
        {"colou?r", false, {1, 2}},
        {"colo(u)?r", false, {1, 2}},
        {"colo(?:u|)r", false, {1, 2}},
        {"ab+c", false, {3}},
        {"x(y)?z", false, {4, 5}},
        {"xy{0}z", false, {4}},
        {"xy{0,1}z", false, {4, 5}},
        {"a\\b|b", false, {3, 6, 7}},
        {"\\d{4}-\\d{2}", false, {8}},
        {"gr[ae]y", true, {9}},
        {"G(?i)rey", false, {9}},
        {"\\x{67}rey", false, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Set anew for each case, because the options object is shared by the whole loop.
        o.caseSensitive = !c.caseless;
        EXPECT_EQ(lines_of(search(dir.path(), c.query, o)), c.lines);
    }
}

TEST(SearchFolder, CancelledTokenGivesNoResult) {
    TempDir dir;
    dir.write("a.md", "x\n");
    CancelToken token;
    token.cancel();
    try {
        // Calls search_folder directly because the search helper makes its own token and could not
        // be cancelled from here.
        search_folder(dir.path(), "x", opts(), token);
        FAIL() << "no error";
    } catch (const CoreError& e) {
        EXPECT_TRUE(e.is<CoreError::Cancelled>());
    }
}

}  // namespace
}  // namespace tovra::core
