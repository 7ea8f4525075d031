// ai_usage.hpp - token usage of one AI answer.
#pragma once

#include <cstdint>
#include <optional>

namespace tovra::core {

struct AiUsage {
    std::uint64_t input = 0;    // tokens read, cached ones included
    std::uint64_t output = 0;   // tokens written
    std::optional<double> cost; // the charge as the service reported it

    bool operator==(const AiUsage&) const = default;
};

}  // namespace tovra::core
