// ExportProfileEditor.hpp - the window that edits one export profile: its name, format, theme,
// destination, folder, extra HTML and Pandoc arguments, with Delete Profile, Cancel and Done.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/ExportDestination.hpp"

namespace Gtk {
class Box;
class Button;
class DropDown;
class Entry;
class Label;
class TextView;
class Window;
}  // namespace Gtk

namespace tovra {

/// One theme the editor offers: the identifier a profile stores and the label shown.
struct ThemeChoice {
    std::string id;
    std::string label;
};

/// Asks for a folder over `parent`; `chosen` gets it, or nothing when cancelled.
using ChooseFolder = std::function<void(Gtk::Window* parent, std::function<void(std::optional<std::filesystem::path>)> chosen)>;

class ExportProfileEditor final : public std::enable_shared_from_this<ExportProfileEditor> {
public:
    struct Hooks {
        /// Done: the edited profile.
        std::function<void(ExportProfile)> save;
        /// Delete Profile.
        std::function<void()> remove;
        /// The window closed, in any way; runs after save or remove.
        std::function<void()> closed;
        ChooseFolder chooseFolder;
    };
    /// The editor's width, in pixels.
    static constexpr int kWidth = 460;

    /// Shows a modal window over `parent` on a copy of `profile`; `themes` follow "The
    /// document’s" in the Theme picker.
    static std::shared_ptr<ExportProfileEditor> open(ExportProfile profile, std::vector<ThemeChoice> themes,
                                                     Gtk::Window* parent, Hooks hooks);
    ~ExportProfileEditor();
    ExportProfileEditor(const ExportProfileEditor&) = delete;
    ExportProfileEditor& operator=(const ExportProfileEditor&) = delete;

    Gtk::Window& window() { return *window_; }
    /// The working copy.
    const ExportProfile& profile() const noexcept { return profile_; }

    void done();
    void cancel();
    void deleteProfile();

    // For tests: the controls and the rows that show only for some formats.
    struct Controls {
        Gtk::Entry* name = nullptr;
        Gtk::DropDown* format = nullptr;
        Gtk::DropDown* theme = nullptr;
        Gtk::DropDown* destination = nullptr;
        Gtk::Label* folder = nullptr;
        Gtk::Button* chooseFolder = nullptr;
        Gtk::TextView* head = nullptr;
        Gtk::TextView* body = nullptr;
        Gtk::Entry* pandocArgs = nullptr;
        Gtk::Button* deleteButton = nullptr;
        Gtk::Button* cancelButton = nullptr;
        Gtk::Button* doneButton = nullptr;
        Gtk::Box* themeRow = nullptr;
        Gtk::Box* folderRow = nullptr;
        Gtk::Box* headRow = nullptr;
        Gtk::Box* bodyRow = nullptr;
        Gtk::Box* pandocRow = nullptr;
    };
    const Controls& controls() const noexcept { return controls_; }

private:
    ExportProfileEditor(ExportProfile profile, std::vector<ThemeChoice> themes, Hooks hooks);
    void build(Gtk::Window* parent);
    /// Shows the rows the shown format and destination have.
    void showFields();
    void showFolder();
    std::string shownFormat() const;
    void close();

    ExportProfile profile_;
    std::vector<ThemeChoice> themes_;
    Hooks hooks_;
    std::unique_ptr<Gtk::Window> window_;
    Controls controls_;
    bool closing_ = false;
};

}  // namespace tovra
