// FolderCore.hpp - the core's folder calls that search and Open Quickly make, as values that
// tests replace.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TovraCore/Async.hpp"

namespace tovra {

/// The cancellable forms of the core's folder search and listing: a cancelled call completes
/// with TaskCancelled; `done` runs later on the main context.
struct FolderCore {
    std::function<void(const std::string& root, const std::string& query, const TovraCore::SearchOptions& options,
                       GCancellable* cancellable, TovraCore::Completion<TovraCore::SearchResult> done)>
        searchFolder;
    std::function<void(const std::string& root, bool hidden, GCancellable* cancellable,
                       TovraCore::Completion<std::vector<std::string>> done)>
        listFiles;

    /// The core's own.
    static FolderCore real();
};

}  // namespace tovra
