// ExportProfilesSection.hpp - the export profiles in the Export settings: a row per profile with
// its format and Edit…, and Add Profile…. The list and the stored profiles follow each other.
#pragma once

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "export/ExportDestination.hpp"
#include "export/ExportProfileEditor.hpp"

namespace Gtk {
class Button;
class ListBox;
class Widget;
}  // namespace Gtk

namespace tovra {

class Defaults;
class FormSection;

class ExportProfilesSection final {
public:
    struct Hooks {
        /// The built-in themes in their order, then the user's by label; empty: none but the
        /// document's own.
        std::function<std::vector<ThemeChoice>()> themes;
        /// Empty: the desktop's folder chooser.
        ChooseFolder chooseFolder;
    };

    /// Reads the stored profiles now. Main thread; `defaults` outlives the section.
    ExportProfilesSection(Defaults& defaults, Hooks hooks);
    ~ExportProfilesSection();
    ExportProfilesSection(const ExportProfilesSection&) = delete;
    ExportProfilesSection& operator=(const ExportProfilesSection&) = delete;

    /// The section, header and footer included; the widget tree owns it.
    Gtk::Widget& widget();

    /// Appends "Profile N" and opens the editor on it.
    void add();
    /// Opens the editor on the profile at `position`, over the window that shows the section.
    void edit(std::size_t position);

    // For tests.
    const std::vector<ExportProfile>& profiles() const noexcept { return profiles_; }
    Gtk::ListBox& list() { return *list_; }
    Gtk::Button& addButton() { return *add_; }
    /// The editor on show, or null.
    ExportProfileEditor* editor() const noexcept { return editing_ ? editor_.get() : nullptr; }

private:
    /// The list changed here: stored, then shown.
    void changed();
    /// The stored profiles changed: taken when they differ.
    void follow();
    void showRows();

    Defaults& defaults_;
    Hooks hooks_;
    std::unique_ptr<FormSection> section_;
    Gtk::ListBox* list_ = nullptr;
    Gtk::Button* add_ = nullptr;
    std::vector<ExportProfile> profiles_;
    std::optional<std::size_t> editing_;
    std::shared_ptr<ExportProfileEditor> editor_;
    sigc::connection stored_;
    sigc::connection release_;
};

}  // namespace tovra
