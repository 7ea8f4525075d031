// PathNames.hpp - file-system paths as text for people and for formats that must be UTF-8.
// Linux file names are bytes; only UTF-8 may reach a label, a GVariant, D-Bus or JSON.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tovra {

/// The last component of `path` as the user reads it: valid UTF-8, with bytes the file-name
/// encoding cannot show replaced by U+FFFD.
std::string displayBaseName(const std::filesystem::path& path);
/// The whole path as the user reads it, the same way.
std::string displayPath(const std::filesystem::path& path);
/// `path` as the user reads it, with a path inside the folder `home` written "~/…" and `home`
/// itself "~". Whole parts are compared ("/home/annex" is not inside "/home/ann"); an empty
/// `home`, or the root as `home`, abbreviates nothing.
std::string homeAbbreviated(const std::filesystem::path& path, const std::filesystem::path& home);
/// The same with the user's home folder.
std::string homeAbbreviated(const std::filesystem::path& path);

bool isValidUtf8(std::string_view text);
/// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view text);

/// The "file://" address of the absolute path `file`; empty for a relative path.
std::string fileUri(const std::filesystem::path& file);

}  // namespace tovra
