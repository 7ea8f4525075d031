// The search with its shortcuts against the search without them: for a table of queries over a
// small tree, the same hits, ranges, totals, limit failures and error messages.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/core_error.hpp"
#include "search/line_searcher.hpp"
#include "search/matcher.hpp"
#include "search/search_folder.hpp"
#include "search_test_support.hpp"

namespace tovra::core {
namespace {

using test::TempDir;

constexpr SearchShortcuts kNoShortcuts{false, false, false, false, false, false};

// Prose, numbers, several scripts and case pairs that fold beyond ASCII, a long line across the
// hit-text limit, lines that make backtracking explode, and the encodings that get decoded.
const std::vector<std::pair<std::string, std::string>>& fixture_files() {
    static const std::vector<std::pair<std::string, std::string>> files = [] {
        std::vector<std::pair<std::string, std::string>> f = {
            {"prose.md",
             "# Release Notes for Version 2.10.3\n"
             "Released on 2024-01-02 by Ada Lovelace <ada@example.org>.\n"
             "The parser is running, the walker is walking; nothing is failing.\n"
             "  Indented line with trailing spaces   \n"
             "v1.2.3 fixed 12 bugs (see #4567); v10.0 is next.\n"
             "colour and color, grey and gray.\n"
             "x = compute(42)\n"
             "\tTabbed\tline\n"
             "\n"
             "ALLCAPS and lower and MiXeD words_with_underscores\n"
             "NOTE 12, Note  3, nOtE\t4 and notes 5; [[Note 6]]\n"},
            {"unicode.md",
             "Élan Zürich café naïve coöperate\n"
             "Ελληνικά Привет Straße STRASSE ẞ\n"
             "日本語のテキスト 123\n"
             "Arabic-Indic ٣٤٥ and Devanagari १२३ and fullwidth １２３\n"
             "Kelvin \u212A and kelvin k, long \u017F and s\n"
             "\u212Aelvin 1 \u017Ftop-answer ſTOP-Answer 2\n"
             "cafe\u0301 with a combining accent\n"
             "İstanbul ıi 𝐀𝐁 math capitals\n"},
            {"long.md", std::string(230, 'a') + " Zeta 2024-12-31 " + std::string(40, 'b') + " Omega 99\n"},
            {"limits.md", std::string(40, 'a') + "b\n" + std::string(30, 'w') + "!\n" + std::string(25, '7') + "!x\n"},
            {"crlf.md", "First Line 1\r\nsecond line 22\r\nThird 333\r\n"},
            // ASCII lines of every kind of character, then one that is not: each line runs as
            // what it is.
            {"ascii.md",
             "$5 + 3 = <8> | ^caret ~tilde `tick` {brace} [x] (y) \"q\" 'a' #h %p &a *s ;: ,. ?! @ \\ / _\n"
             "ctl\x01" "bell\x07 del\x7f vt\x0b ff\x0c end 4\n"
             "word_12 x-9 v2.0.1 2024-05-06 10:11:12 1,234.5 tabs\tand  spaces\n"
             "Alpha 1 Beta 22 gamma\u00a0333 delta\u2003four 4\n"
             "Last ascii line 5.\n"},
            // Lines whose first space runs on into the next line, and a text that ends so.
            {"spaces.md", "word \n  next\nlast\v\n"},
            {"sub/nested.md", "nested Capital 7\n"},
            {"sub/deeper/last.md", "Last words 8.9.10\n"},
            {".hidden/never.md", "Never Searched 1\n"},
        };
        std::string utf16 = "\xFF\xFE";
        for (const char c : std::string("Utf Sixteen 16\nplain 2\n")) {
            utf16.push_back(c);
            utf16.push_back('\0');
        }
        f.emplace_back("utf16.md", utf16);
        // One folder of many small files, so that its files are shared between threads.
        for (int i = 0; i < 40; ++i)
            f.emplace_back("many/n" + std::to_string(i) + ".md",
                           "Note " + std::to_string(i) + " of many, version 1." + std::to_string(i) + "\nplain\n");
        return f;
    }();
    return files;
}

void write_fixture(const TempDir& dir) {
    for (const auto& [name, text] : fixture_files()) dir.write(name, text);
}

struct Query {
    const char* pattern;
    bool starts_known;  // whether the shortcut can pass over positions for this query
    bool limit = false;  // the engine gives up on it in limits.md, after a long while
};

// Classes, anchors, alternations, case folding, look-around, empty matches, \K, invalid queries
// and queries that reach the engine's limits.
const Query kQueries[] = {
    {"\\d+", true},
    {"\\d{4}-\\d{2}-\\d{2}", true},
    {"\\d+\\.\\d+\\.\\d+", true},
    {"\\w+@\\w+\\.\\w+", true},
    {"\\p{Lu}\\p{Ll}+", true},
    {"\\p{Lu}+", true},
    {"\\pL{2,}", true},
    {"\\P{L}+", true},
    {"[[:alpha:]]+", true},
    {"[^\\W\\d_]+", true},
    {"[A-Z][a-z]+", true},
    {"[0-9]+\\.", true},
    {"\\s+\\S", true},
    {"\\h+$", true},
    {"\\D\\d", true},
    {"\\W+", true},
    {"^\\p{Lu}", true},
    {"\\b\\w+ing\\b", true},
    {"\\Bing", false},
    {"\\B\\d", true},
    {"\\bv\\d+", false},
    {"\\d$", true},
    {"^\\s*$", false},
    {"^", false},
    {"\\b", false},
    {"x*", false},
    {"\\d*", false},
    {"(?=\\d)", false},
    {"\\d+|[A-Z]", false},
    {"(?:café|cafe\u0301)", false},
    {"colou?r|gr[ae]y", false},
    {"(?i)straße", false},
    {"\\p{Ll}+ss", true},
    {"[a-z]+", true},
    {"[k]", true},
    {"\u017F", false},
    {"(?<=v)\\d+", false},
    {"\\d+(?=\\.)", true},
    {"(?<!\\w)\\d+", false},
    {"\\w+(?!\\w)", true},
    {"\\d+\\K\\.", true},
    {"\\s+\\K", true},
    {"\\d(?<=\\G\\d)", false},
    {"\\d+(\\d*)*x", true, true},
    {"[a-z]+(a|aa)+$", true, true},
    {"(a|aa)+$", false, true},
    {"(\\w+\\s?)+$", false, true},
    {"(", false},
    {"[a-", false},
    {"\\p{Nope}", false},
    {"a{2,1}", false},
    {"(?<=a+)b", false},
    {"a\\nb", false},
    // Required text that keeps its letters when case is ignored; k and s fold from non-ASCII.
    {"note\\s+\\d+", false},
    {"\\bnote\\s+\\d+", false},
    {"\\[\\[note \\d+\\]\\]", false},
    {"kelvin \\d", false},
    {"stop-answer", false},
    {"Release Notes", false},
    {"ada@EXAMPLE\\.", false},
    // Classes whose ASCII members are the same with Unicode meanings and without them.
    {"[[:punct:]]+", true},
    {"[[:space:]]\\d", true},
    {"[[:^alpha:]]{2}", true},
    {"[[:graph:]]+", true},
    {"[[:print:]]{20}", true},
    {"[[:cntrl:]]", true},
    {"[[:word:]]+\\b", true},
    {"\\S+\\s\\S+", true},
    {"\\W\\w", true},
    {"(?:\\d+\\.){2}\\d+", false},
    // Required text that every alternative or group holds, and groups that need not occur.
    {"\\[\\[(?:Note|NOTE) \\d|NOTE \\d+|\\bnote(?: |\\t)\\d", false},
    {"(?:Release|Version) (?:Notes|2)", false},
    {"(walk|pars)ing|fail(ing)?", false},
    {"Notes?|(?:Lines?)?", false},
    {"(?:Zeta|(?:Omega))(?:x)?", false},
    {"(caf(?:é|e\u0301))|Élan", false},
};

struct Outcome {
    SearchResult result;
    std::string error;

    bool operator==(const Outcome&) const = default;
};

// A difference shows as text rather than as bytes.
void PrintTo(const Outcome& o, std::ostream* os) {
    const SearchResult& r = o.result;
    *os << "error '" << o.error << "' matches " << r.totalMatches << " files " << r.filesWithMatches << "/"
        << r.filesSearched << " truncated " << r.truncated << " hits";
    for (const SearchHit& h : r.hits) {
        *os << " " << h.path.substr(h.path.find_last_of('/') + 1) << ":" << h.line << "[";
        for (const std::uint32_t x : h.ranges) *os << x << ",";
        *os << "]";
    }
}

Outcome search(const std::string& root, const std::string& query, const SearchOptions& o, unsigned threads,
               const SearchShortcuts& shortcuts) {
    Outcome out;
    CancelToken token;
    try {
        out.result = search_folder_on(root, query, o, token, threads, shortcuts);
    } catch (const CoreError& e) {
        out.error = e.is<CoreError::InvalidQuery>() ? e.as<CoreError::InvalidQuery>().message
                                                   : std::string("other error: ") + e.what();
    }
    return out;
}

TEST(SearchShortcuts, SameAnswersAsWithout) {
    TempDir dir;
    write_fixture(dir);
    int answered = 0, refused = 0;
    // Each letter-case and whole-word setting once, with room for every hit and with little.
    struct Setting { bool case_sensitive; bool whole_word; std::uint32_t max_hits; };
    const Setting settings[] = {{true, false, 1000}, {false, false, 2}, {true, true, 2}, {false, true, 1000}};
    for (const Query& q : kQueries) {
        if (q.limit) continue;  // below, as each takes a while
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(q.pattern) + (s.case_sensitive ? " case" : " nocase") +
                         (s.whole_word ? " word" : "") + " maxHits " + std::to_string(s.max_hits));
            SearchOptions o;
            o.regex = true;
            o.caseSensitive = s.case_sensitive;
            o.wholeWord = s.whole_word;
            o.maxHits = s.max_hits;
            const Outcome plain = search(dir.path(), q.pattern, o, 1, kNoShortcuts);
            EXPECT_EQ(search(dir.path(), q.pattern, o, 4, SearchShortcuts{}), plain);
            (plain.error.empty() ? answered : refused) += 1;
        }
    }
    // The table must exercise both sides.
    EXPECT_GT(answered, 150);
    EXPECT_GT(refused, 15);
}

TEST(SearchShortcuts, RequiredTextFindsTheLinesTheExpressionFindsAlone) {
    // An alternative that never matches takes away the required text and nothing else.
    TempDir dir;
    write_fixture(dir);
    for (const Query& q : kQueries) {
        if (q.limit) continue;
        for (const bool case_sensitive : {true, false}) {
            SCOPED_TRACE(std::string(q.pattern) + (case_sensitive ? " case" : " nocase"));
            SearchOptions o;
            o.regex = true;
            o.caseSensitive = case_sensitive;
            const Outcome plain = search(dir.path(), std::string(q.pattern) + "|(*FAIL)", o, 1, kNoShortcuts);
            if (plain.error.empty()) {
                EXPECT_EQ(search(dir.path(), q.pattern, o, 4, SearchShortcuts{}), plain);
            }
        }
    }
}

TEST(SearchShortcuts, SameAnswersForLiteralQueries) {
    // Found by their text first: with case ignored in either ASCII case, but never a k or an s,
    // which Unicode folds from the Kelvin sign and the long s; nor a CJK or accented letter.
    // With one hit kept, files past it are only counted, over the whole text at once: overlapping
    // runs ("aa" in forty a's), text at a file's start and end ("7!x"), lines of CR LF.
    TempDir dir;
    write_fixture(dir);
    const char* queries[] = {"note", "Note 1", "kelvin", "stop-answer", "STRASSE", "straße", "café", "日本語",
                             "テキスト 1", "\\d+", "(see #4567)", "a", "ing", "2.10", "Zeta", "aa", "7!x",
                             "\u212Aelvin", "Line 1", "many", "Note 3", "1.3"};
    for (const char* q : queries)
        for (const bool case_sensitive : {true, false})
            for (const bool whole_word : {false, true})
                for (const std::uint32_t max_hits : {1u, 1000u}) {
                    SCOPED_TRACE(std::string(q) + (case_sensitive ? " case" : " nocase") +
                                 (whole_word ? " word" : "") + " maxHits " + std::to_string(max_hits));
                    SearchOptions o;
                    o.caseSensitive = case_sensitive;
                    o.wholeWord = whole_word;
                    o.maxHits = max_hits;
                    const Outcome plain = search(dir.path(), q, o, 1, kNoShortcuts);
                    EXPECT_EQ(search(dir.path(), q, o, 4, SearchShortcuts{}), plain);
                    EXPECT_TRUE(plain.error.empty());
                }
}

// The regular query compiled with and without the shortcuts; false when it is refused.
bool compile_both(const char* pattern, bool case_sensitive, std::optional<Matcher>& with, std::optional<Matcher>& without) {
    SearchOptions o;
    o.regex = true;
    o.caseSensitive = case_sensitive;
    try {
        with.emplace(Matcher::compile(pattern, o));
        without.emplace(Matcher::compile(pattern, o, kNoShortcuts));
        return true;
    } catch (const CoreError&) {
        return false;
    }
}

TEST(SearchShortcuts, SameMatchesInEveryLine) {
    // Line by line, including the limit failures: the engine gives up in the same lines.
    std::vector<std::string> lines, limit_lines;
    for (const auto& [name, text] : fixture_files())
        if (name != "utf16.md")  // the engine is only ever given UTF-8
            for (const std::string& line : test::lines_of(text)) lines.push_back(line);
    for (const auto& [name, text] : fixture_files())
        if (name == "limits.md") limit_lines = test::lines_of(text);
    for (const Query& q : kQueries)
        for (const bool case_sensitive : {true, false}) {
            if (q.limit && !case_sensitive) continue;
            SCOPED_TRACE(std::string(q.pattern) + (case_sensitive ? " case" : " nocase"));
            std::optional<Matcher> with, without;
            // Refused queries are compared above.
            if (!compile_both(q.pattern, case_sensitive, with, without)) continue;
            EXPECT_EQ(with->skips_starts(), q.starts_known);
            EXPECT_FALSE(without->skips_starts());
            LineSearcher a(*with), b(*without);
            // A query that reaches a limit takes a while in every long line.
            for (const std::string& line : q.limit ? limit_lines : lines) {
                std::vector<std::size_t> found_a, found_b;
                const auto note = [](std::vector<std::size_t>& v) {
                    return [&v](std::size_t start, std::size_t end) {
                        v.push_back(start);
                        v.push_back(end);
                        return true;
                    };
                };
                const Matcher::Find ra = a.for_each_match(line, note(found_a));
                const Matcher::Find rb = b.for_each_match(line, note(found_b));
                EXPECT_EQ(ra, rb) << line;
                EXPECT_EQ(found_a, found_b) << line;
            }
        }
}

// Every matching line of a text with all of its matches, as the folder search reports them.
class Recorder : public LineSink {
public:
    explicit Recorder(LineSearcher& searcher) : searcher_(searcher) {}
    bool matched(std::string_view line, std::uint64_t number, LineMatch first) override {
        lines.push_back({number});
        const Matcher::Find r = searcher_.for_each_match(line, first, [&](std::size_t start, std::size_t end) {
            lines.back().push_back(start);
            lines.back().push_back(end);
            return true;
        });
        lines.back().push_back(static_cast<std::uint64_t>(r));
        return true;
    }
    std::vector<std::vector<std::uint64_t>> lines;

private:
    LineSearcher& searcher_;
};

TEST(SearchShortcuts, SameLinesInEveryText) {
    // Whole texts, so that lines and texts of ASCII characters only run as such.
    for (const Query& q : kQueries)
        for (const bool case_sensitive : {true, false}) {
            if (q.limit) continue;
            SCOPED_TRACE(std::string(q.pattern) + (case_sensitive ? " case" : " nocase"));
            std::optional<Matcher> with, without;
            // Refused queries are compared above.
            if (!compile_both(q.pattern, case_sensitive, with, without)) continue;
            LineSearcher a(*with), b(*without);
            for (const auto& [name, text] : fixture_files()) {
                if (name == "utf16.md") continue;
                Recorder ra(a), rb(b);
                EXPECT_EQ(a.search(text, ra), b.search(text, rb)) << name;
                EXPECT_EQ(ra.lines, rb.lines) << name;
            }
        }
}

TEST(SearchShortcuts, LimitsAreReachedAsBefore) {
    TempDir dir;
    write_fixture(dir);
    SearchOptions o;
    o.regex = true;
    o.maxHits = 100;
    // Some open with a single-character item, so that the engine starts only where one stands,
    // and still gives up on the lines that make it backtrack.
    for (const Query& q : kQueries) {
        if (!q.limit) continue;
        SCOPED_TRACE(q.pattern);
        EXPECT_EQ(search(dir.path(), q.pattern, o, 4, SearchShortcuts{}).error, "match limit exceeded");
        EXPECT_EQ(search(dir.path(), q.pattern, o, 1, kNoShortcuts).error, "match limit exceeded");
    }
}

TEST(SearchShortcuts, UnicodeClassesKeepTheirMeaning) {
    // Spelt out, so that a mistake shared by both sides would still show.
    TempDir dir;
    dir.write("u.md",
              "Élan Zürich\n"
              "Arabic-Indic ٣٤٥ and fullwidth １２３\n"
              "Kelvin \u212A sign\n"
              "ascii only\n");
    SearchOptions o;
    o.regex = true;
    o.caseSensitive = true;
    o.maxHits = 100;
    const auto hits = [&](const char* q) { return search(dir.path(), q, o, 4, SearchShortcuts{}).result.hits; };

    const auto capitals = hits("\\p{Lu}\\p{Ll}+");
    ASSERT_EQ(capitals.size(), 3u);
    EXPECT_EQ(capitals[0].ranges, (std::vector<std::uint32_t>{0, 4, 5, 11}));
    EXPECT_EQ(capitals[1].ranges, (std::vector<std::uint32_t>{0, 6, 7, 12}));
    EXPECT_EQ(capitals[2].ranges, (std::vector<std::uint32_t>{0, 6}));  // the Kelvin sign is Lu alone

    const auto digits = hits("\\d+");
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_EQ(digits[0].ranges, (std::vector<std::uint32_t>{13, 16, 31, 34}));

    o.caseSensitive = false;
    const auto kelvin = hits("k\\w+");
    ASSERT_EQ(kelvin.size(), 1u);
    EXPECT_EQ(kelvin[0].ranges, (std::vector<std::uint32_t>{0, 6}));
    const auto sign = hits("[k] sign");
    ASSERT_EQ(sign.size(), 1u);
    EXPECT_EQ(sign[0].ranges, (std::vector<std::uint32_t>{7, 13}));
}

}  // namespace
}  // namespace tovra::core
