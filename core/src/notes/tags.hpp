// tags.hpp - the tags of one note: front-matter tags, then hash-mark tags of the body.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovra::core {

/// Returns the note's tags without their "#": those under the front-matter keys "tags" and "tag",
/// then the body's hash-mark tags, each once (compared after Unicode lower-casing; the first
/// form is kept).
std::vector<std::string> note_tags(std::string_view text);

/// Returns the hash-mark tags of a note body in order, each once. Tags in code, math, comments,
/// link destinations and wiki links, escaped hashes and colour codes are not tags.
std::vector<std::string> body_tags(std::string_view body);

/// Returns `text` with its "$$" math blocks and "%%" comment blocks blanked to spaces (line feeds
/// and byte offsets kept).
std::string without_blocks(std::string_view text);

}  // namespace tovra::core
