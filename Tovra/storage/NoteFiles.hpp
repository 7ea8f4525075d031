// NoteFiles.hpp - which files are notes: the one extension set and the one test of a name.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tovra {

/// The note file extensions, lower case and without the dot; built once from the core.
const std::set<std::string>& noteExtensions();

/// Whether a file of this name is a note: its extension (after the last ".", ASCII case
/// ignored) is a note extension. A name that is only "." and an extension, or ends in ".", has
/// none.
bool isNoteName(std::string_view name);

}  // namespace tovra
