// ai_limits.hpp - the size caps of the AI module.
#pragma once

#include <cstddef>

namespace tovra::core {

/// Failure messages shown to the user are cut to this many characters.
inline constexpr std::size_t kAiMessageChars = 300;

/// A writing-style file adds at most this many characters to the system message.
inline constexpr std::size_t kAiStyleChars = 8000;

}  // namespace tovra::core
