// FolderSettingsWindow.hpp - the one window in which a project folder's own settings are edited:
// kept for the whole run (closing hides it), given a fresh form for each folder it shows.
#pragma once

#include <filesystem>
#include <memory>

#include <glibmm/refptr.h>

namespace Gtk {
class Application;
class Window;
}  // namespace Gtk

namespace tovra {

class FolderSettingsForm;

/// One per application. Main thread only.
class FolderSettingsWindow {
public:
    /// The window joins `application` (may be null) when it is first made.
    explicit FolderSettingsWindow(Glib::RefPtr<Gtk::Application> application);
    ~FolderSettingsWindow();
    FolderSettingsWindow(const FolderSettingsWindow&) = delete;
    FolderSettingsWindow& operator=(const FolderSettingsWindow&) = delete;

    /// Shows the settings of the project folder `root` in a new form, which reads them as it
    /// comes on screen; edits not saved in the form shown before are dropped. A window already
    /// on screen stays where it is.
    void show(const std::filesystem::path& root);

    /// The window and its form; null before the first show.
    Gtk::Window* window() const noexcept;
    FolderSettingsForm* form() const noexcept { return form_.get(); }

private:
    Glib::RefPtr<Gtk::Application> application_;
    std::unique_ptr<Gtk::Window> window_;
    std::unique_ptr<FolderSettingsForm> form_;
};

}  // namespace tovra
