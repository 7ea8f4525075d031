// ImagesSettingsPane.hpp - the Images tab: where dropped, pasted and downloaded images go, how
// the text refers to them, and how they are uploaded.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "ui/FolderChoice.hpp"
#include "ui/PaneTable.hpp"
#include "ui/SettingsPaneView.hpp"

namespace Gtk {
class Button;
}

namespace tovra {

class ImagesSettingsPane final : public SettingsPaneView {
public:
    struct Hooks {
        /// The window the chooser belongs to; none in tests.
        std::function<Gtk::Window*()> parent;
        /// Empty: the desktop's folder chooser.
        ChooseFolderFn chooseFolder;
        /// Empty: the user's home folder.
        std::filesystem::path home;
    };

    static const PaneTable& table();

    ImagesSettingsPane(Defaults& defaults, int width, Hooks hooks);
    Gtk::Widget& widget() override { return form_.widget(); }
    const PaneForm& form() const { return form_; }

    /// "Choose…" of the custom folder.
    void chooseCustomFolder();
    /// The chooser's answer: a folder is stored with the home folder as "~"; none changes nothing.
    void customFolderChosen(const std::optional<std::filesystem::path>& folder);
    Gtk::Button& chooseButton() const { return *choose_; }

private:
    void addFolder(const PaneRow& row, FormSection& section);

    Defaults& defaults_;
    Hooks hooks_;
    Gtk::Button* choose_ = nullptr;
    // The chooser may answer after the pane went.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    PaneForm form_;
};

}  // namespace tovra
