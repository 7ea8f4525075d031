// ai_image.hpp - an image that goes with a conversation.
#pragma once

#include <string>

namespace tovra::core {

/// An image attached to the last "user" message of a conversation.
struct AiImage {
    std::string mediaType;  // the MIME type
    std::string data;       // the bytes in standard Base64

    bool operator==(const AiImage&) const = default;
};

}  // namespace tovra::core
