// front_matter.hpp - front matter, titles, snippets and plain-text lines of a note.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::core {

/// Returns the flat key: value pairs of the note's front matter; empty when the text (within its
/// first 65,536 characters) has no complete block. A later duplicate key wins.
std::map<std::string, std::string> values(std::string_view text);

/// Returns the text after the front-matter block, or the whole text when there is no complete
/// block. The result is a view into `text`.
std::string_view body(std::string_view text);

/// Returns the front-matter title, else the first level-1 heading within the body's first 400
/// lines, as plain text.
std::optional<std::string> note_title(std::string_view text);

/// Returns up to 200 characters of plain text from the first six non-empty body lines.
std::string note_snippet(std::string_view text);

/// Returns one line as plain text of at most 300 visible characters plus an ellipsis. The
/// highlight markers U+E000 and U+E001 are kept, are not counted, and an open highlight is
/// closed before the ellipsis.
std::string backlink_line(std::string_view line);

/// Returns `text` without its inline marks, white space collapsed and trimmed.
std::string plain(std::string_view text);

/// Returns one line without its block prefixes (quotes, headings, list and task markers, table
/// pipes) and inline marks.
std::string plain_line(std::string_view line);

/// Whether the line is a thematic break of dashes, a setext underline or a table delimiter row.
bool is_rule(std::string_view line);

/// Returns `text` with every span from `open` to the next `close` replaced by one line feed; an
/// unmatched opener and what follows it stay.
std::string without(std::string_view text, std::string_view open, std::string_view close);

}  // namespace tovra::core

namespace tovra::core::notes_detail {

/// The note text with leading U+FEFF characters dropped and CR LF turned into LF.
std::string normalised_note(std::string_view text);

}  // namespace tovra::core::notes_detail
