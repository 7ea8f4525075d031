// ai_text_tail.hpp - what changed in a streamed answer's visible text since its reader last
// looked.
#pragma once

#include <cstdint>
#include <string>

namespace tovra::core {

/// The reader keeps the first `kept` bytes of the text it has and appends `added`.
struct AiTextTail {
    std::uint64_t kept = 0;
    std::string added;

    bool operator==(const AiTextTail&) const = default;
};

}  // namespace tovra::core
