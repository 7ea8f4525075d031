// NoteFiles.hpp - the file operations a window asks of the application: moves that keep links
// and open documents right, and new files that never replace one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovra {

/// Main thread only; offered to the windows by the application.
class NoteFiles {
public:
    /// Moves or renames (`actionName` "Move" or "Rename") a document's file, never over another
    /// file, so that open documents follow and links below `root` (none: the file's folder)
    /// are rewritten; the message of a failure.
    virtual std::optional<std::string> moveFile(const std::filesystem::path& from, const std::filesystem::path& to,
                                                const std::optional<std::filesystem::path>& root,
                                                const std::string& actionName) = 0;
    /// Writes `text` to a new file `name` in `folder`, or to the first free name after it
    /// ("base 2.ext", …), never over anything there and not while link work is pending; the
    /// file made. Throws the refusal or the file system's error.
    virtual std::filesystem::path createFile(const std::filesystem::path& folder, const std::string& name,
                                             const std::string& text) = 0;

protected:
    ~NoteFiles() = default;
};

}  // namespace tovra
