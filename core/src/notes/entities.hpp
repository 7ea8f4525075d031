// entities.hpp - the constant tables behind character reference decoding (internal).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tovra::core::notes_detail {

struct NamedReference {
    std::string_view name;  // without "&" and ";"
    std::string_view text;
};

struct NumericReplacement {
    std::uint32_t value;
    std::string_view text;
};

/// The named references whose names end in ";", sorted by name bytes. Constant data: needs no
/// initialisation and is safe to read from any thread.
std::span<const NamedReference> named_references() noexcept;

/// Replacements for the numeric references 0 and 0x80-0x9F, sorted by value.
std::span<const NumericReplacement> numeric_replacements() noexcept;

}  // namespace tovra::core::notes_detail
