// line_endings.hpp - line-end statistics and normalisation of decoded text.
#pragma once

#include <string>

namespace tovra::core {

struct LineEndings {
    bool crlf = false;   // CR LF pairs are at least as many as bare LFs (and there is one)
    bool mixed = false;  // lone CRs, or CR LF pairs beside bare LFs
};

/// Counts the line ends of `text`, then turns every CR LF pair and every lone CR into LF in place.
LineEndings normalize_line_endings(std::string& text);

/// Returns `text` with every LF written as CR LF.
std::string with_crlf(std::string_view text);

}  // namespace tovra::core
