// SearchNamesTest.cpp - file names found by folder search over a real folder, listed and
// searched by the core.
#include <gtest/gtest.h>

#include <cstdio>

#include <nlohmann/json.hpp>

#include "notes/tests/SearchTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;

namespace {

/// A search over a real folder with the real core, completing on the harness's context.
struct RealSearch {
    // The harness context is the thread default for the whole life of the object, so work that
    // completes on the context current at its start comes back to the one run() iterates. Push and
    // pop must pair on the same thread.
    RealSearch()
        : search({h.scheduler, h.defaults, FolderCore::real()}, port,
                 {.root = [this] { return std::optional(files.path()); }}) {
        port.model = &search;
        g_main_context_push_thread_default(h.mainContext());
    }
    ~RealSearch() { g_main_context_pop_thread_default(h.mainContext()); }

    // Iterates the context until the search is no longer busy. The 20 seconds are checked only
    // between iterations, each of which may block. A failed ASSERT leaves run() alone, and the
    // calling test goes on.
    void run(FolderSearch::Query query) {
        search.search(query, std::nullopt);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (search.busy() && std::chrono::steady_clock::now() < end) g_main_context_iteration(h.mainContext(), TRUE);
        ASSERT_FALSE(search.busy());
    }
    // Paths relative to the temporary folder, in the order the search lists them, so expectations
    // hold wherever that folder lies.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& name : search.names()) {
            const auto relative = name->file.lexically_relative(files.path()).string();
            out.push_back(relative);
        }
        return out;
    }

    SearchHarness h;  // clock, scheduler and settings
    TempDir files;
    FakeSearchPort port;
    // Declared last because it holds on to h, files and port: it is built after them and destroyed
    // before them. This is the search under test; the harness's own one over its fake core stays
    // idle.
    FolderSearch search;
};

}  // namespace

TEST(FolderSearchNames, FoldedWholeWordAndCappedOverARealFolder) {
    RealSearch s;
    s.files.write("Caf\xC3\xA9 Notes.md", "nothing\n");
    s.files.write("Notes.md", "nothing\n");
    s.files.write("sub/my note.md", "nothing\n");
    s.files.write("sub/notebook.md", "nothing\n");
    s.files.write("note-taking.txt", "nothing\n");
    // As a pattern "a.b" would match both this name and the next; as plain text it matches only
    // this one.
    s.files.write("a.b note.md", "nothing\n");
    s.files.write("axb note.md", "nothing\n");
    s.files.write(".hidden note.md", "nothing\n");
    // Contains "note" as well, yet no case below expects it.
    s.files.write("note.pdf", "nothing\n");

    struct Case {
        const char* name;
        FolderSearch::Query query;
        std::vector<std::string> found;
    };
    // Expected lists are in path order, capitals before small letters. "note" as a whole word
    // leaves out "Notes.md" and "notebook.md", where a letter follows, but takes
    // "note-taking.txt", where a hyphen ends the word.
    const Case cases[] = {
        {"accents and case", {"cafe"}, {"Café Notes.md"}},
        {"match case ignored", {"CAFE", true}, {"Café Notes.md"}},
        {"regular expression ignored", {"a.b", false, true}, {"a.b note.md"}},
        {"contained", {"note"}, {"Café Notes.md", "Notes.md", "a.b note.md", "axb note.md", "note-taking.txt",
                                  "sub/my note.md", "sub/notebook.md"}},
        {"whole word", {"note", false, false, true}, {"a.b note.md", "axb note.md", "note-taking.txt", "sub/my note.md"}},
        {"whole word with pattern characters", {"a.b", false, false, true}, {"a.b note.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.run(c.query);
        EXPECT_EQ(s.names(), c.found);
    }
    s.run({"my note"});
    ASSERT_EQ(s.names(), (std::vector<std::string>{"sub/my note.md"}));
    EXPECT_EQ(s.search.names()[0]->folder, "sub");

    // Hidden files are names only when the settings show them.
    s.h.defaults.set("showHiddenFiles", nlohmann::json(true));
    s.run({"hidden"});
    EXPECT_EQ(s.names(), (std::vector<std::string>{".hidden note.md"}));
    s.h.defaults.set("showHiddenFiles", nlohmann::json(false));
    s.run({"hidden"});
    // The files contain only the word "nothing", so without the hidden name the text gives no hit
    // either.
    EXPECT_TRUE(s.names().empty());
    EXPECT_TRUE(s.search.nothingFound());
}

TEST(FolderSearchNames, AtMostTwoHundredInPathOrderAndNamesBesideABadPattern) {
    RealSearch s;
    // Zero-padded numbers make path order the same as number order, so the 200 kept out of 250
    // must be 000 to 199.
    for (int i = 0; i < 250; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "match (%03d).md", i);
        s.files.write(name, "text\n");
    }
    s.run({"match"});
    ASSERT_EQ(s.search.names().size(), 200u);
    EXPECT_EQ(s.names().front(), "match (000).md");
    EXPECT_EQ(s.names().back(), "match (199).md");

    // A pattern the core refuses still shows the names.
    s.run({"match (", false, true});
    // The open parenthesis breaks the pattern, but names are compared as plain text: "match (" is
    // in all 250 names, so the cap of 200 applies again.
    EXPECT_EQ(s.search.summary().text, "Invalid regular expression");
    EXPECT_EQ(s.search.names().size(), 200u);
    EXPECT_TRUE(s.search.groups().empty());
}
