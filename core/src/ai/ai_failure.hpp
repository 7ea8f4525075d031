// ai_failure.hpp - the payload of a failed AI answer or model list.
#pragma once

#include <string>

#include "ai/ai_error_kind.hpp"

namespace tovra::core {

/// A failure with its kind and a message that is already masked and cut to 300 characters.
struct AiFailure {
    AiErrorKind kind = AiErrorKind::other;
    std::string message;

    bool operator==(const AiFailure&) const = default;
};

}  // namespace tovra::core
