// BeneathOpen.hpp - opening a file below a folder without ever following a symbolic link, so a
// file swapped for a link after it was listed is refused instead of read through.
#pragma once

#include <string_view>

#include "platform/UniqueFd.hpp"

namespace tovra {

/// Opens `relative` ("/"-separated, no leading "/") below the folder `folderFd` for reading,
/// without blocking. A symbolic link at any step fails with ELOOP, a step out of the folder
/// with EXDEV; other failures keep open's errno. `*error` is set on failure. Uses openat2 and,
/// where the kernel lacks it (or `stepByStep` asks, for tests), one O_NOFOLLOW open per step.
UniqueFd openBeneath(int folderFd, std::string_view relative, int* error, bool stepByStep = false);

}  // namespace tovra
