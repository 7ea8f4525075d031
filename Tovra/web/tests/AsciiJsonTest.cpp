// The bridge's JSON text is the library's ensure_ascii dump, character for character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/AsciiJson.hpp"

using nlohmann::json;

namespace {

// Dumps on one line with everything outside ASCII escaped; the replace handler substitutes U+FFFD
// for invalid UTF-8, where the default strict one would throw on the malformed sample below.
std::string library(const json& value) { return value.dump(-1, ' ', true, json::error_handler_t::replace); }

std::string ours(const json& value) {
    std::string out = "x";  // appended, never replaced
    tovra::appendAsciiJson(out, value);
    // Skips the seeded "x"; had the call overwritten the string, the result would lack its first
    // character.
    return out.substr(1);
}

}  // namespace

TEST(AsciiJsonTest, WritesWhatTheLibraryWrites) {
    // The NUL sample needs its explicit length, since construction from a plain literal would stop
    // at the first NUL.
    const std::vector<std::string> texts = {
        "",
        "plain ASCII, a tab\tand a line\nwith \"quotes\" and a back\\slash",
        "controls \x01\x08\x0c\r\x1f and DEL \x7f",
        std::string("a NUL \0 inside", 15),
        "caf\xc3\xa9, \xce\xbb, \xe6\x97\xa5\xe6\x9c\xac, \xef\xbb\xbf, \xf0\x9f\x98\x80 astral",
        "not UTF-8: \xff\xfe, a lone \xc3 lead, an overlong \xc0\xaf, a surrogate \xed\xa0\x80",
        std::string(70000, 'a') + "\xc3\xa9",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(ours(json(text)), library(json(text))) << text.substr(0, 80);
        // Puts each text in key position as well as value position, since keys need the same
        // escaping.
        const json nested{{"payload", {{text, json::array({text, 1, -2.5, true, nullptr, json::object()})}}}, {"id", 7u}};
        EXPECT_EQ(ours(nested), library(nested));
        EXPECT_EQ(json::parse(ours(nested), nullptr, false), json::parse(library(nested), nullptr, false));
    }
    // 18446744073709551615 is the largest unsigned 64-bit value and would not fit a signed
    // integer.
    for (const auto& scalar : {json(nullptr), json(false), json(0), json(-17), json(18446744073709551615u), json(0.1),
                               json(1e300), json::array(), json::object()})
        EXPECT_EQ(ours(scalar), library(scalar));
}
