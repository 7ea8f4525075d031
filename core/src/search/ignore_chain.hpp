// ignore_chain.hpp - the ignore files that apply to a folder, from the folder up to "/".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "search/gitignore.hpp"

namespace tovra::core {

class FileStamps;

/// The ignore files of one folder, linked to those of the folders above it. Folders without
/// ignore files or a ".git" share their parent's node. Immutable once made, so walk threads
/// share nodes freely.
class IgnoreDir {
public:
    /// The chain of the folders above `root` (canonicalised), or nothing when `root` cannot
    /// be resolved or no folder above it holds an ignore file or a ".git". Every file it reads
    /// or looks for is noted in `inputs` when given.
    static std::shared_ptr<const IgnoreDir> above(const std::string& root, FileStamps* inputs = nullptr);

    /// The node of a folder inside the walk: `path` is the folder as walked, `rel_len` the
    /// length of its path below the root, `dir_fd` its open descriptor. The three flags tell
    /// what the folder's listing holds. Returns `parent` itself when nothing applies here. The
    /// Git files it reads outside the folder itself are noted in `inputs` when given.
    static std::shared_ptr<const IgnoreDir> inside(std::shared_ptr<const IgnoreDir> parent,
                                                   const std::string& path, std::size_t rel_len,
                                                   int dir_fd, bool has_dot_ignore,
                                                   bool has_gitignore, bool has_git,
                                                   FileStamps* inputs = nullptr);

    /// Decides `rel` (the entry's path below the root): the closest ".ignore" match wins over
    /// every Git source; then the closest ".gitignore" inside the same work tree, the
    /// repository's exclude file and `global`, each only inside a Git work tree.
    IgnoreMatch decide(std::string_view rel, bool is_dir, const IgnoreFile& global) const;

    bool any_git() const noexcept { return any_git_; }

private:
    std::string_view sub_path(std::string_view rel, std::string& scratch) const;

    std::shared_ptr<const IgnoreDir> parent_;
    std::string prefix_;       // above the root: the root's path below this folder, plus "/"
    std::size_t rel_len_ = 0;  // inside the walk: this folder's path length below the root
    bool above_ = false;
    bool has_git_ = false;
    bool any_git_ = false;     // this folder or one above it has a ".git"
    IgnoreFile dot_ignore_;
    IgnoreFile git_ignore_;
    IgnoreFile git_exclude_;
};

/// Reads a whole small file relative to `dir_fd` (AT_FDCWD for a plain path); false on failure.
bool read_whole_file(int dir_fd, const char* name, std::string& out);

}  // namespace tovra::core
