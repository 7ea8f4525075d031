// HomeWalk.hpp - the note files of the home folder by name, found by one walk that stops at a
// budget: Open Quickly's stand-in for a desktop-wide file index.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace tovra {

/// What one walk found: note files in breadth-first order (nearer the top first), each with its
/// name folded.
struct HomeFiles {
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> foldedNames;
    /// False when the walk stopped at its budget or was cancelled: files may be missing.
    bool complete = true;
};

struct HomeWalkBudget {
    std::size_t entries;
    std::chrono::milliseconds time;
};

/// Walks `home` breadth-first, reading names only: entries whose names begin with "." and
/// symbolic links are skipped, regular files with a note extension kept. Stops after
/// `budget.entries` entries read, after `budget.time`, or once `cancelled` is set. Unreadable
/// folders are passed over. Runs on any thread.
HomeFiles walkHome(const std::filesystem::path& home, const HomeWalkBudget& budget, const std::atomic<bool>& cancelled);

}  // namespace tovra
