// Whole answers, model lists and the shared answer rules.
#include <gtest/gtest.h>

#include "ai/ai_answer.hpp"
#include "ai/ai_json.hpp"
#include "ai/ai_text.hpp"
#include "ai_test_support.hpp"

using namespace tovra::core;

namespace {

using ai_test::repeat;

}  // namespace

TEST(AiAnswerRules, Failure) {
    struct Case {
        std::uint16_t status;
        std::string body;
        std::optional<AiFailure> want;
    };
    const std::string long_body = repeat("x", 400);
    const Case cases[] = {
        {200, "{}", std::nullopt},
        {204, "not json", std::nullopt},
        {200, R"({"error":null,"choices":[]})", std::nullopt},
        {401, "not json", AiFailure{AiErrorKind::key, "not json"}},
        {401, long_body, AiFailure{AiErrorKind::key, repeat("x", 300)}},
        {403, R"({"error":{"message":"Forbidden"}})", AiFailure{AiErrorKind::key, "Forbidden"}},
        {402, "", AiFailure{AiErrorKind::credit, ""}},
        {429, R"({"error":{"code":"insufficient_quota","message":"Quota"}})", AiFailure{AiErrorKind::credit, "Quota"}},
        {429, R"({"error":{"type":"insufficient_quota","message":"Quota"}})", AiFailure{AiErrorKind::credit, "Quota"}},
        {429, R"({"error":{"code":"rate_limit_exceeded","type":"insufficient_quota","message":"Slow"}})",
         AiFailure{AiErrorKind::busy, "Slow"}},
        {429, "", AiFailure{AiErrorKind::busy, ""}},
        {500, R"({"error":{"message":"Your credit balance is too low"}})",
         AiFailure{AiErrorKind::credit, "Your credit balance is too low"}},
        {200, R"({"error":{"code":503,"message":"down"}})", AiFailure{AiErrorKind::busy, "down"}},
        {200, R"({"error":{"code":401}})", AiFailure{AiErrorKind::key, R"({"error":{"code":401}})"}},
        {200, R"({"error":{"code":70000,"message":"big"}})", AiFailure{AiErrorKind::other, "big"}},
        {200, R"({"error":{"code":-5,"message":"neg"}})", AiFailure{AiErrorKind::other, "neg"}},
        {200, R"({"error":{"message":"odd"}})", AiFailure{AiErrorKind::other, "odd"}},
        {200, R"({"error":"plain"})", AiFailure{AiErrorKind::other, "plain"}},
        {500, R"({"error":{"code":401,"message":"m"}})", AiFailure{AiErrorKind::busy, "m"}},
        {400, R"({"error":{"message":""}})", AiFailure{AiErrorKind::other, ""}},
        {404, "{}", AiFailure{AiErrorKind::other, "{}"}},
        {407, "", AiFailure{AiErrorKind::other, ""}},
        {408, "", AiFailure{AiErrorKind::busy, ""}},
        {418, "", AiFailure{AiErrorKind::other, ""}},
        {501, "", AiFailure{AiErrorKind::other, ""}},
        {520, "", AiFailure{AiErrorKind::busy, ""}},
        {529, "", AiFailure{AiErrorKind::busy, ""}},
        {301, "moved", AiFailure{AiErrorKind::other, "moved"}},
        {401, R"({"error":{"message":"Incorrect API key provided: sk-proj-abc*****xyz. See docs."}})",
         AiFailure{AiErrorKind::key, "Incorrect API key provided: sk-\xE2\x80\xA6. See docs."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body.substr(0, 80));
        EXPECT_EQ(failure(c.status, ai_util::parse_json(c.body), c.body), c.want);
    }
}

TEST(AiAnswerRules, UsageOf) {
    struct Case {
        const char* json;
        std::optional<AiUsage> want;
    };
    const Case cases[] = {
        {R"({"prompt_tokens":0,"completion_tokens":0})", std::nullopt},
        {R"({"input_tokens":10,"cache_read_input_tokens":5,"output_tokens":2})", AiUsage{15, 2, std::nullopt}},
        {R"({"prompt_tokens":1,"input_tokens":2,"cache_creation_input_tokens":4,"cache_read_input_tokens":8,)"
         R"("completion_tokens":16,"output_tokens":32})",
         AiUsage{15, 48, std::nullopt}},
        {R"({"prompt_tokens":-1,"completion_tokens":2.5,"input_tokens":2.0,"output_tokens":3})",
         AiUsage{0, 3, std::nullopt}},
        {R"({"prompt_tokens":"3","output_tokens":1,"cost":"1"})", AiUsage{0, 1, std::nullopt}},
        {R"({"prompt_tokens":3,"completion_tokens":4,"cost":0.0012})", AiUsage{3, 4, 0.0012}},
        {R"({"prompt_tokens":3,"cost":2})", AiUsage{3, 0, 2.0}},
        {R"({"cost":2})", std::nullopt},
        {R"({"prompt_tokens":null,"output_tokens":1})", AiUsage{0, 1, std::nullopt}},
        {"[1,2]", std::nullopt},
        {"null", std::nullopt},
        {"7", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(usage_of(ai_util::parse_json(c.json)), c.want);
    }
}

TEST(AiAnswerRules, Redact) {
    const std::string e = "\xC3\xA9";  // é, two bytes
    struct Case {
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"key sk-abc123_*-XYZ! rest", "key sk-\xE2\x80\xA6! rest"},
        {"ask-me", "ask-\xE2\x80\xA6"},
        {"sk-", "sk-\xE2\x80\xA6"},
        {"two sk-a and sk-b.", "two sk-\xE2\x80\xA6 and sk-\xE2\x80\xA6."},
        {"SK-abc pk-x", "SK-abc pk-x"},
        {repeat(e, 400), repeat(e, 300)},
        {"sk-" + repeat("a", 400) + " tail", "sk-\xE2\x80\xA6 tail"},
        {repeat("a", 299) + "sk-zz", repeat("a", 299) + "s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(redact(c.text), c.want);
    }
}

// White space is ASCII's and the wide Unicode kinds, taken off either end however they mix.
TEST(AiAnswerRules, Trim) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {" \t[DONE]\r\n", "[DONE]"},
        {"\xE3\x80\x80x\xC2\xA0 \xE2\x80\xAF", "x"},
        {"x \xE2\x80\x83\n\xC2\x85", "x"},
        // A character that only ends like a wide space stays.
        {"x\xC3\xA0", "x\xC3\xA0"},
        {"x\xE2\x80\x8B", "x\xE2\x80\x8B"},
        {"\xC2\xA0 \n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ai_util::trim(c.text), c.want);
    }
}

TEST(AiAnswerRules, WithoutReasoning) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"<think>plan</think>\n\nWord", "Word"},
        {"plan</think> Word", "Word"},
        {"Word<think>more", "Word"},
        {"<think>", ""},
        {"A <think>x</think>  B <think>y</think>C", "A B C"},
        {"a</think>b<think>c</think>d", "bd"},
        {"<think>a</think></think>b", "</think>b"},
        {"<THINK>x</THINK>y", "<THINK>x</THINK>y"},
        {"<think>x</think>\xC2\xA0\xE3\x80\x80y", "y"},
        {"keep  trailing  ", "keep  trailing  "},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(without_reasoning(c.text), c.want);
    }
}

TEST(AiAnswer, WholeAnswers) {
    const AiAnswer empty = AiAnswer::failed(AiErrorKind::empty, "");
    const std::string long_body = repeat("y", 400);
    struct Case {
        const char* name;
        AiProtocol protocol;
        std::uint16_t status;
        std::string body;
        AiAnswer want;
    };
    const Case cases[] = {
        {"not json", AiProtocol::openAi, 200, "not json", empty},
        {"empty object, openai", AiProtocol::openAi, 200, "{}", empty},
        {"empty object, anthropic", AiProtocol::anthropic, 200, "{}", empty},
        {"refused key, cut message", AiProtocol::openAi, 401, long_body,
         AiAnswer::failed(AiErrorKind::key, repeat("y", 300))},
        {"openai text", AiProtocol::openAi, 200,
         R"({"choices":[{"message":{"content":"Hi"},"finish_reason":"stop"},{"message":{"content":"no"}}]})",
         AiAnswer::text("Hi")},
        {"openai cut off", AiProtocol::openAi, 200,
         R"({"choices":[{"message":{"content":"Partial"},"finish_reason":"length"}]})", AiAnswer::truncated()},
        {"openai thinking removed, rest untrimmed", AiProtocol::openAi, 200,
         R"({"choices":[{"message":{"content":"<think>x</think>\n\nHello "}}]})", AiAnswer::text("Hello ")},
        {"openai only white space", AiProtocol::openAi, 200, R"({"choices":[{"message":{"content":" \n"}}]})", empty},
        {"openai only thinking", AiProtocol::openAi, 200, R"({"choices":[{"message":{"content":"<think>"}}]})", empty},
        {"openai null content", AiProtocol::openAi, 200, R"({"choices":[{"message":{"content":null}}]})", empty},
        {"openai empty choices", AiProtocol::openAi, 200, R"({"choices":[]})", empty},
        {"error inside success", AiProtocol::openAi, 200, R"({"error":{"message":"bad"}})",
         AiAnswer::failed(AiErrorKind::other, "bad")},
        {"anthropic blocks", AiProtocol::anthropic, 200,
         R"({"content":[{"type":"text","text":"A"},{"type":"thinking","thinking":"z"},"str",)"
         R"({"type":"text","text":1},{"type":"Text","text":"no"},{"type":"text","text":"B"}],"stop_reason":"end_turn"})",
         AiAnswer::text("AB")},
        {"anthropic cut off", AiProtocol::anthropic, 200,
         R"({"content":[{"type":"text","text":"A"}],"stop_reason":"max_tokens"})", AiAnswer::truncated()},
        {"anthropic overloaded", AiProtocol::anthropic, 529,
         R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
         AiAnswer::failed(AiErrorKind::busy, "Overloaded")},
        {"protocol decides the reader", AiProtocol::anthropic, 200,
         R"({"choices":[{"message":{"content":"Hi"}}]})", empty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ai_answer(c.protocol, c.status, c.body), c.want);
    }
}

TEST(AiAnswer, ModelLists) {
    struct Case {
        const char* name;
        std::uint16_t status;
        std::string body;
        AiModels want;
    };
    const Case cases[] = {
        {"sorted by bytes, embeddings and odd entries left out, duplicates kept", 200,
         R"({"data":[{"id":"gpt-4o"},{"id":"text-embedding-3-small"},{"id":"Zed"},{"id":"EMBED-en"},)"
         R"({"id":"\u00e9t\u00e9"},"str",{"id":5},{"name":"x"},{"id":"alpha"},{"id":"gpt-4o"}]})",
         AiModels::listed({"Zed", "alpha", "gpt-4o", "gpt-4o", "\xC3\xA9t\xC3\xA9"})},
        {"empty list", 200, R"({"data":[]})", AiModels::listed({})},
        {"no data array", 200, R"({"object":"list","data":{}})",
         AiModels::failed(AiErrorKind::other, R"({"object":"list","data":{}})")},
        {"not json, masked", 200, "oops sk-secret", AiModels::failed(AiErrorKind::other, "oops sk-\xE2\x80\xA6")},
        {"refused key", 401, R"({"error":{"message":"Invalid key"}})", AiModels::failed(AiErrorKind::key, "Invalid key")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ai_models(c.status, c.body), c.want);
    }
}
