// NotePreviewTest.cpp - the title and snippet of a note, the start of its file, and the previews
// read with a listing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "notes/tests/NotesTestSupport.hpp"

using namespace tovra;
using namespace tovra::test;
namespace fs = std::filesystem;

TEST(NotePreview, TitleAndSnippetOfAText) {
    struct Case {
        const char* name;
        const char* text;
        const char* title;
        // The snippet is checked by words it must or must not hold, so its exact spacing is left
        // open.
        std::vector<const char*> inSnippet, notInSnippet;
    };
    // A heading leaves the snippet only when it is the first one and equals the title. With the
    // title "Plan", the first heading "Other" differs and stays, and the later "# Plan" stays too
    // because it is not the first.
    const Case cases[] = {
        {"front-matter title over a heading", "---\ntitle: Plan\n---\n# Kickoff notes\nBody text\n", "Plan",
         {"Kickoff", "Body"}, {}},
        {"the heading is the title", "# Groceries\nMilk and eggs\n", "Groceries", {"Milk"}, {"Groceries"}},
        {"the title heading as the last line", "Intro words\n# Closing", "Closing", {"Intro"}, {"Closing"}},
        {"only the first heading line counts", "---\ntitle: Plan\n---\n# Other\n# Plan\nText\n", "Plan",
         {"Other", "Plan"}, {}},
        {"no title", "Just some text\n", "fallback", {"Just some text"}, {}},
        {"empty", "", "fallback", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto preview = NoteList::preview(c.text, "fallback");
        EXPECT_EQ(preview.title, c.title);
        for (const auto* word : c.inSnippet) EXPECT_NE(preview.snippet.find(word), std::string::npos) << word;
        for (const auto* word : c.notInSnippet) EXPECT_EQ(preview.snippet.find(word), std::string::npos) << word;
    }
}

TEST(NotePreview, FileStartCutInsideACharacterShowsNoReplacement) {
    TempDir dir;
    // A comment hides the first 8,180 bytes; the 8,192nd byte is the middle of a "€".
    std::string text = "<!--" + std::string(8172, 'x') + "-->\n";
    // The sums below depend on this size: 4 + 8,172 + 3 + 1 bytes.
    ASSERT_EQ(text.size(), 8180u);
    // "Tail " ends at byte 8,185 and two "€" of three bytes each end at 8,191, so a read of 8,192
    // bytes gets just one byte of the third.
    text += "Tail ";
    while (text.size() < 10000) text += "\xe2\x82\xac";
    const auto file = dir.write("Cut.md", text);

    const auto preview = NoteList::preview(file);
    EXPECT_EQ(preview.title, "Cut");
    EXPECT_EQ(preview.snippet, "Tail \xe2\x82\xac\xe2\x82\xac") << "the broken third character is dropped";
}

TEST(NotePreview, FilesThatCannotBeReadPreviewAsEmptyTexts) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0600), 0);
    // A FIFO would block a plain read for ever.
    EXPECT_EQ(NoteList::preview(dir / "pipe.md"), (NoteList::Preview{"pipe", ""}));
    EXPECT_EQ(NoteList::preview(dir / "gone.txt"), (NoteList::Preview{"gone", ""}));
    // The lone byte e9 becomes U+FFFD, which is ef bf bd in UTF-8, so the title is valid text even
    // when the name is not.
    EXPECT_EQ(NoteList::preview(dir.write("caf\xe9.md", "x")).title, "caf\xef\xbf\xbd") << "a name that is not UTF-8";
}

TEST(NotePreview, InitialPreviewsTakeThePinnedNotesFirst) {
    TempDir dir;
    std::vector<NoteList::Note> notes;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        const auto file = dir.write(std::string(name) + ".md", std::string("# ") + name + "\n");
        // The two dates differ so that the check below can tell which of them the preview was
        // stored with.
        notes.push_back({file.string(), "", utc(2024, 1, 1), utc(2024, 1, 2)});
    }
    // The pinned notes are the last two, d and e. A limit of 3 therefore takes indexes 3 and 4,
    // then index 0 as the first unpinned note.
    const std::set<std::string> pinned{notes[3].key, notes[4].key};
    const auto always = [] { return true; };

    EXPECT_TRUE(NoteList::initialPreviews(notes, pinned, 0, always).empty());
    const auto previews = NoteList::initialPreviews(notes, pinned, 3, always);
    ASSERT_EQ(previews.size(), 3u);
    for (const int i : {3, 4, 0}) {
        ASSERT_TRUE(previews.count(notes[i].key)) << i;
        EXPECT_EQ(previews.at(notes[i].key).preview.title, notes[i].path().stem().string());
        EXPECT_EQ(previews.at(notes[i].key).date, utc(2024, 1, 2)) << "dated with the modification";
    }
    // The callback agrees twice and refuses on the third call. Previews read before the refusal
    // must be thrown away, not returned as a partial result.
    int asked = 0;
    EXPECT_TRUE(NoteList::initialPreviews(notes, pinned, 3, [&] { return ++asked < 3; }).empty())
        << "superseded: nothing of what was read";
}
