// ai_flat.hpp - a conversation flattened for an assistant that takes one prompt.
#pragma once

#include <string>

namespace tovra::core {

struct AiFlat {
    std::string system;  // the system messages joined
    std::string prompt;  // the rest of the conversation as one text

    bool operator==(const AiFlat&) const = default;
};

}  // namespace tovra::core
