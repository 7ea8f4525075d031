// ai_request.cpp - chat and model-list requests for OpenAI-compatible and Anthropic services.
#include "ai/ai_request.hpp"

#include "ai/ai_json.hpp"
#include "ai/ai_text.hpp"

namespace tovra::core {

using ai_util::Json;

namespace {

// Mistral's endpoint refuses "stream_options", so requests to it leave the member out.
constexpr std::string_view kMistralHost = "api.mistral.ai";
// Goes out as a header with both chat and model-list requests to Anthropic.
constexpr std::string_view kAnthropicVersion = "2023-06-01";

// Strips every trailing slash, so "host/v1//" becomes "host/v1" and the path appended later adds
// exactly one. The result is a view into the caller's text.
std::string_view prepared_base(std::string_view base) {
    while (base.ends_with('/')) base.remove_suffix(1);
    return base;
}

// The OpenAI form packs type and bytes into one data URL; the Anthropic form keeps them in
// separate fields. The Base64 text is inserted as it is in both.
Json image_part(AiProtocol protocol, const AiImage& image) {
    if (protocol == AiProtocol::openAi) {
        return {{"type", "image_url"},
                {"image_url", {{"url", "data:" + image.mediaType + ";base64," + image.data}}}};
    }
    return {{"type", "image"},
            {"source", {{"type", "base64"}, {"media_type", image.mediaType}, {"data", image.data}}}};
}

// The last message whose role is exactly "user", counted over the whole list.
std::optional<std::size_t> image_target(const std::vector<AiMessage>& messages) {
    // The test runs before the decrement, so the body sees size - 1 down to 0, and an empty list
    // ends at once without wrapping.
    for (std::size_t i = messages.size(); i-- > 0;)
        if (messages[i].role == "user") return i;
    return std::nullopt;
}

}  // namespace

std::vector<AiHeader> auth(AiProtocol protocol, std::string_view key) {
    std::vector<AiHeader> headers;
    if (protocol == AiProtocol::openAi) {
        // Without a key the header is left out rather than sent as a bare "Bearer ".
        if (!key.empty()) headers.push_back({"Authorization", "Bearer " + std::string(key)});
    } else {
        // The version goes out even when there is no key.
        headers.push_back({"anthropic-version", std::string(kAnthropicVersion)});
        if (!key.empty()) headers.push_back({"x-api-key", std::string(key)});
    }
    return headers;
}

AiRequest ai_request(AiProtocol protocol, std::string_view base, std::string_view model,
                     std::string_view key, const std::vector<AiMessage>& messages,
                     std::uint32_t max_tokens, const std::optional<std::string>& effort,
                     const std::optional<AiImage>& image) {
    base = prepared_base(base);
    key = ai_util::trim(key);
    const bool has_effort = effort && !effort->empty();
    const bool openai = protocol == AiProtocol::openAi;

    AiRequest request;
    request.url = std::string(base) + (openai ? "/chat/completions" : "/messages");
    request.headers.push_back({"Content-Type", "application/json"});
    for (auto& h : auth(protocol, key)) request.headers.push_back(std::move(h));

    // Stays empty without an image or a "user" message. An empty optional equals no index, so the
    // loop dereferences the image only when there is one.
    const std::optional<std::size_t> target = image ? image_target(messages) : std::nullopt;
    Json list = Json::array();
    std::vector<std::string> system;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const AiMessage& m = messages[i];
        // Anthropic takes system text outside the message list. The index still counts skipped
        // messages, matching image_target: for system, user the target is 1, though that message
        // lands at position 0 of the list.
        if (!openai && m.role == "system") {
            system.push_back(m.content);
            continue;
        }
        Json element = {{"role", m.role}};
        if (target == i)
            element["content"] =
                Json::array({image_part(protocol, *image), {{"type", "text"}, {"text", m.content}}});
        else
            element["content"] = m.content;
        list.push_back(std::move(element));
    }

    Json body = {{"model", std::string(model)}, {"messages", std::move(list)}, {"stream", true}};
    if (openai) {
        body["max_completion_tokens"] = max_tokens;
        if (has_effort) body["reasoning_effort"] = *effort;
        if (!ai_util::contains(base, kMistralHost)) body["stream_options"] = {{"include_usage", true}};
    } else {
        body["max_tokens"] = max_tokens;
        if (has_effort) body["thinking"] = {{"type", *effort}};
        // Several system messages become one block separated by blank lines: "A" and "B" give "A",
        // an empty line, "B".
        const std::string text = ai_util::join(system, "\n\n");
        if (!text.empty()) {
            body["system"] = Json::array(
                {{{"type", "text"}, {"text", text}, {"cache_control", {{"type", "ephemeral"}}}}});
        }
    }
    // Keys are written sorted, so the order in which members were set above does not affect the
    // body.
    request.body = ai_util::dump_compact(body);
    return request;
}

AiRequest ai_models_request(AiProtocol protocol, std::string_view base, std::string_view key) {
    base = prepared_base(base);
    key = ai_util::trim(key);
    AiRequest request;
    request.url = std::string(base) + "/models";
    // Asks for up to 1000 models in one answer, since no later page is requested here.
    if (protocol == AiProtocol::anthropic) request.url += "?limit=1000";
    request.headers = auth(protocol, key);
    return request;
}

}  // namespace tovra::core
