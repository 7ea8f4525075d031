// FoldingTest.cpp - the folded form that user's words are matched in.
#include <gtest/gtest.h>

#include "folders/Folding.hpp"

using namespace tovra;

TEST(Folding, IgnoresCaseAndAccentsInEveryScript) {
    struct Case {
        const char* name;
        std::string text;
        std::string folded;
    };
    // Literals such as "\x9F" "e" are split because a hex escape takes in the hex digits after it,
    // and e is one. Folding can change the byte length: the stray \xFF becomes the three bytes of
    // U+FFFD, so a position in the folded text does not fit the original.
    const Case cases[] = {
        {"ascii", "Meetings/Notes.MD", "meetings/notes.md"},
        {"composed accent", "Café Notes", "cafe notes"},
        {"decomposed accent", "Cafe\xCC\x81", "cafe"},
        {"upper umlaut", "\xC3\x84pfel", "apfel"},
        {"dotted capital I", "\xC4\xB0stanbul", "istanbul"},
        {"sharp s", "Stra\xC3\x9F" "e", "strasse"},
        {"greek", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1", "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB1\xCE\xB4\xCE\xB1"},
        {"cjk unchanged", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"invalid byte", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fold(c.text), c.folded);
    }
    // canonical splits é into e and its accent but keeps the accent, which fold drops.
    EXPECT_EQ(canonical("\xC3\xA9"), "e\xCC\x81");
}
