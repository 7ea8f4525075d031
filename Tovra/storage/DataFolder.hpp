// DataFolder.hpp - the folder where the application keeps its own data files.
#pragma once

#include <filesystem>

namespace tovra {

/// The folder the XDG base-directory `variable` names when it holds an absolute path, else
/// `underHome` in the home folder ($HOME, else the user's entry in the password database).
std::filesystem::path xdgFolder(const char* variable, const std::filesystem::path& underHome);

/// "$XDG_DATA_HOME/tovra", or "~/.local/share/tovra" when the variable is unset or relative.
/// Read afresh on every call.
std::filesystem::path appDataDir();

/// Makes `dir` and its missing parents; the last folder gets mode 0700 when it is made here.
/// True when `dir` then is a folder owned by this user that no one else can write.
bool makePrivateDir(const std::filesystem::path& dir);

/// True for a folder or file owned by this user that no one else can write.
bool ownedAndPrivate(const std::filesystem::path& item);

}  // namespace tovra
