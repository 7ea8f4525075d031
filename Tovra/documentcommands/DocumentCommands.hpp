// DocumentCommands.hpp - the document's own commands of a window: Save and its panel, Duplicate,
// Rename…, Move To…, Revert to Saved and Revert To, the Text Encoding menu with Convert to
// UTF-8, and the unlock alert of a refused edit.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/WindowFeature.hpp"

namespace Gtk {
class Popover;
}  // namespace Gtk

namespace tovra {

class SaveFailure;

class DocumentCommands final : public WindowFeature {
public:
    explicit DocumentCommands(WindowContext& context);
    ~DocumentCommands() override;

    /// Save, Duplicate, Rename…, Move To…, Revert to Saved, Revert To and the Text Encoding
    /// items, and the page's refused edits.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    /// The document's name, edited state, encoding or lock may have changed: the actions follow.
    void documentStateChanged() override;

    /// Pushes the document's command states to the feature's actions.
    void refreshDocumentActions();
    /// Revert to Saved, once the user said so in the window's question.
    void revertToSaved();
    /// Convert to UTF-8: asks which reading of the file is right, unless it converts at once.
    void convertToUTF8();
    /// A refused edit on a read-only page: the unlock alert, when it applies.
    void askToUnlock();
    /// The document's copy in a window of its own.
    void duplicateDocument();
    /// Save: the own file, or for an untitled document the save panel.
    void saveDocument();
    /// The document under a new name or in a new place, chosen in the save panel.
    void saveDocumentAs();
    /// Move To…: a panel for the new place of the document's file.
    void moveDocument();
    /// Rename…: a field under the window's title for the file's new name, in the same folder.
    void renameDocument();
    /// The field of Rename… while it is open, or null.
    Gtk::Popover* renamePopover() const noexcept { return renamePopover_; }
    /// Where links to the document's file are rewritten when it moves: the sidebar root of its
    /// first window; none: the file's own folder.
    std::optional<std::filesystem::path> linkRoot() const;

private:
    // Reports a failed save on the window.
    std::function<void(std::optional<SaveFailure>)> savedOrShown();
    // Saves the document (`hadFile`: a saved one, as Save As) where the save panel says.
    void saveWithPanel(const std::string& title, const std::string& name,
                       const std::optional<std::filesystem::path>& folder, bool hadFile);
    // Rename…: `text` as typed, for the file that was at `from`.
    void renameFileTo(const std::filesystem::path& from, const std::string& text);

    // The feature's own group; its window's controller keeps it longer than the feature.
    Gio::ActionMap* actions_ = nullptr;
    Gtk::Popover* renamePopover_ = nullptr;
};

std::shared_ptr<WindowFeature> makeDocumentCommands(WindowContext& context);

}  // namespace tovra
