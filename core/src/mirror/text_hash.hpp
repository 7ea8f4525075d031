// text_hash.hpp - the text hash that the editor page and the mirror compute alike.
#pragma once

#include <cstdint>
#include <string_view>

namespace tovra::core {

class Rope;

/// The FNV-1a offset basis: the hash of the empty text.
inline constexpr std::uint32_t kTextHashBasis = 2166136261u;

/// Returns the 32-bit FNV-1a hash of the UTF-16 code units of UTF-8 `text`, each unit taken as one
/// 16-bit value (for ASCII text the same as FNV-1a over the bytes). Passing the hash of earlier
/// text as `hash` continues it, so a text hashed in pieces split between characters gives the same
/// value as hashed whole.
std::uint32_t hash_utf16(std::string_view text, std::uint32_t hash = kTextHashBasis) noexcept;

/// Returns `hash_utf16` of the rope's whole text, computed chunk by chunk.
std::uint32_t hash_rope(const Rope& rope) noexcept;

}  // namespace tovra::core
