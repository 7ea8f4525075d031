// The byte survey that decides whether a file is searched as it is or decoded first: each kind
// of byte it looks for, at every offset of the blocks it passes over at once and of the tail.
#include <gtest/gtest.h>

#include <string>

#include "search/path_text.hpp"

namespace tovra::core {
namespace {

struct Expected {
    bool utf8, cr, high, esc;
};

void expect_survey(const std::string& bytes, Expected want, const std::string& what) {
    const ByteSurvey s = survey_bytes(bytes);
    EXPECT_EQ(s.utf8, want.utf8) << what;
    EXPECT_EQ(s.cr, want.cr) << what;
    EXPECT_EQ(s.high, want.high) << what;
    EXPECT_EQ(s.esc, want.esc) << what;
}

TEST(ByteSurvey, FindsEachKindOfByteAtEveryOffset) {
    struct Kind {
        const char* name;
        std::string bytes;
        Expected want;
    };
    const Kind kinds[] = {
        {"CR", "\r", {true, true, false, false}},
        {"ESC", "\x1b", {true, false, false, true}},
        {"two-byte character", "\xC3\xA9", {true, false, true, false}},
        {"four-byte character", "\xF0\x9F\x99\x82", {true, false, true, false}},
        {"invalid byte", "\xFF", {false, false, true, false}},
        {"cut-off sequence", "\xE2\x82", {false, false, true, false}},
    };
    for (const std::size_t length : {std::size_t{7}, std::size_t{64}, std::size_t{200}})
        for (const Kind& k : kinds)
            for (std::size_t at = 0; at + k.bytes.size() <= length; ++at) {
                std::string text(length, 'x');
                text.replace(at, k.bytes.size(), k.bytes);
                expect_survey(text, k.want, std::string(k.name) + " at " + std::to_string(at) + " of " +
                                                std::to_string(length));
            }
    expect_survey(std::string(300, 'a'), {true, false, false, false}, "plain ASCII");
    expect_survey("", {true, false, false, false}, "nothing");
}

TEST(ByteSurvey, KeepsLookingPastEarlierFinds) {
    // ESC, then a character, then CR, each in a later block than the one before.
    std::string text(400, 'x');
    text[10] = '\x1b';
    text.replace(150, 2, "\xC3\xA9");
    expect_survey(text, {true, false, true, true}, "ESC and a character");
    text[333] = '\r';
    expect_survey(text, {true, true, true, true}, "and CR");
    text[333] = 'x';
    text[390] = '\xFF';
    expect_survey(text, {false, false, true, true}, "and an invalid byte");
}

}  // namespace
}  // namespace tovra::core
