// ai_protocol.hpp - the wire protocol of an AI service.
#pragma once

#include <cstdint>

namespace tovra::core {

/// The wire protocol an AI service speaks. Cases in wire order.
enum class AiProtocol : std::int32_t {
    openAi = 1,     // OpenAI-compatible chat completions (also Mistral, LM Studio, Ollama)
    anthropic = 2,  // Anthropic messages API
};

}  // namespace tovra::core
