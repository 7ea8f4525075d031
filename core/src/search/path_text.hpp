// path_text.hpp - file-system bytes as text, and the quick byte survey of a file's contents.
#pragma once

#include <string>
#include <string_view>

namespace tovra::core {

/// Returns `bytes` as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD.
std::string path_text(std::string_view bytes);

/// Appends the repaired form of `bytes` to `out` (see path_text).
void append_path_text(std::string& out, std::string_view bytes);

/// What a file's bytes hold, found in one pass.
struct ByteSurvey {
    bool utf8 = true;    // the bytes are valid UTF-8
    bool cr = false;     // some byte is CR
    bool high = false;   // some byte is 0x80 or above
    bool esc = false;    // some byte is ESC
};

/// Surveys `bytes` many at a time; stops early once a CR or invalid UTF-8 is seen, since
/// either already decides that the bytes need decoding.
ByteSurvey survey_bytes(std::string_view bytes) noexcept;

}  // namespace tovra::core
