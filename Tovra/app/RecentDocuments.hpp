// RecentDocuments.hpp - the Open Recent list: files and folders the user opened, newest first,
// kept in a file of our own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace tovra {

/// How many entries Open Recent keeps.
inline constexpr std::size_t kRecentDocumentsLimit = 10;

/// The recently opened files and folders, newest first, no entry twice. Main thread only.
/// Every change rewrites the list file at once (atomically, mode 0600), so a crash loses
/// nothing; a missing or unreadable file is an empty list.
class RecentDocuments {
public:
    explicit RecentDocuments(std::filesystem::path file, std::size_t limit = kRecentDocumentsLimit);

    /// $XDG_DATA_HOME/tovra/recent-documents.json ($HOME/.local/share when the variable is unset
    /// or relative).
    static std::filesystem::path standardPath();

    /// Puts `path` first (made absolute and normalised), dropping an earlier entry for it and the
    /// oldest entries beyond the limit. Paths that are not valid UTF-8 are not kept: the list
    /// file is JSON, and a repaired name would point at another file.
    void note(const std::filesystem::path& path);
    /// The entries, newest first; they may name files that are gone by now.
    const std::vector<std::filesystem::path>& paths() const noexcept { return paths_; }
    void clear();

private:
    void save() const;

    std::filesystem::path file_;
    std::size_t limit_;
    std::vector<std::filesystem::path> paths_;
};

}  // namespace tovra
