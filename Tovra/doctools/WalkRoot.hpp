// WalkRoot.hpp - the folder a document tool walks, checked and opened once.
#pragma once

#include <filesystem>
#include <string>

#include "platform/UniqueFd.hpp"

namespace tovra {

/// An open folder to walk below, with its path as the walk names it (normal form, no trailing
/// "/").
struct WalkRoot {
    UniqueFd fd;
    std::string path;

    /// Throws `std::system_error` when `root` cannot be looked at, and `CheckFailure` unreadable
    /// when it is no folder, cannot be read or its path is not UTF-8.
    static WalkRoot open(const std::filesystem::path& root);
};

}  // namespace tovra
