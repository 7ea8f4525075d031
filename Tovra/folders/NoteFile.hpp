// NoteFile.hpp - a new note file that never replaces or truncates one already there.
#pragma once

#include <filesystem>
#include <string_view>

namespace tovra {

/// Mode of new daily and quick notes, less the process umask.
inline constexpr unsigned kNoteFileMode = 0644;

/// Creates `file` holding `bytes`. Nothing already at the path is opened, not even through a
/// symbolic link. Returns 0, or the errno value (EEXIST when something is there). A file this
/// call made but could not write whole is removed again.
int createNoteFile(const std::filesystem::path& file, std::string_view bytes);

/// Creates a file holding `bytes` at the first free path for `name` in `folder` (see
/// FileOps::freePath), trying the next free one when another took it first; the path made.
/// Throws std::filesystem::filesystem_error with the failed path.
std::filesystem::path createFreeNoteFile(const std::filesystem::path& folder, std::string_view name, std::string_view bytes);

}  // namespace tovra
