// QuietFiles.hpp - the file operations a window's images use that make no undo step or link
// rewrite of their own, offered once per process by whoever holds the file operations.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovra {

class QuietFiles {
public:
    virtual ~QuietFiles() = default;
    /// Moves a file with no undo step and no link rewrite, never over another file and not
    /// while link work is pending; the message of a refusal or failure.
    virtual std::optional<std::string> moveQuietly(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    /// Moves a file to the Trash as one step of the file operations' undo named `actionName`;
    /// the message of a failure.
    virtual std::optional<std::string> trashFile(const std::filesystem::path& file, const std::string& actionName) = 0;
};

}  // namespace tovra
