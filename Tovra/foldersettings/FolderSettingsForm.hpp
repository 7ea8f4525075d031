// FolderSettingsForm.hpp - the form of one project folder's settings: five fields over the
// display-free WorkspaceFolderSettings, the red error text, and Revert and Save.
#pragma once

#include <filesystem>
#include <memory>

namespace Gtk {
class Box;
class Button;
class Entry;
class Label;
class Revealer;
class Switch;
class Window;
}  // namespace Gtk

namespace tovra {

class WorkspaceFolderSettings;

/// Main thread only; lives as long as its widgets are on show.
class FolderSettingsForm {
public:
    explicit FolderSettingsForm(const std::filesystem::path& root);
    ~FolderSettingsForm();
    FolderSettingsForm(const FolderSettingsForm&) = delete;
    FolderSettingsForm& operator=(const FolderSettingsForm&) = delete;

    /// The form's content; it reads the folder when it is first mapped.
    Gtk::Box& content() noexcept { return *widgets_.content; }
    /// Makes Save the window's default widget, so Return in a field saves.
    void setDefaultIn(Gtk::Window& window);
    const WorkspaceFolderSettings& model() const noexcept { return *model_; }

    struct Widgets {
        Gtk::Box* content = nullptr;
        Gtk::Entry* inbox = nullptr;
        Gtk::Entry* templates = nullptr;
        Gtk::Switch* useDailyNotes = nullptr;
        Gtk::Revealer* dailyRows = nullptr;
        Gtk::Entry* journal = nullptr;
        Gtk::Entry* dailyTemplate = nullptr;
        Gtk::Label* error = nullptr;
        Gtk::Button* revert = nullptr;
        Gtk::Button* save = nullptr;
    };
    /// The form's widgets (they belong to `content`).
    const Widgets& widgets() const noexcept { return widgets_; }

private:
    void build();
    /// Puts the model's fields, error and button states into the widgets.
    void showModel();
    void updateButtons();

    std::unique_ptr<WorkspaceFolderSettings> model_;
    // The form's own: the window lets go of it when the next form comes in.
    std::unique_ptr<Gtk::Box> content_;
    Widgets widgets_;
    bool showing_ = false;  // the widgets are being filled from the model
};

}  // namespace tovra
