// MoveInventory.cpp
#include "links/MoveInventory.hpp"

#include <algorithm>
#include <memory>

#include "storage/NoteFiles.hpp"
#include "TovraCore/Async.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Goes by the entry's own name. The batch's folders themselves are not tested, so a folder with a
// dotted name is still walked when a move names it as its root.
bool hidden(const fs::path& entry) { return entry.filename().string().starts_with('.'); }

// Adds what lies below `folder`, not the folder itself. Paths are normalized so that the same file
// reached from two overlapping folders falls together in the sets.
void walk(const fs::path& folder, std::set<std::string>& files, std::set<std::string>& directories) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto& path = entry.path();
        if (hidden(path)) continue;
        const auto status = entry.symlink_status();  // throws when it cannot be read
        // The status is the link's own, so links are passed over before the folder test; a link
        // back to a parent folder cannot make the walk endless.
        if (fs::is_symlink(status)) continue;
        if (fs::is_directory(status)) {
            directories.insert(path.lexically_normal().string());
            walk(path, files, directories);
        } else if (fs::is_regular_file(status)) {
            files.insert(path.lexically_normal().string());
        }
    }
}

// The state of one listing, shared by its chain of callbacks; `next` is the index of the folder to
// ask for next.
struct Listing {
    std::vector<fs::path> folders;
    std::size_t next = 0;
    std::set<std::string> result;
    GCancellable* cancellable;
    EditableFilesDone done;
};

// Asks for one folder and calls itself from the answer until none is left. Each pending callback
// holds the listing, which keeps it alive in between.
void listNext(std::shared_ptr<Listing> listing) {
    // With no folders at all this is true on the first call, and `done` runs before editableFiles
    // returns.
    if (listing->next == listing->folders.size()) {
        listing->done(std::move(listing->result));
        return;
    }
    const auto folder = listing->folders[listing->next++];
    TovraCore::listFiles(folder.string(), false, listing->cancellable,
                         [listing, folder](TovraCore::AsyncResult<std::vector<std::string>> answer) {
                             std::vector<std::string> paths;
                             try {
                                 paths = std::move(answer).get();
                             } catch (...) {
                                 // Ends the chain without another listNext, so `done` cannot run a
                                 // second time; the paths gathered so far are dropped.
                                 listing->done(std::current_exception());
                                 return;
                             }
                             for (const auto& relative : paths)
                                 listing->result.insert((folder / relative).lexically_normal().string());
                             listNext(listing);
                         });
}

}  // namespace

std::set<fs::path> batchFolders(const std::vector<WikiRename::Move>& moves) {
    std::set<fs::path> folders;
    for (const auto& move : moves) {
        folders.insert(WikiRename::relocated(move.root, moves));
        if (move.directory) folders.insert(WikiRename::relocated(move.next, moves));
    }
    return folders;
}

Inventory scan(const std::vector<WikiRename::Move>& moves) {
    std::set<std::string> files, directories;
    // Moved files are added by path, without a look at the disk, since they may lie outside every
    // folder walked below.
    for (const auto& move : moves)
        if (!move.directory) files.insert(WikiRename::relocated(move.next, moves).string());
    const auto folders = batchFolders(moves);
    // The walk lists only what is inside a folder, so the folders themselves are added here.
    for (const auto& folder : folders) directories.insert(folder.string());
    for (const auto& folder : folders) walk(folder, files, directories);
    return {{files.begin(), files.end()}, {directories.begin(), directories.end()}};
}

void editableFiles(const std::vector<WikiRename::Move>& moves, GCancellable* cancellable, EditableFilesDone done) {
    auto listing = std::make_shared<Listing>();
    const auto folders = batchFolders(moves);
    listing->folders.assign(folders.begin(), folders.end());
    listing->cancellable = cancellable;
    listing->done = std::move(done);
    // The name before the move decides: a note renamed to something that is no note name still has
    // its links rewritten.
    for (const auto& move : moves)
        if (!move.directory && isNoteName(move.old.filename().string()))
            listing->result.insert(WikiRename::relocated(move.next, moves).string());
    listNext(std::move(listing));
}

}  // namespace tovra
