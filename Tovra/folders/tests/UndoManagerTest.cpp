// UndoManagerTest.cpp - groups, the two stacks and step names of the file actions' undo manager.
#include <gtest/gtest.h>

#include "folders/UndoManager.hpp"

using namespace tovra;

namespace {

// Records `name` as one step whose undo records it again, so undo and redo alternate.
void change(UndoManager& undo, std::vector<std::string>& log, const std::string& name) {
    undo.beginUndoGrouping();
    // The manager and the log are captured by reference and must outlive the recorded steps; the
    // name is copied because the caller's string may be gone by then.
    undo.registerUndo([&undo, &log, name] {
        log.push_back((undo.isUndoing() ? "undo " : "redo ") + name);
        // Recorded while an undo runs, the step lands on the redo stack; recorded during a redo,
        // it goes back to the undo stack.
        change(undo, log, name);
    });
    undo.setActionName(name);
    undo.endUndoGrouping();
}

}  // namespace

TEST(UndoManager, StepsAlternateBetweenTheStacks) {
    UndoManager undo;
    std::vector<std::string> log;
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
    change(undo, log, "First");
    change(undo, log, "Second");
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Second");
    undo.undo();
    undo.undo();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.redoMenuItemTitle(), "Redo First");
    undo.redo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo Second", "undo First", "redo First"}));
    EXPECT_EQ(undo.redoActionName(), "Second");

    // `Second` could still be redone at this point, so the check that follows shows it being
    // dropped.
    change(undo, log, "Third");
    EXPECT_FALSE(undo.canRedo()) << "a new change ends what could be redone";
    EXPECT_EQ(undo.undoActionName(), "Third");
}

TEST(UndoManager, NestedGroupsAreOneStepAndEmptyGroupsNone) {
    UndoManager undo;
    std::vector<std::string> log;
    undo.beginUndoGrouping();
    // Each call opens and closes a group inside the outer one, which must not become a step by
    // itself.
    change(undo, log, "Move");
    change(undo, log, "Rename");
    EXPECT_EQ(undo.groupingLevel(), 1);
    EXPECT_FALSE(undo.canUndo()) << "not while a group is open";
    undo.undo();
    EXPECT_TRUE(log.empty());
    undo.endUndoGrouping();
    // If this empty pair counted as a step, the `undo` below would use it up and the log would
    // stay empty.
    undo.beginUndoGrouping();
    undo.endUndoGrouping();
    undo.endUndoGrouping();  // one too many changes nothing
    undo.undo();
    EXPECT_EQ(log, (std::vector<std::string>{"undo Rename", "undo Move"})) << "newest first";
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());
    EXPECT_FALSE(undo.isUndoing());
}
