// SidebarDrop.cpp - the steps of a drop on the folder tree.
#include "sidebar/SidebarDrop.hpp"

#include <sys/stat.h>

#include "folders/CopyItem.hpp"
#include "folders/FileOps.hpp"
#include "folders/FileOpsError.hpp"
#include "folders/FolderLimits.hpp"
#include "folders/Paths.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Uses stat, so a symbolic link counts as the device its target is on. The result is empty when
// the path can't be read.
std::optional<dev_t> deviceOf(const fs::path& path) {
    struct ::stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_dev;
}

/// The existing item at `dest` may be replaced by `item`: not itself, not a folder holding it.
bool replaceable(const fs::path& item, const fs::path& dest) {
    std::error_code error;
    const auto from = fs::weakly_canonical(item, error);
    const auto to = fs::weakly_canonical(dest, error);
    if (from == to) return false;
    // With an item /r/a/a dropped on /r, dest is /r/a, the folder that holds the item. Trashing
    // dest would take the item's source along.
    if (isInside(from, to)) return false;
    struct ::stat a {}, b {};
    // Two different paths can still name one file, as hard links do, so device and inode are
    // compared too.
    if (::lstat(item.c_str(), &a) == 0 && ::lstat(dest.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return false;
    return true;
}

/// One drop, item by item; the undo group stays open while a question waits for its answer.
class DropRun : public std::enable_shared_from_this<DropRun> {
public:
    DropRun(FileOps& ops, std::vector<fs::path> items, fs::path folder, bool copy, std::optional<fs::path> root,
            DropHooks hooks)
        : ops_(ops), items_(std::move(items)), folder_(std::move(folder)), copy_(copy), root_(std::move(root)),
          hooks_(std::move(hooks)), action_(copy_ ? "Copy" : "Move") {}

    // Opens the undo group that finish() closes, so every path through the run has to end there.
    void start() {
        ops_.undo().beginUndoGrouping();
        next();
    }

private:
    // Places items until a name is taken, then returns to wait. index_ has already moved past that
    // item, so answered() resumes with the following one by calling next() again.
    void next() {
        while (index_ < items_.size()) {
            const auto item = items_[index_++];
            const auto dest = folder_ / item.filename();
            if (copy_ && standardized(item.parent_path()) == standardized(folder_)) {
                // A copy into its own folder is a duplicate.
                attempt([&] { last_ = ops_.duplicate(item); });
                continue;
            }
            struct ::stat st {};
            // lstat also finds a dangling symbolic link, whose name is just as taken.
            if (::lstat(dest.c_str(), &st) != 0) {
                placeAt(item, dest);
                continue;
            }
            const bool canReplace = replaceable(item, dest);
            if (!hooks_.collision) {
                finish();
                return;
            }
            // The callback's reference keeps the run alive until the answer comes, since
            // dropItems() holds none.
            auto self = shared_from_this();
            hooks_.collision(validUtf8(item.filename().string()), canReplace,
                             [self, item, dest, canReplace](Collision answer) { self->answered(item, dest, canReplace, answer); });
            return;
        }
        finish();
    }

    void answered(const fs::path& item, const fs::path& dest, bool canReplace, Collision answer) {
        if (answer == Collision::stop) {
            finish();
            return;
        }
        // Looked up only now, as the folder may have changed while the question was open.
        const auto free = FileOps::freePath(item.filename().string(), folder_);
        // A replace answer where replacing isn't possible is handled as keeping both.
        if (answer == Collision::keepBoth || !canReplace) {
            placeAt(item, free, true);
            next();
            return;
        }
        // Replace: the new item is safe under a free name before the old one goes to the Trash.
        const auto placed = placeAt(item, free, true);
        // The old item is still untouched here; the remaining items are not attempted.
        if (!placed) {
            finish();
            return;
        }
        // If the trashing fails, the new item stays under its free name, which last_ already
        // holds.
        if (attempt([&] { ops_.trash(dest, action_); }))
            attempt([&] { last_ = ops_.move(*placed, dest, action_, true, root_); });
        next();
    }

    /// Where the item now is. A copy is made exclusively, as a duplicate is: it never replaces
    /// anything; with `anyFreeName` a name taken meanwhile gives way to the next free one.
    std::optional<fs::path> placeAt(const fs::path& item, const fs::path& target, bool anyFreeName = false) {
        std::optional<fs::path> placed;
        attempt([&] {
            if (!copy_) {
                placed = ops_.move(item, target, action_, true, root_);
                return;
            }
            auto to = target;
            for (int tries = 1;; ++tries) {
                const auto failure = copyItem(item, to);
                if (!failure) break;
                if (failure.value() != EEXIST)
                    throw FileOpsError::failed(
                        Localization::format("“%@” couldn’t be copied.", {displayBaseName(item)}), item,
                        failure.message());
                // Without anyFreeName the first taken name is an error; with it, at most
                // kCreateAttempts copies are tried.
                if (!anyFreeName || tries == kCreateAttempts) throw FileOpsError::exists(to);
                to = FileOps::freePath(item.filename().string(), folder_);
            }
            // Registered only once the copy exists, so a failed copy leaves no undo step.
            ops_.undoByTrashing(to, action_);
            placed = to;
        });
        if (placed) last_ = placed;
        return placed;
    }

    // Turns an exception into a report and false, so a failed item can't skip finish() and leave
    // the undo group open.
    bool attempt(const std::function<void()>& work) {
        try {
            work();
            return true;
        } catch (const std::exception& error) {
            if (hooks_.presentError) hooks_.presentError(error);
            return false;
        }
    }

    void finish() {
        ops_.undo().setActionName(action_);
        ops_.undo().endUndoGrouping();
        if (hooks_.done) hooks_.done(last_);
    }

    FileOps& ops_;
    std::vector<fs::path> items_;
    fs::path folder_;
    bool copy_;
    std::optional<fs::path> root_;
    DropHooks hooks_;
    // Must stay declared after copy_, from which the constructor derives it.
    std::string action_;
    std::size_t index_ = 0;
    std::optional<fs::path> last_;
};

}  // namespace

// One unsuitable item refuses the whole drop. /r/a can't go into /r/a/b; /r/a/x.md can't be moved
// to /r/a, but may be copied there, which makes a duplicate.
bool dropAllowed(const std::vector<fs::path>& items, const fs::path& folder, bool copy) {
    if (items.empty()) return false;
    const auto target = standardized(folder);
    for (const auto& item : items) {
        const auto path = standardized(item);
        if (target == path || isInside(target, path)) return false;
        if (!copy && standardized(path.parent_path()) == target) return false;
    }
    return true;
}

// A single item on another device makes the whole drop a copy, so a drop never mixes both.
bool dropCopies(const std::vector<fs::path>& items, const fs::path& folder, bool moveAllowed) {
    if (!moveAllowed) return true;
    const auto target = deviceOf(folder);
    for (const auto& item : items)
        if (deviceOf(item) != target) return true;
    return false;
}

// False means the gate threw and no hook is called. True means the run has started: it may still
// be waiting for an answer, and single items may fail.
bool dropItems(FileOps& ops, const std::vector<fs::path>& items, const fs::path& folder, bool copy,
               const std::optional<fs::path>& root, DropHooks hooks) {
    try {
        ops.idleGate();
    } catch (const std::exception&) {
        return false;
    }
    std::make_shared<DropRun>(ops, items, folder, copy, root, std::move(hooks))->start();
    return true;
}

}  // namespace tovra
