// UndoManager.hpp - undo and redo stacks of grouped actions, for changes that are not a
// document's text (file operations).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tovra {

/// Groups are opened and closed explicitly (nothing groups by event); every registration
/// belongs to the outermost open group, and a group of nested groups is one step. Actions
/// registered while undoing go to the redo stack, while redoing to the undo stack; any other
/// registration empties the redo stack. A group without actions leaves no step. Main thread only.
class UndoManager {
public:
    using Action = std::function<void()>;

    virtual ~UndoManager() = default;

    void beginUndoGrouping();
    /// Closes the innermost open group; does nothing when none is open.
    void endUndoGrouping();
    int groupingLevel() const noexcept { return level_; }

    /// Adds an action to the open group; without an open group it is its own step.
    void registerUndo(Action action);
    /// Names the step being built (the open group, or the redo step an undo is building).
    void setActionName(std::string name);

    virtual bool canUndo() const;
    virtual bool canRedo() const;
    /// Runs the last step's actions, newest first. Nothing happens while a group is open.
    virtual void undo();
    virtual void redo();

    bool isUndoing() const noexcept { return undoing_; }
    bool isRedoing() const noexcept { return redoing_; }
    const std::string& undoActionName() const;
    const std::string& redoActionName() const;
    /// "Undo Rename", or "Undo" for a step without a name; the same for Redo.
    std::string undoMenuItemTitle() const;
    std::string redoMenuItemTitle() const;

private:
    struct Step {
        std::string name;
        std::vector<Action> actions;
    };

    void replay(std::vector<Step>& from, bool& flag);

    std::vector<Step> undoStack_;
    std::vector<Step> redoStack_;
    Step open_;
    int level_ = 0;
    bool undoing_ = false;
    bool redoing_ = false;
};

}  // namespace tovra
