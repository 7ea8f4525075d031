// list_files.hpp - the note files of a folder tree.
#pragma once

#include <string>
#include <vector>

#include "search/cancel_token.hpp"

namespace tovra::core {

/// Returns the paths below `root` of every note file the walk finds (hidden entries only when
/// `hidden`), "/"-joined, invalid UTF-8 repaired to U+FFFD, sorted byte-wise, no duplicates.
/// A missing or unreadable root gives an empty list. Throws CoreError Cancelled when `token`
/// is set before the walk ends, never a partial list.
std::vector<std::string> list_files(const std::string& root, bool hidden, const CancelToken& token);

}  // namespace tovra::core
