// CommandRules.hpp - the window's facts, and whether each editor command and the window's own
// items are enabled, with their titles, check marks and tool tips: pure functions of the
// window's state, applied after every change of that state. Features rule their own actions.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "editor/EditorLimits.hpp"
#include "settings/ViewModes.hpp"

namespace tovra {

/// Each editor command has a window action of its own ("win.cmd-strong"), so GTK can disable
/// one menu item and its key without the others.
inline constexpr std::string_view kCommandActionPrefix = "cmd-";
inline std::string commandAction(std::string_view id) { return std::string(kCommandActionPrefix).append(id); }

/// The AI actions' menu rows share one window action per tag ("win.aiAction-2"), with the
/// action's name as target: GTK enables an action for all its targets at once.
inline constexpr std::string_view kAIActionPrefix = "aiAction-";
inline std::string aiAction(int tag) { return std::string(kAIActionPrefix).append(std::to_string(tag)); }
/// The tags 0–4 of the AI actions: text, table, image, diagram, metadata.
inline constexpr int kAITags = 5;


/// The state a rule reads; filled afresh by the window before every validation.
struct CommandFacts {
    /// Command identifier → flag ("enabled", "checked"), as the page last reported.
    const std::map<std::string, std::map<std::string, bool>>* commands = nullptr;
    bool attached = false;
    bool hasDocument = false;
    bool readOnly = false;
    /// The document has a file (it is not untitled).
    bool hasFile = false;
    /// The document shows a conflict review in some window, or a conflict is being decided.
    bool conflictReview = false;
    /// The view mode the page last reported ("live", "source"), empty before one.
    std::string viewMode;
    /// The settings `insertForms` and `obsidian`.
    bool insertForms = false;
    bool obsidian = false;
    /// A text field of ours (a rename or find field) has the keyboard.
    bool fieldActive = false;
    /// That field's undo history, when it has one.
    bool fieldCanUndo = false, fieldCanRedo = false;
    /// A sidebar item is being renamed.
    bool renaming = false;
    /// File operations can be undone from here (the file list has the keyboard), with their
    /// titles.
    bool fileUndo = false;
    bool fileCanUndo = false, fileCanRedo = false;
    std::string fileUndoTitle, fileRedoTitle;
    /// The selection is not empty; and the focused text field's, while one has the keyboard.
    bool selection = false;
    bool fieldSelection = false;
    /// Reading mode may be switched (a Unicode or confirmed encoding and an unlocked file), and
    /// is on.
    bool readingAllowed = true;
    bool reading = false;
    /// A right click less than `kContextClickFresh` ago, and what it hit.
    struct Click {
        bool table = false, link = false, inlineLink = false, code = false, selection = false;
    };
    std::optional<Click> freshClick;
    /// The focused text field of ours takes typing.
    bool fieldEditable = false;
    /// The clipboard offers text.
    bool clipboardText = false;
    /// The sidebar column is shown (or sliding in), and what it shows; none without a sidebar.
    bool sidebarShown = false;
    std::optional<SidebarMode> sidebarMode;
    /// The sidebar's file view (none without a sidebar) and whether it has a root folder.
    std::optional<FileView> fileView;
    bool hasRoot = false;
    /// AI actions may run on the document (AI on, and its file outside the excluded folders).
    bool aiAllowed = false;

    bool enabled(const std::string& id) const;
    bool checked(const std::string& id) const;
    bool editable() const { return attached && !readOnly; }
    /// The page takes what a menu item types into it: editable, and no field of ours has the
    /// keyboard.
    bool pageTakesTyping() const { return editable() && !fieldActive; }
    bool readOnlyDocument() const { return hasDocument && readOnly; }
    /// An AI action may start: attached, no field of ours has the keyboard, and AI may run on
    /// the document.
    bool aiReady() const { return attached && !fieldActive && aiAllowed; }
};

/// What validation decided for one item; a title or tool tip that is not set stays as it is.
struct ItemState {
    bool enabled = true;
    std::optional<std::string> title;
    std::optional<bool> checked;
    /// Set to the empty text to remove the tool tip.
    std::optional<std::string> toolTip;
    /// For an action with one item per value: the value whose item carries the mark.
    std::optional<std::string> choice;
    bool operator==(const ItemState&) const = default;
};

namespace CommandRules {

/// An item that forwards the editor command `id` to the page.
ItemState command(const std::string& id, const CommandFacts& facts);

/// The sidebar's items "showFileTree" and "showOutline": checked while the sidebar shows
/// `mode`.
ItemState sidebarItem(SidebarMode mode, const CommandFacts& facts);
/// The file view items: enabled with a root folder, the window's view marked.
ItemState fileViewItem(const CommandFacts& facts);

/// Where a forwarded command goes when chosen.
enum class Route { Field, FileUndo, Page, Nothing };
Route route(const std::string& id, const CommandFacts& facts);

/// The commands that stay usable in a read-only document.
bool readOnlySafe(std::string_view id);

}  // namespace CommandRules

}  // namespace tovra
