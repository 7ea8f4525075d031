// files.hpp - which files are notes, what the folder tree shows, and how wiki names become paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::core {

/// Whether the last component of `name` (a file name or a "/" path) has a note extension,
/// compared without regard to ASCII case.
bool supported(std::string_view name);

/// The 16 note extensions, lower case and without the dot, "md" first.
std::vector<std::string> supported_extensions();

/// Whether the folder tree shows the file `name` under the tree filter `filter` ("all",
/// "custom" with the comma-separated globs `patterns`, anything else: notes only). The last
/// compiled pattern text is cached for the whole process.
bool tree_shows(std::string_view name, std::string_view filter, std::string_view patterns);

/// The index in `files` of the note a wiki link names: by exact path for a relative name
/// ("./", "../"), else by "/name" suffix, trying ".md" appended only when nothing matched.
std::optional<std::uint32_t> wiki_file_index(std::string_view name, std::string_view document,
                                             const std::vector<std::string>& files);

/// The absolute path a relative wiki name ("./x", "../x") names from `document`; nothing for any
/// other name. ".." stops at the top, so the result can lie outside the notes folder: callers
/// that create files must confine them themselves.
std::optional<std::string> wiki_relative_path(std::string_view name, std::string_view document);

/// The file name of a new quick note, "YYYY-MM-DD HH.MM.md", each number zero-padded.
std::string quick_note_name(std::uint32_t year, std::uint32_t month, std::uint32_t day,
                            std::uint32_t hour, std::uint32_t minute);

namespace notes_detail {
/// How many times the custom tree filter has been compiled in this process (for tests).
std::uint64_t tree_filter_compilations();
}  // namespace notes_detail

}  // namespace tovra::core
