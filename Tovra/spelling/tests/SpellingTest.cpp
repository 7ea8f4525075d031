// SpellingTest.cpp - spelling with the real dictionary and the word classes, without a display.
#include <gtest/gtest.h>

#include "spelling/PartsOfSpeech.hpp"
#include "spelling/SpellChecker.hpp"

using namespace tovra;

TEST(Spelling, WrapsFromBeyondTheTextAndIgnoresPerList) {
    const auto checker = SpellChecker::open("en_US");
    ASSERT_TRUE(checker) << "the en_US dictionary (hunspell-en-us) is missing";
    // "Teh ok": from 99 lies beyond the 6 characters, so the search wraps to the word at 0-3.
    const auto miss = checker->next("Teh ok", 99, {});
    ASSERT_TRUE(miss);
    EXPECT_EQ(miss->location, 0u);
    EXPECT_EQ(miss->length, 3u);
    EXPECT_EQ(miss->word, "Teh");
    EXPECT_FALSE(checker->next("All words here are right.", 0, {}));
    // Offsets in UTF-16 units, past an emoji; code-like words are left alone.
    const auto after = checker->next("😀 v2 snake_case wrongg", 0, {});
    ASSERT_TRUE(after);
    EXPECT_EQ(after->location, 17u);
    EXPECT_EQ(after->length, 6u);
    // The search starts at `from` and comes round to earlier words last.
    EXPECT_EQ(checker->next("aaax fine bbbx", 5, {})->word, "bbbx");
    EXPECT_EQ(checker->next("aaax fine bbbx", 5, {"bbbx"})->word, "aaax");
    EXPECT_FALSE(checker->next("aaax", 0, {"aaax"}));
    EXPECT_FALSE(checker->suggestions("speling").empty());
}

TEST(Spelling, FindsTheLanguageOpenWouldTakeWithoutLoadingIt) {
    EXPECT_EQ(SpellChecker::availableLanguage("en_US"), "en_US");
    EXPECT_EQ(SpellChecker::availableLanguage("xx_NOPE"), std::nullopt);
    EXPECT_FALSE(SpellChecker::open("xx_NOPE"));
    const auto checker = SpellChecker::open();
    ASSERT_TRUE(checker);
    EXPECT_EQ(SpellChecker::availableLanguage(), checker->language());
}

TEST(PartsOfSpeech, TagsInUtf16Offsets) {
    using Tag = PartsOfSpeech::Tag;
    EXPECT_TRUE(PartsOfSpeech::tags({}).empty());
    const auto result = PartsOfSpeech::tags({"", "The dog runs quickly.", "😀 the cat", "and, the . ! it"});
    ASSERT_EQ(result.size(), 4u);
    EXPECT_TRUE(result[0].empty());
    EXPECT_EQ(result[1], (std::vector<Tag>{{4, 7, "noun"}, {8, 12, "verb"}, {13, 20, "adverb"}}));
    // The emoji counts two units before "cat".
    EXPECT_EQ(result[2], (std::vector<Tag>{{7, 10, "noun"}}));
    // Determiners, pronouns and punctuation give no rows.
    EXPECT_EQ(result[3], (std::vector<Tag>{{0, 3, "conjunction"}}));
}
