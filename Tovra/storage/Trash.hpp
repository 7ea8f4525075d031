// Trash.hpp - moving files to the user's Trash, as the freedesktop.org Trash specification
// describes it, so that the caller knows where each one went.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovra::Trash {

/// The home Trash: "Trash" in $XDG_DATA_HOME (~/.local/share when unset).
std::filesystem::path homeTrash();

/// Why nothing went to the Trash.
struct Refusal {
    std::string why;
    /// No Trash folder can be used on the item's file system: it can only be deleted for good.
    bool noTrash = false;
};

/// The Trash that takes `item`: the home Trash for an item on the home Trash's file system,
/// else the Trash at the top folder of the item's file system, ".Trash/<uid>" where an
/// administrator made ".Trash" a sticky folder, or ".Trash-<uid>". Made when missing; nothing
/// when none can be made or the one there is not a private folder of ours.
std::optional<std::filesystem::path> trashFor(const std::filesystem::path& item);

/// Moves `item` (not following a link) into its Trash (see trashFor) with its ".trashinfo"
/// record, under a name no other trashed item has; `where`, when given, receives its new path.
/// Returns why nothing was moved, or nothing on success.
[[nodiscard]] std::optional<Refusal> moveToTrash(const std::filesystem::path& item,
                                                 std::optional<std::filesystem::path>* where = nullptr);

/// True when `path` (absolute, with links already resolved by the caller) is a Trash folder or
/// lies inside one: the home Trash, or a folder named ".Trash", ".Trashes" or ".Trash-<uid>".
bool contains(const std::filesystem::path& path);

/// The Trash folder whose files/ folder holds `item` directly (the home Trash, a volume's
/// ".Trash-<uid>" or ".Trash/<uid>"); nothing for any other place.
std::optional<std::filesystem::path> trashHolding(const std::filesystem::path& item);

/// Before an item from `original` is moved to `destination`: when `destination` lies directly
/// in a Trash's files/ folder, writes its ".trashinfo" record, exclusively, so that the Trash
/// lists it and no other item takes the name meanwhile. Returns why not; nothing to do is success.
[[nodiscard]] std::optional<std::string> recordArrival(const std::filesystem::path& destination,
                                                       const std::filesystem::path& original);
/// After an item left `source` directly in a Trash's files/ folder, or when a move recorded by
/// recordArrival failed: removes its record.
void forgetRecord(const std::filesystem::path& source);

}  // namespace tovra::Trash
