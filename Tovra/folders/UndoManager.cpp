// UndoManager.cpp
#include "folders/UndoManager.hpp"

#include <utility>

#include "shell/Localization.hpp"

namespace tovra {

namespace {

// Builds undo and redo steps from nested groups: level_ counts the open groups, open_ gathers
// their actions, and closing the outermost one files the step on the stack that the two flags
// select. Replaying runs a step inside a group of its own, so whatever its actions register
// becomes the inverse step.
const std::string kNoName;

}  // namespace

void UndoManager::beginUndoGrouping() {
    if (level_++ == 0) open_ = {};
}

void UndoManager::endUndoGrouping() {
    // Going from 2 to 1 returns here; only the drop from 1 to 0 files the step.
    if (level_ == 0 || --level_ > 0) return;
    Step step = std::exchange(open_, {});
    if (step.actions.empty()) return;
    if (undoing_) {
        redoStack_.push_back(std::move(step));
        return;
    }
    // A new change (not one made by redo) ends what could be redone.
    if (!redoing_) redoStack_.clear();
    undoStack_.push_back(std::move(step));
}

void UndoManager::registerUndo(Action action) {
    const bool own = level_ == 0;
    if (own) beginUndoGrouping();
    open_.actions.push_back(std::move(action));
    if (own) endUndoGrouping();
}

void UndoManager::setActionName(std::string name) {
    // Without an open group there is no step to name, so the name is dropped.
    if (level_ > 0) open_.name = std::move(name);
}

bool UndoManager::canUndo() const { return level_ == 0 && !undoStack_.empty(); }

bool UndoManager::canRedo() const { return level_ == 0 && !redoStack_.empty(); }

void UndoManager::undo() {
    if (UndoManager::canUndo()) replay(undoStack_, undoing_);
}

void UndoManager::redo() {
    if (UndoManager::canRedo()) replay(redoStack_, redoing_);
}

// The step leaves its stack before its actions run, because they may register new ones. Scope
// closes the group before it clears the flag, since endUndoGrouping reads the flag to pick the
// stack; as a destructor it does so even when an action throws.
void UndoManager::replay(std::vector<Step>& from, bool& flag) {
    Step step = std::move(from.back());
    from.pop_back();
    // The inverse step keeps the name unless its actions give it another.
    struct Scope {
        UndoManager& manager;
        bool& flag;
        ~Scope() {
            manager.endUndoGrouping();
            flag = false;
        }
    };
    flag = true;
    beginUndoGrouping();
    open_.name = step.name;
    const Scope scope{*this, flag};
    for (auto action = step.actions.rbegin(); action != step.actions.rend(); ++action) (*action)();
}

const std::string& UndoManager::undoActionName() const {
    return undoStack_.empty() ? kNoName : undoStack_.back().name;
}

const std::string& UndoManager::redoActionName() const {
    return redoStack_.empty() ? kNoName : redoStack_.back().name;
}

std::string UndoManager::undoMenuItemTitle() const {
    const auto& name = undoActionName();
    return name.empty() ? Localization::title("Undo") : Localization::format("Undo %@", {name});
}

std::string UndoManager::redoMenuItemTitle() const {
    const auto& name = redoActionName();
    return name.empty() ? Localization::title("Redo") : Localization::format("Redo %@", {name});
}

}  // namespace tovra
