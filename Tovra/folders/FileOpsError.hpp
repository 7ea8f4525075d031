// FileOpsError.hpp - why a file operation changed nothing, with the message the user sees.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovra {

class FileOpsError : public std::exception {
public:
    enum class Case { linksBusy, exists, noTrash, failed };

    /// Links of earlier moves are still being rewritten.
    static FileOpsError linksBusy();
    /// Something already stands at `destination`.
    static FileOpsError exists(const std::filesystem::path& destination);
    /// No Trash can take `item`: it could only be deleted for good.
    static FileOpsError noTrash(const std::filesystem::path& item);
    /// The file system refused: `sentence` says what failed, `reason` why.
    static FileOpsError failed(std::string sentence, const std::filesystem::path& path, std::string_view reason);

    Case kind() const noexcept { return kind_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    /// The message shown to the user; also what() returns.
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    FileOpsError(Case kind, std::filesystem::path path, std::string message);

    Case kind_;
    std::filesystem::path path_;
    std::string message_;
};

}  // namespace tovra
