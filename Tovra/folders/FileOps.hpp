// FileOps.hpp - every change to the user's files and folders that a command starts: new
// folders, duplicates, moves, renames and trashing, each with an undo step in one undo manager
// of its own, kept in step with the rewriting of links and with the open documents.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "folders/UndoManager.hpp"

namespace tovra {

class MainQueue;
class MarkdownDocument;
class WikiRename;

struct FileOpsHooks {
    /// The open documents: those at or below a moved item follow it.
    std::function<std::vector<std::shared_ptr<MarkdownDocument>>()> openDocuments;
    /// Shows why an undo or redo failed (the application's error presentation).
    std::function<void(const std::exception&)> presentError;
};

/// The undo manager of file actions: Undo and Redo are off, and do nothing, while links are
/// still being rewritten.
class FileUndo final : public UndoManager {
public:
    explicit FileUndo(const WikiRename& links) : links_(links) {}
    bool canUndo() const override;
    bool canRedo() const override;
    void undo() override;
    void redo() override;

private:
    const WikiRename& links_;
};

/// One per process, owned by the application. Main thread only. Operations throw
/// FileOpsError and then have changed nothing on disk.
class FileOps {
public:
    FileOps(WikiRename& links, const MainQueue& mainQueue, FileOpsHooks hooks);
    FileOps(const FileOps&) = delete;
    FileOps& operator=(const FileOps&) = delete;

    /// The shared undo manager of file actions.
    UndoManager& undo() noexcept { return undo_; }

    /// The first path in `folder` that names nothing (not even a dangling link): `name`, then
    /// "base 2.ext", "base 3.ext", …
    static std::filesystem::path freePath(std::string_view name, const std::filesystem::path& folder);

    /// Refuses (FileOpsError::linksBusy) while links are rewritten, except inside an open undo
    /// group and while an undo or redo runs. Every operation here tests it first; callers that
    /// create files themselves test it too.
    void idleGate() const;
    /// Runs `work` once the links of the moves made so far have followed them: at once when
    /// none are left to follow.
    void whenLinksIdle(std::function<void()> work);

    /// Makes "untitled folder" (or its first free variant) in `parent`; undo trashes it.
    std::filesystem::path newFolder(const std::filesystem::path& parent);
    /// Copies the item beside itself as "name copy.ext" (or its first free variant); undo
    /// trashes the copy.
    std::filesystem::path duplicate(const std::filesystem::path& item);
    /// Moves or renames `item` to `destination`, never replacing anything there; returns where
    /// it is now. With `undoable`, records the move back (whose undo moves it again) and tells
    /// the link service, whose documents below `root` (the item's old folder when none) follow.
    /// Open documents at or below the item follow it.
    std::filesystem::path move(const std::filesystem::path& item, const std::filesystem::path& destination,
                               const std::string& actionName, bool undoable,
                               const std::optional<std::filesystem::path>& root = std::nullopt);
    /// Moves the item to the Trash of its file system, telling the link service; undo puts it
    /// back and redo moves it to the same place in the Trash again. Throws FileOpsError::noTrash
    /// where no Trash can take it.
    void trash(const std::filesystem::path& item, const std::string& actionName);
    /// Whether a Trash can take the item (the Trash folder is made if need be).
    bool canTrash(const std::filesystem::path& item) const;
    /// Deletes the item and everything in it for good, links not followed; there is no undo.
    void deleteForGood(const std::filesystem::path& item);

    /// Records one undo step named by `actionName`; a failure of `undo` is shown, not thrown.
    void registerUndo(const std::string& actionName, std::function<void()> undo);
    /// Records an undo that trashes `item`.
    void undoByTrashing(const std::filesystem::path& item, const std::string& actionName);

private:
    void place(const std::filesystem::path& item, const std::filesystem::path& target);
    void relocateDocuments(const std::filesystem::path& from, const std::filesystem::path& to);

    WikiRename& links_;
    const MainQueue& mainQueue_;
    FileOpsHooks hooks_;
    FileUndo undo_;
};

}  // namespace tovra
