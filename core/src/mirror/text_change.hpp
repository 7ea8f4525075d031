// text_change.hpp - one change of a delta that the editor sends to the mirror.
#pragma once

#include <cstdint>
#include <string>

namespace tovra::core {

/// Replaces the UTF-16 range [from, to) of the delta's base text with `insert`.
struct TextChange {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::string insert;

    bool operator==(const TextChange&) const = default;
};

}  // namespace tovra::core
