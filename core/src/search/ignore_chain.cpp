/*
 * Builds a chain of ignore rules, with nodes just for folders that matter, and asks it about
 * paths. above() makes the nodes for the folders over the walk's root, from "/" downwards;
 * inside() adds one for a folder of the walk, or hands back the parent when the folder brings
 * nothing new. decide() climbs from the nearest node to the top, and sub_path() rewrites the path
 * for each so that its rules see it relative to their own folder. Nodes are filled in before they
 * are shared as const, so many folders can hang from the same ancestors.
 */
#include "search/ignore_chain.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "search/file_stamps.hpp"

namespace tovra::core {

// On false, `out` may hold part of the text. An empty file gives true, and a folder of that name
// gives false, because reading it fails.
bool read_whole_file(int dir_fd, const char* name, std::string& out) {
    out.clear();
    const int fd = openat(dir_fd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // The size is just a hint for the reservation; the loop reads to the end even if the file has
    // grown.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[16384];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            ok = false;
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return ok;
}

namespace {

// The files that name a Git folder usually end in a newline, which must not become part of the
// path.
std::string trimmed_line(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// An absolute `p` replaces the base, and a base of "/" gets no second slash.
std::string join(const std::string& base, const std::string& p) {
    if (!p.empty() && p.front() == '/') return p;
    if (base.empty() || base.back() == '/') return base + p;
    return base + "/" + p;
}

// The text of the repository's own exclude file for a folder holding ".git" (a folder, or a
// file naming the real Git folder as worktrees and submodules have). The files it reads below
// ".git" are noted in `inputs`; ".git" itself is the caller's to note.
IgnoreFile git_exclude(const std::string& folder, int dir_fd, FileStamps* inputs) {
    std::string text;
    struct stat st;
    if (fstatat(dir_fd, ".git", &st, 0) != 0) return {};
    std::string git_dir;
    if (S_ISDIR(st.st_mode)) {
        git_dir = join(folder, ".git");
    } else {
        std::string pointer;
        if (!read_whole_file(dir_fd, ".git", pointer) || pointer.rfind("gitdir:", 0) != 0) return {};
        std::string target = trimmed_line(pointer.substr(7));
        const auto first = target.find_first_not_of(' ');
        if (first == std::string::npos) return {};
        // A relative target starts at the folder holding ".git": "../.git/modules/x" in "/w/sub"
        // gives "/w/sub/../.git/modules/x".
        git_dir = join(folder, target.substr(first));
    }
    std::string common;
    if (inputs) inputs->note(git_dir + "/commondir");
    // A linked worktree's Git folder names the shared one here, often relative to itself, and the
    // exclude file is looked up there. Without this file git_dir stays as it is.
    if (read_whole_file(AT_FDCWD, (git_dir + "/commondir").c_str(), common))
        git_dir = join(git_dir, trimmed_line(common));
    if (inputs) inputs->note(git_dir + "/info/exclude");
    if (!read_whole_file(AT_FDCWD, (git_dir + "/info/exclude").c_str(), text)) return {};
    return IgnoreFile::parse(text);
}

}  // namespace

std::shared_ptr<const IgnoreDir> IgnoreDir::above(const std::string& root, FileStamps* inputs) {
    char resolved[PATH_MAX];
    // Links and ".." are resolved first, so that cutting the path at its slashes gives the real
    // parents.
    if (!realpath(root.c_str(), resolved)) return nullptr;
    const std::string canonical = resolved;
    if (canonical == "/") return nullptr;

    // Folders from "/" down to the root's parent.
    std::vector<std::size_t> ends{1};  // "/" itself
    // For "/a/b/c" the ends are 1, 2 and 4, which stand for "/", "/a" and "/a/b".
    for (std::size_t i = 1; i < canonical.size(); ++i)
        if (canonical[i] == '/') ends.push_back(i);

    std::shared_ptr<const IgnoreDir> node;
    std::string text;
    for (const std::size_t end : ends) {
        const std::string folder = canonical.substr(0, end);
        if (inputs)
            for (const char* name : {".ignore", ".gitignore", ".git"}) inputs->note(join(folder, name));
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        const bool has_git = fstatat(fd, ".git", &st, 0) == 0;
        // Inherited through the nodes; this works because a folder with ".git" is not skipped
        // below.
        const bool any_git = has_git || (node && node->any_git_);
        IgnoreFile dot_ignore, git_ignore, exclude;
        if (read_whole_file(fd, ".ignore", text)) dot_ignore = IgnoreFile::parse(text);
        if (any_git && read_whole_file(fd, ".gitignore", text)) git_ignore = IgnoreFile::parse(text);
        if (has_git) exclude = git_exclude(folder, fd, inputs);
        close(fd);
        // A folder with ".git" gets a node even without rules, since decide() has to see where the
        // work tree ends.
        if (!has_git && dot_ignore.empty() && git_ignore.empty()) continue;

        auto dir = std::make_shared<IgnoreDir>();
        dir->parent_ = node;
        dir->above_ = true;
        // The way from this folder down to the root: for "/a/b/c" and the folder "/a", "b/c/".
        dir->prefix_ = canonical.substr(end == 1 ? 1 : end + 1) + "/";
        dir->has_git_ = has_git;
        dir->any_git_ = any_git;
        dir->dot_ignore_ = std::move(dot_ignore);
        dir->git_ignore_ = std::move(git_ignore);
        dir->git_exclude_ = std::move(exclude);
        node = std::move(dir);
    }
    return node;
}

std::shared_ptr<const IgnoreDir> IgnoreDir::inside(std::shared_ptr<const IgnoreDir> parent,
                                                   const std::string& path, std::size_t rel_len,
                                                   int dir_fd, bool has_dot_ignore,
                                                   bool has_gitignore, bool has_git,
                                                   FileStamps* inputs) {
    const bool any_git = has_git || (parent && parent->any_git_);
    std::string text;
    IgnoreFile dot_ignore, git_ignore, exclude;
    if (has_dot_ignore && read_whole_file(dir_fd, ".ignore", text)) dot_ignore = IgnoreFile::parse(text);
    // A ".gitignore" outside every work tree can never apply to anything below it.
    if (has_gitignore && any_git && read_whole_file(dir_fd, ".gitignore", text))
        git_ignore = IgnoreFile::parse(text);
    // dir_fd remains the caller's to close.
    if (has_git) exclude = git_exclude(path, dir_fd, inputs);
    if (!has_git && dot_ignore.empty() && git_ignore.empty()) return parent;

    auto dir = std::make_shared<IgnoreDir>();
    dir->parent_ = std::move(parent);
    dir->rel_len_ = rel_len;
    dir->has_git_ = has_git;
    dir->any_git_ = any_git;
    dir->dot_ignore_ = std::move(dot_ignore);
    dir->git_ignore_ = std::move(git_ignore);
    dir->git_exclude_ = std::move(exclude);
    return dir;
}

std::string_view IgnoreDir::sub_path(std::string_view rel, std::string& scratch) const {
    if (above_) {
        // The view returned here points into `scratch` and holds until the next call that uses it.
        scratch.assign(prefix_);
        scratch.append(rel);
        return scratch;
    }
    // Cuts the folder and its slash: with rel_len_ 4, "docs/img/a.png" becomes "img/a.png". `rel`
    // must lie below the folder.
    return rel_len_ == 0 ? rel : rel.substr(rel_len_ + 1);
}

IgnoreMatch IgnoreDir::decide(std::string_view rel, bool is_dir, const IgnoreFile& global) const {
    IgnoreMatch git = IgnoreMatch::None;
    IgnoreMatch exclude = IgnoreMatch::None;
    IgnoreMatch global_match = IgnoreMatch::None;
    bool saw_git = false;
    std::string scratch;
    for (const IgnoreDir* dir = this; dir; dir = dir->parent_.get()) {
        const std::string_view sub = dir->sub_path(rel, scratch);
        // A ".ignore" rule at any level beats Git's rules, even nearer ones, so the Git verdicts
        // wait until the climb is over.
        if (const IgnoreMatch m = dir->dot_ignore_.match(sub, is_dir); m != IgnoreMatch::None) return m;
        if (any_git_ && !saw_git) {
            // The nearest verdict of each kind stays; a later folder fills in just what is still
            // None.
            if (git == IgnoreMatch::None) git = dir->git_ignore_.match(sub, is_dir);
            if (exclude == IgnoreMatch::None) exclude = dir->git_exclude_.match(sub, is_dir);
        }
        // The global file is anchored at the closest work tree's top.
        if (dir->has_git_ && !saw_git && !global.empty()) global_match = global.match(sub, is_dir);
        // Set after the matching, so the rules of the work tree's top folder still count and those
        // of Git above it do not.
        saw_git = saw_git || dir->has_git_;
    }
    if (git != IgnoreMatch::None) return git;
    if (exclude != IgnoreMatch::None) return exclude;
    return global_match;
}

}  // namespace tovra::core
