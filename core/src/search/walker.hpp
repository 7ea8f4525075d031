// walker.hpp - the parallel, ignore-aware folder walk shared by the folder operations.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::core {

class FileStamps;

/// What the walker saw at a path. Symbolic links are reported as links and never followed.
enum class EntryKind : unsigned char { File, Dir, Symlink, Other, Error };

/// How a visitor steers the walk: go on, do not descend into this folder, or stop everything.
enum class WalkState : unsigned char { Continue, Skip, Quit };

/// One entry of a walk. The views live only for the visitor call.
struct WalkEntry {
    // path ends where its string ends, so path.data() is NUL-terminated; so is name.data(),
    // except for a root given with a trailing "/".
    std::string_view path;  // root, a "/" unless root ends with one, then the names below it
    std::string_view rel;   // the names below root joined by "/"; empty for the root itself
    std::string_view name;  // the last component
    EntryKind kind = EntryKind::Error;
    int dir_fd = -1;        // an open descriptor of the folder holding the entry; -1 for the root
    int error = 0;          // errno of an Error entry
};

using WalkVisitor = std::function<WalkState(const WalkEntry&)>;

/// The number of processors this process may run on, or 4 when it cannot be read.
unsigned processor_count() noexcept;

/// A configured walk of one folder. Hidden names (a leading ".") are skipped with their subtree
/// unless asked for; ".ignore" files apply everywhere; ".gitignore" files, the repository's
/// info/exclude and the user's global excludes file apply only inside a Git work tree. Ignore
/// files of the folders above the root count too. Entries arrive unordered from several threads.
class Walker {
public:
    Walker(std::string root, bool hidden);

    /// Walks on `n` threads; 0 (the default) means one per processor online.
    Walker& threads(unsigned n) {
        threads_ = n;
        return *this;
    }

    /// Whether a thread may hand part of a folder's files to threads waiting for work (on by
    /// default).
    Walker& share_files(bool on) {
        share_files_ = on;
        return *this;
    }

    /// Leaves out every entry with exactly this name, and everything below it.
    Walker& exclude_name(std::string name) {
        excluded_.push_back(std::move(name));
        return *this;
    }

    /// Notes in `inputs` every file outside the walked folders that the ignore rules read or
    /// look for: ignore files above the root, Git's exclude files and settings.
    Walker& note_inputs(FileStamps* inputs) {
        inputs_ = inputs;
        return *this;
    }

    /// Runs the walk. `make_visitor` is called once on each walk thread to make that thread's
    /// visitor, which then sees every entry that thread handles, the root included. An error
    /// entry is reported for a root or folder that cannot be read. Returns when all threads are
    /// done; an exception thrown by a visitor stops the walk and is rethrown here.
    void run(const std::function<WalkVisitor()>& make_visitor) const;

private:
    std::string root_;
    bool hidden_;
    unsigned threads_ = 0;
    bool share_files_ = true;
    std::vector<std::string> excluded_;
    FileStamps* inputs_ = nullptr;
};

/// The walk of `root` used by the folder operations: `root` unchanged, hidden entries as asked.
inline Walker walker(std::string root, bool hidden) { return Walker(std::move(root), hidden); }

}  // namespace tovra::core
