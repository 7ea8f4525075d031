// MoveInventory.hpp - what a batch of moves may touch: the notes whose links it may rewrite,
// and every file and folder under its folders after the moves.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "folders/WikiRename.hpp"

typedef struct _GCancellable GCancellable;

namespace tovra {

/// Paths of regular files and of folders, each ascending, without duplicates.
struct Inventory {
    std::vector<std::string> files;
    std::vector<std::string> directories;
};

/// The folders a batch covers: every move's root and every moved folder, where the moves left them.
std::set<std::filesystem::path> batchFolders(const std::vector<WikiRename::Move>& moves);

/// Every regular file and folder under the batch's folders, plus the moved files wherever they
/// went. Hidden entries are skipped, symbolic links neither listed nor followed. Blocks; throws
/// std::filesystem::filesystem_error when a folder cannot be read.
Inventory scan(const std::vector<WikiRename::Move>& moves);

using EditableFilesDone = std::function<void(std::variant<std::set<std::string>, std::exception_ptr>)>;

/// The notes the batch may rewrite: moved notes where they went and the notes the core lists
/// under the batch's folders (hidden ones left out), folder after folder. `done` runs once on
/// the main thread, with the paths or the first listing's failure. Main thread.
void editableFiles(const std::vector<WikiRename::Move>& moves, GCancellable* cancellable, EditableFilesDone done);

}  // namespace tovra
