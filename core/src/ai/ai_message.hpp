// ai_message.hpp - one message of a conversation with an AI service.
#pragma once

#include <string>

namespace tovra::core {

/// One message of a conversation. The role goes to the service unchanged; "system" and "user"
/// have a meaning of their own when requests are built.
struct AiMessage {
    std::string role;
    std::string content;

    bool operator==(const AiMessage&) const = default;
};

}  // namespace tovra::core
