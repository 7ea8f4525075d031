// TextBlocksTest.cpp - texts carved from shared blocks keep their characters for as long as
// any copy lives, whatever becomes of the blocks around them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "doctools/TextBlocks.hpp"

using namespace tovra;

namespace {

SharedText made(TextBlocks& blocks, const std::string& text, std::size_t room) {
    char* at = blocks.room(room);
    text.copy(at, text.size());
    return blocks.keep(text.size());
}

}  // namespace

TEST(TextBlocks, TextsOutliveTheirBlocksAndEachOther) {
    std::vector<SharedText> texts;
    std::vector<std::string> expected;
    {
        TextBlocks blocks;
        // Small texts fill a block and spill into the next; a room left partly unused is free
        // again; a text larger than a whole block gets one of its own.
        for (int i = 0; i < 3000; ++i) {
            expected.push_back(std::string(1000 + i % 7, static_cast<char>('a' + i % 26)) + std::to_string(i));
            texts.push_back(made(blocks, expected.back(), expected.back().size() + 4096));
        }
        expected.push_back(std::string(9u << 20, 'z'));
        texts.push_back(made(blocks, expected.back(), expected.back().size() + 1));
        expected.push_back("after the large one");
        texts.push_back(made(blocks, expected.back(), 64));
        expected.push_back("");
        texts.push_back(made(blocks, expected.back(), 1));
    }
    // Only some copies stay: the blocks they sit in must too.
    std::vector<SharedText> kept;
    for (std::size_t i = 0; i < texts.size(); i += 97) kept.push_back(texts[i]);
    texts.clear();
    for (std::size_t i = 0, k = 0; k < kept.size(); i += 97, ++k) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kept[k].view(), expected[i]);
    }
}

TEST(SharedText, CopiesShareAndCompareByContent) {
    const SharedText owned(std::string("caf\xc3\xa9"));
    const SharedText copy = owned;
    EXPECT_TRUE(copy.sameAs(owned));
    const SharedText equal("caf\xc3\xa9");
    EXPECT_EQ(equal, owned);
    EXPECT_FALSE(equal.sameAs(owned));
    EXPECT_EQ(SharedText().view(), "");
    EXPECT_EQ(SharedText().str(), std::string());
    nlohmann::json out = owned;
    EXPECT_EQ(out.get<std::string>(), "caf\xc3\xa9");
}
