// FilesSettingsPane.hpp - the Files tab: what the sidebar shows, quick notes, and what a dropped
// Markdown file does.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "ui/FolderChoice.hpp"
#include "ui/PaneTable.hpp"
#include "ui/SettingsPaneView.hpp"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk

namespace tovra {

class Defaults;

class FilesSettingsPane final : public SettingsPaneView {
public:
    struct Hooks {
        /// The window the chooser belongs to; none in tests.
        std::function<Gtk::Window*()> parent;
        /// Empty: the desktop's folder chooser.
        ChooseFolderFn chooseFolder;
        /// The folder quick notes would go to now, where the chooser opens.
        std::function<std::filesystem::path()> quickNoteFolder;
        /// Empty: the user's home folder.
        std::filesystem::path home;
    };

    static const PaneTable& table();

    FilesSettingsPane(Defaults& defaults, int width, Hooks hooks);
    ~FilesSettingsPane() override;
    Gtk::Widget& widget() override { return form_.widget(); }
    const PaneForm& form() const { return form_; }

    /// "Choose…" of the quick-note folder.
    void chooseQuickNoteFolder();
    /// The chooser's answer: a folder is stored as its full path; none changes nothing.
    void quickNoteFolderChosen(const std::optional<std::filesystem::path>& folder);

    // For tests.
    Gtk::Label& folderText() const { return *folderText_; }
    Gtk::Button& chooseButton() const { return *choose_; }
    Gtk::Button& useDefaultButton() const { return *useDefault_; }

private:
    void addSaveIn(const PaneRow& row, FormSection& section);
    void showSaveIn();

    Defaults& defaults_;
    Hooks hooks_;
    Gtk::Label* folderText_ = nullptr;
    Gtk::Button* choose_ = nullptr;
    Gtk::Button* useDefault_ = nullptr;
    sigc::connection changed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    PaneForm form_;
};

}  // namespace tovra
