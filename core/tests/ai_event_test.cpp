// The event reader against a strict JSON parser: over many damaged and respelled events, what the
// reader accepts the parser accepts too, with the same members; read one after the other into
// one event, as a stream reads them, or with their text into the caller's, they read the same.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>

#include "ai/ai_event.hpp"
#include "utf8/utf8.hpp"

using namespace tovra::core;

namespace {

using Json = nlohmann::json;

std::optional<std::string> string_at(const Json& value, std::initializer_list<const char*> path) {
    const Json* at = &value;
    for (const char* key : path) {
        if (!at->is_object() || !at->contains(key)) return std::nullopt;
        at = &(*at)[key];
    }
    if (!at->is_string()) return std::nullopt;
    return at->get<std::string>();
}

/// What the stream reads from a document the parser accepted.
AiEvent expected(const Json& document) {
    AiEvent out;
    out.type = string_at(document, {"type"});
    out.delta_type = string_at(document, {"delta", "type"});
    out.delta_text = string_at(document, {"delta", "text"});
    out.stop_reason = string_at(document, {"delta", "stop_reason"});
    if (document.is_object() && document.contains("choices")) {
        const Json& choices = document["choices"];
        if (choices.is_array() && !choices.empty()) {
            out.has_choice = true;
            out.content = string_at(choices[0], {"delta", "content"});
            out.finish_reason = string_at(choices[0], {"finish_reason"});
        }
    }
    return out;
}

void expect_same(const AiEvent& got, const AiEvent& want) {
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.has_choice, want.has_choice);
    EXPECT_EQ(got.content, want.content);
    EXPECT_EQ(got.finish_reason, want.finish_reason);
    EXPECT_EQ(got.delta_type, want.delta_type);
    EXPECT_EQ(got.delta_text, want.delta_text);
    EXPECT_EQ(got.stop_reason, want.stop_reason);
}

}  // namespace

TEST(AiEvent, ReadsWhatAStrictParserReads) {
    const std::string seeds[] = {
        R"({"id":"c1","choices":[{"index":0,"delta":{"content":"Gr\u00fc\u00df \ud83d\udc4b\n"},"finish_reason":null}]})",
        R"({"choices":[{"delta":{"content":"a\"b"},"finish_reason":"stop"},{"delta":{"content":"c"}}],"n":[1.5,-0,true,false,null,{}]})",
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"x\\y\/z"}})",
        R"({"type":"message_delta","delta":{"stop_reason":"max_tokens","stop_sequence":null}})",
        "{\"choices\":[{\"delta\":{\"content\":\"caf\xC3\xA9\"}}]}",
    };
    // Characters that matter to JSON, and some that do not.
    const std::string pieces[] = {"\"", "\\", "{", "}", "[", "]", ":", ",", " ", "\t", "\n", "0", "-", ".", "e",
                                  "1", "u", "\\u", "\\ud83d", "\\udc4b", "t", "n", "\x01", "\xC3\xA9", "null",
                                  R"("content":"q",)", R"("choices":[],)", R"("error":1,)", R"("type":"t",)"};
    std::mt19937 random(75);
    std::size_t accepted = 0, total = 0;
    AiEvent reused, appended;
    for (const std::string& seed : seeds) {
        ASSERT_TRUE(read_ai_event(seed)) << seed;
        for (int round = 0; round < 3000; ++round) {
            std::string text = seed;
            const int edits = 1 + int(random() % 3);
            for (int e = 0; e < edits && !text.empty(); ++e) {
                const std::size_t at = random() % (text.size() + 1);
                switch (random() % 3) {
                case 0: text.erase(std::min(at, text.size() - 1), 1); break;
                case 1: text.insert(at, pieces[random() % std::size(pieces)]); break;
                default: {
                    // Repeat a stretch, which repeats members and nests values.
                    const std::size_t from = random() % text.size();
                    const std::size_t length = std::min<std::size_t>(random() % 24, text.size() - from);
                    text.insert(at, text.substr(from, length));
                }
                }
            }
            ++total;
            const auto got = read_ai_event(text);
            if (utf8::is_valid(text)) {
                ASSERT_EQ(read_valid_ai_event(text, reused), bool(got)) << text;
                if (got) expect_same(reused, *got);
                // The text read into the caller's answer instead, and none of it when refused.
                std::string answer = "so far ";
                ASSERT_EQ(read_valid_ai_event(text, appended, &answer), bool(got)) << text;
                EXPECT_EQ(answer, "so far " + (got ? got->content.value_or("") : "")) << text;
            }
            if (!got) continue;  // left to the full parser: always allowed
            ++accepted;
            const Json document = Json::parse(text, nullptr, false);
            ASSERT_FALSE(document.is_discarded()) << "accepted what the parser refuses: " << text;
            SCOPED_TRACE(text);
            expect_same(*got, expected(document));
            if (HasFailure()) return;
        }
    }
    // The mutations must leave enough events readable for the comparison to mean something.
    EXPECT_GT(accepted, total / 20);
}

// Long strings are scanned many bytes at a time: a quote, a backslash or a control byte ends the
// plain run wherever it lies in a block, and no other byte does.
TEST(AiEvent, FindsARunsEndAnywhereInALongString) {
    const std::string bytes[] = {"\"", "\\\\", "\\n", "\x01", "\x1F", "\x7F", " ", "!", "#", "[", "]", "\xC3\xA9"};
    for (const std::string& byte : bytes) {
        for (std::size_t at = 0; at <= 40; ++at) {
            const std::string content = std::string(at, 'a') + byte + std::string(40 - at, 'b');
            const std::string text = R"({"choices":[{"delta":{"content":")" + content + R"("}}],"id":"abcdefghijklmnopqrstuvwxyz"})";
            SCOPED_TRACE(text);
            const auto got = read_ai_event(text);
            const Json document = Json::parse(text, nullptr, false);
            ASSERT_EQ(bool(got), !document.is_discarded());
            if (got) expect_same(*got, expected(document));
        }
    }
}
