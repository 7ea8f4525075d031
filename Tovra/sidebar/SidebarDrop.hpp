// SidebarDrop.hpp - files dropped on a folder of the tree: whether the drop may land there,
// whether it copies or moves, and the drop itself, one undo step, asking what to do with each
// taken name (the question is answered later, so the drop goes on step by step).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovra {

class FileOps;

/// The answers to a taken name.
enum class Collision { keepBoth, replace, stop };

/// Whether `items` may be dropped into `folder`: never a folder into itself or below itself,
/// and a move never into the folder that holds the item already.
bool dropAllowed(const std::vector<std::filesystem::path>& items, const std::filesystem::path& folder, bool copy);
/// A drop copies when the source does not allow a move or any item is on another device.
bool dropCopies(const std::vector<std::filesystem::path>& items, const std::filesystem::path& folder, bool moveAllowed);

struct DropHooks {
    /// Asks about the taken `name`; `canReplace` false offers only Keep Both and Stop.
    std::function<void(const std::string& name, bool canReplace, std::function<void(Collision)> answer)> collision;
    std::function<void(const std::exception&)> presentError;
    /// The drop ended; the last item placed, if any.
    std::function<void(const std::optional<std::filesystem::path>&)> done;
};

/// Places the items in the folder, one undo step ("Copy" or "Move") for the whole drop.
/// Returns false, placing nothing, while links are still being rewritten.
bool dropItems(FileOps& ops, const std::vector<std::filesystem::path>& items, const std::filesystem::path& folder,
               bool copy, const std::optional<std::filesystem::path>& root, DropHooks hooks);

}  // namespace tovra
