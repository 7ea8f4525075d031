// FileOps.cpp - free names, new folders, duplicates, trashing and the undo records.
#include "folders/FileOps.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"
#include "folders/CopyItem.hpp"
#include "folders/FileOpsError.hpp"
#include "folders/OffMain.hpp"
#include "folders/Paths.hpp"
#include "folders/FolderLimits.hpp"
#include "folders/WikiRename.hpp"
#include "storage/Trash.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// The action names whose titles are translated; others are shown as given.
constexpr std::array<const char*, 8> kShownNames = {"New File", "New Folder", "Duplicate",  "Copy",
                                                    "Move",     "Rename",     "Move Image", "Move to Trash"};

std::string shownName(const std::string& name) {
    // The comparison is exact and case-sensitive: "Move" gets its translated title, while "move"
    // falls through and is shown unchanged.
    for (const char* known : kShownNames)
        if (name == known) return Localization::title(known);
    return name;
}

// "Report.tar.gz" is "Report.tar" and "gz"; ".profile" and "Note." have no extension.
std::pair<std::string, std::string> splitName(std::string_view name) {
    const auto dot = name.rfind('.');
    // A name whose only dot comes first or last stays whole as the base. Callers put a dot back
    // only before a non-empty extension, so a second "Note." becomes "Note. 2".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

bool taken(const fs::path& path) {
    struct ::stat st {};
    // lstat does not follow links, so a dangling link still counts as taken. Any lstat error
    // counts as free; the call that then creates the item reports the real problem.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool FileUndo::canUndo() const { return !links_.busy() && UndoManager::canUndo(); }

bool FileUndo::canRedo() const { return !links_.busy() && UndoManager::canRedo(); }

// Tests the links again rather than relying on canUndo, so a direct call while they are being
// rewritten leaves the undo stack as it was.
void FileUndo::undo() {
    if (!links_.busy()) UndoManager::undo();
}

void FileUndo::redo() {
    if (!links_.busy()) UndoManager::redo();
}

FileOps::FileOps(WikiRename& links, const MainQueue& mainQueue, FileOpsHooks hooks)
    : links_(links), mainQueue_(mainQueue), hooks_(std::move(hooks)), undo_(links) {}

fs::path FileOps::freePath(std::string_view name, const fs::path& folder) {
    const auto [base, extension] = splitName(name);
    fs::path candidate = folder / std::string(name);
    // With "a.txt" and "a 2.txt" present, n reaches 3 and "a 3.txt" is returned. The name is free
    // only at the moment of the test, which is why newFolder and duplicate retry when creation
    // meets EEXIST.
    for (unsigned n = 2; taken(candidate); ++n)
        candidate = folder / (base + " " + std::to_string(n) + (extension.empty() ? "" : "." + extension));
    return candidate;
}

void FileOps::idleGate() const {
    // One group may hold several moves, and the first can already have set links updating. Without
    // these exceptions the second move, or the second step of its undo, would be refused halfway.
    if (undo_.groupingLevel() == 0 && !undo_.isUndoing() && !undo_.isRedoing()) links_.requireIdle();
}

void FileOps::whenLinksIdle(std::function<void()> work) { links_.whenIdle(std::move(work)); }

fs::path FileOps::newFolder(const fs::path& parent) {
    idleGate();
    const auto name = Localization::title("untitled folder");
    for (int attempt = 1;; ++attempt) {
        const auto folder = freePath(name, parent);
        if (::mkdir(folder.c_str(), 0777) == 0) {
            undoByTrashing(folder, "New Folder");
            return folder;
        }
        // EEXIST means the name was taken after freePath looked, so the next round searches again.
        // Other errors end the loop at once, and so does the last permitted attempt.
        if (errno != EEXIST || attempt == kCreateAttempts)
            throw FileOpsError::failed(Localization::title("The folder couldn’t be created."), folder, g_strerror(errno));
    }
}

fs::path FileOps::duplicate(const fs::path& item) {
    const auto [base, extension] = splitName(item.filename().string());
    // "Report.tar.gz" gives "Report.tar copy.gz". If that is taken, freePath splits it again and
    // tries "Report.tar copy 2.gz".
    const auto name = base + " copy" + (extension.empty() ? "" : "." + extension);
    idleGate();
    for (int attempt = 1;; ++attempt) {
        const auto copy = freePath(name, item.parent_path());
        const auto failure = copyItem(item, copy);
        if (!failure) {
            undoByTrashing(copy, "Duplicate");
            return copy;
        }
        if (failure.value() != EEXIST || attempt == kCreateAttempts)
            throw FileOpsError::failed(
                Localization::format("“%@” couldn’t be duplicated.", {displayBaseName(item)}), item,
                failure.message());
    }
}

void FileOps::trash(const fs::path& item, const std::string& actionName) {
    idleGate();
    std::optional<fs::path> where;
    std::optional<Trash::Refusal> refusal;
    // The lambda writes to these locals by reference, so offMain must not return before the work
    // has finished.
    offMain(mainQueue_.context(), [&] { refusal = Trash::moveToTrash(item, &where); });
    if (refusal && refusal->noTrash) throw FileOpsError::noTrash(item);
    if (refusal)
        throw FileOpsError::failed(
            Localization::format("“%@” couldn’t be moved to the Trash.", {displayBaseName(item)}), item, refusal->why);
    // Without a known place in the Trash there is nothing for documents or links to follow, and no
    // path from which an undo could fetch the item.
    if (!where) return;
    const auto old = standardized(item);
    relocateDocuments(old, *where);
    links_.update(old, *where, old.parent_path(), false);
    // The paths are captured by value because the step outlives this call. The move back is itself
    // undoable, so while undo runs it records the opposite move, which serves as redo.
    registerUndo(actionName, [this, from = *where, old, actionName] { move(from, old, actionName, true); });
}

bool FileOps::canTrash(const fs::path& item) const {
    bool can = false;
    offMain(mainQueue_.context(), [&] { can = Trash::trashFor(item).has_value(); });
    return can;
}

void FileOps::deleteForGood(const fs::path& item) {
    idleGate();
    std::error_code failure;
    offMain(mainQueue_.context(), [&] { fs::remove_all(item, failure); });
    if (failure)
        throw FileOpsError::failed(Localization::format("“%@” couldn’t be deleted.", {displayBaseName(item)}), item,
                                   failure.message());
}

void FileOps::registerUndo(const std::string& actionName, std::function<void()> undo) {
    undo_.beginUndoGrouping();
    // The exception is caught inside the recorded step, so it does not unwind through the undo
    // manager while that is running the step.
    undo_.registerUndo([this, undo = std::move(undo)] {
        try {
            undo();
        } catch (const std::exception& error) {
            if (hooks_.presentError) hooks_.presentError(error);
        }
    });
    undo_.setActionName(shownName(actionName));
    undo_.endUndoGrouping();
}

void FileOps::undoByTrashing(const fs::path& item, const std::string& actionName) {
    // The trashing records its own move back, so a redo fetches this same item from the Trash,
    // contents included, instead of making a new one.
    registerUndo(actionName, [this, item, actionName] { trash(item, actionName); });
}

void FileOps::relocateDocuments(const fs::path& from, const fs::path& to) {
    if (!hooks_.openDocuments) return;
    for (const auto& document : hooks_.openDocuments()) {
        const auto& file = document->filePath();
        if (!file) continue;
        // Documents elsewhere yield no value and keep their path. When /a/b moves to /a/c, a
        // document at /a/b/x.md is now at /a/c/x.md.
        if (const auto moved = followMove(standardized(*file), from, to)) document->setFilePath(*moved);
    }
}

}  // namespace tovra
