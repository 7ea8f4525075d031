// AssetCopies.hpp - a note's assets folder ("Trip.assets" beside "Trip.md") follows the note
// when a batch moves it: its files are copied beside the new place, the old ones stay.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "folders/WikiRename.hpp"
#include "links/LinkService.hpp"

namespace tovra {

/// Per moved note (its path after the batch), which file now stands for each file of its old
/// assets folder.
using AssetCopies = std::map<std::string, std::map<std::string, std::string>>;

/// Copies the assets folder of every note the batch moved or renamed into the one beside its
/// new place, reproducing sub-folders. A file the history names for that move (the old picture
/// when a move is undone, the earlier copy when it is redone) is used instead when it is still
/// there with the same bytes. Hidden files, symbolic links and notes that moved inside a moved
/// folder are left alone. Blocks; run it off the main thread. Throws LinkError::noPermission
/// when a symbolic link stands where copies would go, LinkError::failed when a file cannot be
/// read or written; copies written before a failure stay.
AssetCopies copyAssets(const std::vector<WikiRename::Move>& moves, const AssetHistory& history);

}  // namespace tovra
