// backlink_pattern.hpp - the expression that finds links to a note.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovra::core {

/// The expression piece for one character of a note name: letters and digits as they are;
/// anything else also in its percent-encoded UTF-8 form, ASCII punctuation also after a
/// Markdown backslash, and "&" also as "&amp;".
std::string backlink_char(char32_t c);

/// The regular expression (for the folder search, run without regard to case) that finds wiki
/// links, Markdown and HTML destinations, and lone destination lines naming any of `names`
/// (file names without extension). Every list, empty ones included, gives a pattern.
std::string backlink_pattern(const std::vector<std::string>& names);

}  // namespace tovra::core
