// Note extensions, the folder-tree filter and wiki paths.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "notes/files.hpp"

namespace tovra::core {
namespace {

TEST(Supported, LooksAtTheLastComponentsExtension) {
    // Empty and "." components at the end are passed over, so "a.md/." is judged as "a.md", while
    // ".." ends the search with no extension. A leading dot alone starts no extension: ".md"
    // fails, but "..md" has the stem "." and passes. Case is ignored, yet a trailing space is not
    // trimmed.
    const std::pair<const char*, bool> cases[] = {
        {"notes.MD", true},     {"a/b/c.Markdown", true}, {"notes.md/", true},  {"x.qmd", true},
        {"..md", true},         {"a.md/.", true},         {"./x.txt", true},    {"/a//b.mkdn", true},
        {"README", false},      {".md", false},           {"a.md.bak", false},  {"file.", false},
        {"..", false},          {"/", false},             {"", false},          {".", false},
        {"a.md/..", false},     {"notes.m\xC3\xA4", false}, {"x.MDX", true},     {"x.mdwn ", false},
    };
    for (const auto& [name, want] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(supported(name), want);
    }
}

TEST(Supported, ExtensionsInTableOrder) {
    const std::vector<std::string> want = {"md",   "markdown", "mdown", "mmd", "text",   "txt", "rmarkdown", "mkd",
                                           "mdwn", "mdtxt",    "rmd",   "qmd", "mdtext", "mdx", "apib",      "mkdn"};
    // Vector equality compares positions too, so reordering the extension table fails here even
    // when its contents are unchanged.
    EXPECT_EQ(supported_extensions(), want);
}

TEST(TreeShows, FilterSettings) {
    struct Case {
        const char* name;
        const char* file;
        const char* filter;
        const char* patterns;
        bool want;
    };
    // Commas split the pattern text before any glob is read, so "{a,b}.md" becomes "{a" and
    // "b}.md", and neither matches "a.md". Each piece stands alone: an invalid one is dropped and
    // the rest still apply. A filter other than exactly "all" or "custom" falls back to the
    // supported extensions, which is why "Custom" hides the png. The split string literals keep
    // the following "E" or "e" from being read as part of the hex escape.
    const Case cases[] = {
        {"all shows everything", "photo.png", "all", "", true},
        {"supported hides other files", "photo.png", "supported", "*.png", false},
        {"any other filter means notes", "a.md", "whatever", "", true},
        {"filter compared exactly", "photo.png", "Custom", "*.png", false},
        {"custom glob", "photo.png", "custom", "*.png", true},
        {"name lower-cased", "PHOTO.PNG", "custom", "*.png", true},
        {"pieces trimmed, lower-cased, empty skipped", "x.jpg", "custom", " *.PNG , , *.JPG ", true},
        {"empty pattern text", "a.md", "custom", "", false},
        {"brace is literal", "a{b}.md", "custom", "a{b}.md", true},
        {"brace opens no alternatives", "ab.md", "custom", "a{b}.md", false},
        {"no alternatives either way", "a.md", "custom", "{a,b}.md", false},
        {"invalid piece skipped", "x.md", "custom", "[abc, *.md", true},
        {"reversed range skipped", "x.md", "custom", "[z-a].md,x.*", true},
        {"trailing backslash skipped", "x", "custom", "x\\", false},
        {"whole name must match", "x.md.bak", "custom", "*.md", false},
        {"question mark", "ab.md", "custom", "a?.md", true},
        {"class", "bx.md", "custom", "[a-c]x.md", true},
        {"negated class", "ax.md", "custom", "[!a]x.md", false},
        {"escaped star", "a.md", "custom", "\\*.md", false},
        {"escaped star matches itself", "*.md", "custom", "\\*.md", true},
        {"Unicode lower-casing of pattern and name", "STRA\xE1\xBA\x9E" "E.MD", "custom", "Stra\xC3\x9F" "e.*", true},
        {"non-Latin capitals", "\xC3\x84RGER.txt", "custom", "\xC3\xA4rger*", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tree_shows(c.file, c.filter, c.patterns), c.want);
    }
}

TEST(TreeShows, GlobsAndFolders) {
    struct Case {
        const char* name;
        const char* patterns;
        bool want;
    };
    const Case cases[] = {
        {"a/b.md", "*.md", false},     {"a/b.md", "?/b.md", true},      {"a/b.md", "a?b.md", false},
        {"a/b.md", "**.md", true},     {"b.md", "**/b.md", true},       {"x/y/b.md", "**/b.md", true},
        {"xb.md", "**/b.md", false},   {"a/b", "a/**/b", true},         {"a/x/y/b", "a/**/b", true},
        {"a/xb", "a/**/b", false},     {"a/x", "a/**", true},           {"a", "**", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.patterns);
        EXPECT_EQ(tree_shows(c.name, "custom", c.patterns), c.want);
    }
}

TEST(TreeShows, ReusesTheCompiledPatternText) {
    using notes_detail::tree_filter_compilations;
    // This first call puts the pattern text in place before the baseline is read. The checks below
    // use differences from that baseline, because earlier tests may already have raised the
    // counter.
    tree_shows("a.png", "custom", "*.reuse-one");
    const auto start = tree_filter_compilations();
    EXPECT_FALSE(tree_shows("a.png", "custom", "*.reuse-one"));
    EXPECT_TRUE(tree_shows("a.reuse-one", "custom", "*.reuse-one"));
    EXPECT_EQ(tree_filter_compilations(), start);
    EXPECT_TRUE(tree_shows("a.png", "all", ""));
    // The pattern text differs here, but this filter does not use it, so nothing is compiled.
    EXPECT_TRUE(tree_shows("a.md", "supported", "other"));
    EXPECT_EQ(tree_filter_compilations(), start);
    EXPECT_TRUE(tree_shows("a.reuse-two", "custom", "*.reuse-two"));
    EXPECT_EQ(tree_filter_compilations(), start + 1);
    // Only the latest text is held. The "reuse-two" call displaced this one, so coming back to it
    // costs a second compilation.
    EXPECT_TRUE(tree_shows("a.reuse-one", "custom", "*.reuse-one"));  // replaced, not kept beside
    EXPECT_EQ(tree_filter_compilations(), start + 2);
    // Reuse is decided by the raw text, before trimming, so one trailing space is enough to
    // compile again.
    EXPECT_TRUE(tree_shows("a.reuse-one", "custom", "*.reuse-one "));  // same globs, other text
    EXPECT_EQ(tree_filter_compilations(), start + 3);
}

// Eight threads keep replacing the held pattern text under one another; a result computed with
// another thread's globs would be counted as wrong.
TEST(TreeShows, ThreadsAlternatingPatternTextsAgree) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The loop variable is copied because it changes while the thread runs. The counter is
        // shared by reference and must outlive every thread, which the joins below ensure.
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 500; ++i) {
                // At the same step, neighbouring threads want opposite patterns, and each thread
                // switches on every step.
                const bool png = (i + t) % 2 == 0;
                const char* patterns = png ? "*.png" : "*.jpg";
                if (tree_shows("x.png", "custom", patterns) != png) ++wrong;
                // Exactly one of the two names may match, so for the jpg an answer equal to the
                // png flag is the wrong one.
                if (tree_shows("x.jpg", "custom", patterns) == png) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(WikiRelativePath, ResolvesDotAndDotDot) {
    struct Case {
        const char* name;
        const char* document;
        std::optional<std::string> want;
    };
    // Only names starting with "./" or "../" are relative; others, including bare "." and "..",
    // give nullopt. The document's own file name is dropped first, then the parts are applied in
    // turn: from "/n/a.md", "./x/../y/./z.md" goes /n, /n/x, /n, /n/y, /n/y/z.md. Climbing past
    // the root stays at the root.
    const Case cases[] = {
        {"./b", "/n/a.md", "/n/b"},
        {"../b", "/n/s/a.md", "/n/b"},
        {"../../../b", "/a.md", "/b"},
        {"./", "/n/a.md", "/n"},
        {"./b", "a.md", "/b"},
        {"./x/../y/./z.md", "/n/a.md", "/n/y/z.md"},
        {"../..", "/a/b/c.md", "/"},
        {".//b//", "/n/a.md", "/n/b"},
        {"b", "/n/a.md", std::nullopt},
        {"..", "/n/a.md", std::nullopt},
        {".", "/n/a.md", std::nullopt},
        {"/b", "/n/a.md", std::nullopt},
        {".b", "/n/a.md", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wiki_relative_path(c.name, c.document), c.want);
    }
}

TEST(WikiFileIndex, ExactForRelativeNamesElseBySuffix) {
    struct Case {
        const char* label;
        const char* name;
        const char* document;
        std::vector<std::string> files;
        // Position in the files list, or nullopt when nothing matches.
        std::optional<std::uint32_t> want;
    };
    // The name as written is tried against the whole list before ".md" is appended, so "note"
    // picks "/b/note" at index 1 over the earlier "/a/note.md". Within one form the lowest index
    // wins. A relative name must equal a full path: "./b" resolves to "/n/b", and "/x/n/b.md" is
    // refused although it ends in "/n/b.md".
    const Case cases[] = {
        {"bare name before .md", "note", "/d.md", {"/a/note.md", "/b/note"}, 1},
        {"md appended", "note", "/d.md", {"/a/note.md"}, 0},
        {"case-sensitive", "note", "/d.md", {"/a/Note.md"}, std::nullopt},
        {"suffix must start at a slash", "note", "/d.md", {"/a/mynote.md"}, std::nullopt},
        {"folder in the name", "sub/note", "/d.md", {"/x/other/note.md", "/x/sub/note.md"}, 1},
        {"first match wins", "n", "/d.md", {"/a/n.md", "/b/n.md"}, 0},
        {"relative exact", "./b", "/n/a.md", {"/m/b.md", "/n/b.md"}, 1},
        {"relative never falls back to a suffix", "./b", "/n/a.md", {"/m/b.md", "/x/n/b.md"}, std::nullopt},
        {"name with extension", "b.md", "/d.md", {"/z/b.md.md", "/y/b.md"}, 1},
        {"no candidates", "b", "/d.md", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(wiki_file_index(c.name, c.document, c.files), c.want);
    }
}

// The widths, four for the year and two for the rest, are minimums: shorter numbers gain zeros and
// longer ones are printed whole. Values are not range-checked, so month 0 and hour 100 pass
// through.
TEST(QuickNoteName, PadsEachNumber) {
    EXPECT_EQ(quick_note_name(2024, 3, 7, 9, 5), "2024-03-07 09.05.md");
    EXPECT_EQ(quick_note_name(12345, 12, 31, 23, 59), "12345-12-31 23.59.md");
    EXPECT_EQ(quick_note_name(7, 0, 0, 0, 0), "0007-00-00 00.00.md");
    // The largest 32-bit unsigned value must come out with all its digits, neither cut nor turned
    // negative.
    EXPECT_EQ(quick_note_name(4294967295u, 4294967295u, 99, 100, 60),
              "4294967295-4294967295-99 100.60.md");
}

}  // namespace
}  // namespace tovra::core
