// ai_request.hpp - the HTTP requests sent to AI services: a chat request and a model list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/ai_header.hpp"
#include "ai/ai_image.hpp"
#include "ai/ai_message.hpp"
#include "ai/ai_protocol.hpp"

namespace tovra::core {

/// A request ready to send: the application performs it with these values unchanged.
struct AiRequest {
    std::string url;
    std::vector<AiHeader> headers;  // in sending order
    std::string body;               // compact JSON; empty for a model list

    bool operator==(const AiRequest&) const = default;
};

/// Builds a streamed chat request. Trailing slashes leave the base, a blank key counts as no
/// key, an empty effort as none; the image goes with the last "user" message, if any.
AiRequest ai_request(AiProtocol protocol, std::string_view base, std::string_view model,
                     std::string_view key, const std::vector<AiMessage>& messages,
                     std::uint32_t max_tokens, const std::optional<std::string>& effort,
                     const std::optional<AiImage>& image);

/// Builds the request that lists a service's models; its body is empty.
AiRequest ai_models_request(AiProtocol protocol, std::string_view base, std::string_view key);

/// The authentication headers for `key` (already trimmed; empty means none).
std::vector<AiHeader> auth(AiProtocol protocol, std::string_view key);

}  // namespace tovra::core
