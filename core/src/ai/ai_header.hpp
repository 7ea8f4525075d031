// ai_header.hpp - one HTTP header of an AI request.
#pragma once

#include <string>

namespace tovra::core {

struct AiHeader {
    std::string name;
    std::string value;

    bool operator==(const AiHeader&) const = default;
};

}  // namespace tovra::core
