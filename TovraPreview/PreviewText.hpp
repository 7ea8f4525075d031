// PreviewText.hpp - the small text edits the previewer makes to the pages it builds.
#pragma once

#include <string>
#include <string_view>

namespace tovra::preview {

/// Replaces every `from` in `text` with `to`, left to right; a replacement is never searched again.
inline void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

/// `text` without the characters of `blanks` at either end.
inline std::string_view trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace tovra::preview
