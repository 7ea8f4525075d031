// LinkError.hpp - why a rewrite of links, or the replay of one, left a file alone.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

class LinkError : public std::exception {
public:
    enum class Case { noPermission, changedSinceRewrite, failed, unreadable, unknownEncoding, incomplete, leftOut };

    /// The file is read-only, immutable or a symbolic link: nothing was written.
    static LinkError noPermission(const std::filesystem::path& file);
    /// A journalled file changed after its links were updated and may not be rewritten afresh.
    static LinkError changedSinceRewrite(const std::filesystem::path& file);
    /// The file system refused: `reason` says why.
    static LinkError failed(const std::filesystem::path& file, std::string_view reason);
    /// The file could not be read: `reason` says why.
    static LinkError unreadable(const std::filesystem::path& file, std::string_view reason);
    /// The file's bytes do not come back from its decoded text (mixed line endings, bytes its
    /// encoding cannot hold): it is never rewritten.
    static LinkError unknownEncoding(const std::filesystem::path& file);
    /// A batch, or the undo of one that had failed, left some links as they were.
    static LinkError incomplete();
    /// A batch did not read `files`: they were larger, or came after more, than it reads.
    static LinkError leftOut(const std::vector<std::string>& files);

    Case kind() const noexcept { return kind_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    /// The message shown to the user; also what() returns.
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    LinkError(Case kind, std::filesystem::path path, std::string message);

    Case kind_;
    std::filesystem::path path_;
    std::string message_;
};

}  // namespace tovra
