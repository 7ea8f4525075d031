// EditorCommandsFeature.hpp - the editor commands of a window: one action per editor command of
// the menus, the date and time at the caret, reading mode and showing the file in the file
// manager.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "editor/WindowFeature.hpp"
#include "editorcommands/EarlyKeys.hpp"

namespace tovra {

struct BridgeMessage;

class EditorCommandsFeature final : public WindowFeature {
public:
    explicit EditorCommandsFeature(WindowContext& context);

    /// One action per editor command of the application's menus ("cmd-<id>"), the menus' and
    /// context menu's "tovraCommand", Date & Time, Reading Mode, Show in File Manager, and the
    /// page's insert.native.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    /// Enables and retitles the editor commands by the menu rules.
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();
    /// Until the new page holds the document, what is typed into the window is kept.
    void viewInstalled() override;
    /// The page holds the document: what was typed meanwhile goes in, as typed.
    void pageAttached() override;

    /// A chosen editor command: undo and redo go to a focused text field first; other commands
    /// wait while one has the keyboard; the rest goes to the page.
    void performCommand(const std::string& commandId);
    /// Inserts the date and time in the user's format at the page's selection, as if typed.
    void insertDate();
    /// Turns reading mode on or off for every view of the document.
    void toggleReading();
    /// Shows the document's file in the file manager, or opens its folder.
    void showInFileManager();

private:
    void insertNative(const BridgeMessage& message);

    // The feature's own group; its window's controller keeps it longer than the feature.
    Gio::ActionMap* actions_ = nullptr;
    // The editor commands that have an action of the feature's, in the menus' order.
    std::vector<std::string> commandIds_;
    EarlyKeys earlyKeys_;
};

std::shared_ptr<WindowFeature> makeEditorCommands(WindowContext& context);

}  // namespace tovra
