// Requests to AI services: byte-exact bodies, header order and URLs.
#include <gtest/gtest.h>

#include "ai/ai_request.hpp"

using namespace tovra::core;

namespace {

using Messages = std::vector<AiMessage>;
using Headers = std::vector<AiHeader>;

// Compares complete requests, as built by ai_request and ai_models_request, with literal URLs,
// header lists and bodies. The comparison is exact, so a changed header order or JSON member order
// fails even if a service would accept it; the expected bodies list their members alphabetically.
// Each table row carries the inputs next to the full expected result, and the loop after the table
// makes the call and checks the three parts.
const Headers kJsonOnly = {{"Content-Type", "application/json"}};

// Puts Content-Type first and keeps the given order after it. The model list cases do not use
// this, because those requests carry no body and expect no Content-Type.
Headers with_json(Headers auth_headers) {
    Headers all = kJsonOnly;
    all.insert(all.end(), auth_headers.begin(), auth_headers.end());
    return all;
}

}  // namespace

TEST(AiRequest, GoldenBodies) {
    struct Case {
        const char* name;
        AiProtocol protocol;
        // Trailing slashes are dropped before the path is added, so "v1///" still gives
        // "v1/messages". An empty base leaves just the path.
        const char* base;
        // Spaces and tabs around the key are trimmed. A key that is blank after that produces no
        // key header at all, while anthropic-version is still sent.
        const char* key;
        Messages messages;
        // Written as given, even when 0. The member is max_completion_tokens for openAi and
        // max_tokens for anthropic.
        std::uint32_t max_tokens;
        // Absent and empty both leave the member out. Otherwise openAi gets it as
        // reasoning_effort, and anthropic as the type inside thinking.
        std::optional<std::string> effort;
        // Goes into the last message whose role is exactly "user", even when other roles follow.
        // The content of that message turns from a string into a list with the image before the
        // text. With no such message the image is dropped, as in the row whose role is "User".
        std::optional<AiImage> image;
        std::string url;
        Headers headers;
        std::string body;
    };
    const Case cases[] = {
        {"openai with system text, key trimmed, trailing slash",
         AiProtocol::openAi, "https://api.openai.com/v1/", "  sk-abc \t",
         {{"system", "Be brief."}, {"user", "Hi"}}, 256, std::nullopt, std::nullopt,
         "https://api.openai.com/v1/chat/completions",
         with_json({{"Authorization", "Bearer sk-abc"}}),
         R"({"max_completion_tokens":256,"messages":[{"content":"Be brief.","role":"system"},{"content":"Hi","role":"user"}],"model":"m","stream":true,"stream_options":{"include_usage":true}})"},
        {"openai with image on the last user message and effort; escapes and UTF-8",
         AiProtocol::openAi, "http://localhost:1234/v1", "k",
         {{"user", "A"}, {"assistant", "B"}, {"user", "Describe \xC3\xA9\"\\\n\x01"}, {"tool", "T"}}, 100,
         "low", AiImage{"image/png", "iVBORw=="},
         "http://localhost:1234/v1/chat/completions",
         with_json({{"Authorization", "Bearer k"}}),
         R"({"max_completion_tokens":100,"messages":[{"content":"A","role":"user"},{"content":"B","role":"assistant"},)"
         R"({"content":[{"image_url":{"url":"data:image/png;base64,iVBORw=="},"type":"image_url"},{"text":"Describe )"
         "\xC3\xA9"
         R"(\"\\\n\u0001","type":"text"}],"role":"user"},{"content":"T","role":"tool"}],"model":"m","reasoning_effort":"low","stream":true,"stream_options":{"include_usage":true}})"},
        {"mistral base: no stream options; empty key: no authorization",
         AiProtocol::openAi, "https://api.mistral.ai/v1", "",
         {{"user", "Hi"}}, 0, "", std::nullopt,
         "https://api.mistral.ai/v1/chat/completions", kJsonOnly,
         R"({"max_completion_tokens":0,"messages":[{"content":"Hi","role":"user"}],"model":"m","stream":true})"},
        {"openai image without a user message is dropped; empty conversation",
         AiProtocol::openAi, "", "   ", {}, 1, std::nullopt, AiImage{"image/png", "AA=="},
         "/chat/completions", kJsonOnly,
         R"({"max_completion_tokens":1,"messages":[],"model":"m","stream":true,"stream_options":{"include_usage":true}})"},
        {"anthropic without system text or effort",
         AiProtocol::anthropic, "https://api.anthropic.com/v1", "key-1",
         {{"user", "Hi"}}, 1024, std::nullopt, std::nullopt,
         "https://api.anthropic.com/v1/messages",
         with_json({{"anthropic-version", "2023-06-01"}, {"x-api-key", "key-1"}}),
         R"({"max_tokens":1024,"messages":[{"content":"Hi","role":"user"}],"model":"m","stream":true})"},
        {"anthropic: system messages joined and taken out, image on the later user message, effort as thinking",
         AiProtocol::anthropic, "https://api.anthropic.com/v1///", "k",
         {{"system", "S1"}, {"user", "U1"}, {"system", "S2"}, {"user", "U2"}, {"assistant", "A"}}, 64,
         "enabled", AiImage{"image/jpeg", "/9j/"},
         "https://api.anthropic.com/v1/messages",
         with_json({{"anthropic-version", "2023-06-01"}, {"x-api-key", "k"}}),
         R"({"max_tokens":64,"messages":[{"content":"U1","role":"user"},{"content":[{"source":{"data":"/9j/","media_type":"image/jpeg","type":"base64"},"type":"image"},{"text":"U2","type":"text"}],"role":"user"},)"
         R"({"content":"A","role":"assistant"}],"model":"m","stream":true,"system":[{"cache_control":{"type":"ephemeral"},"text":"S1\n\nS2","type":"text"}],"thinking":{"type":"enabled"}})"},
        {"anthropic: blank key, empty system content, empty effort",
         AiProtocol::anthropic, "b", " ", {{"system", ""}, {"User", "x"}}, 0, "", AiImage{"image/png", "AA=="},
         "b/messages", with_json({{"anthropic-version", "2023-06-01"}}),
         R"({"max_tokens":0,"messages":[{"content":"x","role":"User"}],"model":"m","stream":true})"},
    };
    // The model is "m" in each row, so the name in the expected bodies comes from this call and
    // not from the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AiRequest r =
            ai_request(c.protocol, c.base, "m", c.key, c.messages, c.max_tokens, c.effort, c.image);
        EXPECT_EQ(r.url, c.url);
        EXPECT_EQ(r.headers, c.headers);
        EXPECT_EQ(r.body, c.body);
    }
}

TEST(AiRequest, ModelListRequests) {
    struct Case {
        AiProtocol protocol;
        const char* base;
        const char* key;
        std::string url;
        Headers headers;
    };
    // Key trimming and slash handling match the chat requests. The anthropic URL carries a limit
    // in its query, the openAi URL has no query, and an empty openAi key leaves the header list
    // empty.
    const Case cases[] = {
        {AiProtocol::openAi, "https://api.openai.com/v1///", " sk-x ", "https://api.openai.com/v1/models",
         {{"Authorization", "Bearer sk-x"}}},
        {AiProtocol::openAi, "http://localhost:11434/v1", "", "http://localhost:11434/v1/models", {}},
        {AiProtocol::anthropic, "", "\t", "/models?limit=1000", {{"anthropic-version", "2023-06-01"}}},
        {AiProtocol::anthropic, "https://api.anthropic.com/v1/", "k", "https://api.anthropic.com/v1/models?limit=1000",
         {{"anthropic-version", "2023-06-01"}, {"x-api-key", "k"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const AiRequest r = ai_models_request(c.protocol, c.base, c.key);
        EXPECT_EQ(r.url, c.url);
        EXPECT_EQ(r.headers, c.headers);
        // A list request sends no payload, so the body must be empty and not an empty JSON object.
        EXPECT_EQ(r.body, "");
    }
}
