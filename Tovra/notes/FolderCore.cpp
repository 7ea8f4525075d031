// FolderCore.cpp
#include "notes/FolderCore.hpp"

namespace tovra {

// Binds the two calls to the core's functions, passing the arguments on unchanged and moving the
// completion. The lambdas capture nothing; their order must follow the members of FolderCore,
// searchFolder before listFiles.
FolderCore FolderCore::real() {
    return {
        [](const std::string& root, const std::string& query, const TovraCore::SearchOptions& options,
           GCancellable* cancellable, TovraCore::Completion<TovraCore::SearchResult> done) {
            TovraCore::searchFolder(root, query, options, cancellable, std::move(done));
        },
        [](const std::string& root, bool hidden, GCancellable* cancellable,
           TovraCore::Completion<std::vector<std::string>> done) {
            TovraCore::listFiles(root, hidden, cancellable, std::move(done));
        },
    };
}

}  // namespace tovra
