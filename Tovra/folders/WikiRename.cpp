// WikiRename.cpp
#include "folders/WikiRename.hpp"

#include "folders/FileOpsError.hpp"
#include "folders/Paths.hpp"

namespace fs = std::filesystem;

namespace tovra {

// Guards callers against links still being rewritten, and carries a path through a list of moves.
// Each move is matched against the result of the earlier ones: a to b, then b to c, takes a to c.
void WikiRename::requireIdle() const {
    if (busy()) throw FileOpsError::linksBusy();
}

fs::path WikiRename::relocated(const fs::path& path, const std::vector<Move>& moves) {
    auto result = standardized(path);
    for (const auto& move : moves) {
        const auto old = standardized(move.old);
        if (result == old) {
            result = standardized(move.next);
        } else if (move.directory) {
            if (const auto moved = followMove(result, old, standardized(move.next))) result = *moved;
        }
    }
    return result;
}

}  // namespace tovra
