// GeneralSettingsPane.hpp - the first tab: how documents open and new ones are saved, the consent
// to crash reports and the update settings where the application has them, and the backup.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settingswindow/SettingsWindow.hpp"

namespace Gtk {
class Box;
class Button;
class Switch;
}  // namespace Gtk

namespace tovra {

class Defaults;
class FormSection;
class GroupedForm;

/// The application's updater, where it has one: its two settings live there, not in the store.
class Updater {
public:
    virtual ~Updater() = default;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual bool automaticallyDownloads() const = 0;
    virtual void setAutomaticallyDownloads(bool on) = 0;
    /// Checks for updates now, as the application's own command does.
    virtual void checkNow() = 0;
};

class GeneralSettingsPane final : public SettingsPaneView {
public:
    struct Hooks {
        /// The crash-reporting address; the Privacy section shows only with a non-empty one.
        std::function<std::optional<std::string>()> crashAddress;
        /// An address exists and the user said yes.
        std::function<bool()> crashConsented;
        std::function<bool()> crashRunning;
        std::function<void()> startCrashReports;
        /// None: no Software Update section. Outlives the pane.
        Updater* updater = nullptr;
        /// "Export Settings…" and "Import Settings…".
        std::function<void()> exportSettings;
        std::function<void()> importSettings;
    };

    GeneralSettingsPane(Defaults& defaults, int width, Hooks hooks);
    ~GeneralSettingsPane() override;

    Gtk::Widget& widget() override;

    // For tests: the sections and update controls, null where the pane has none.
    Gtk::Box* privacySection() const noexcept { return privacy_; }
    Gtk::Box* updateSection() const noexcept { return updates_; }
    Gtk::Switch* crashSwitch() const noexcept { return crashSwitch_; }
    Gtk::Switch* checkSwitch() const noexcept { return check_; }
    Gtk::Switch* installSwitch() const noexcept { return install_; }
    Gtk::Button* checkNowButton() const noexcept { return checkNow_; }

private:
    void addUpdates();
    // Shows the updater's two settings; `install` greys while checks are off.
    void loadUpdates();

    Defaults& defaults_;
    Hooks hooks_;
    std::unique_ptr<GroupedForm> form_;
    Gtk::Box* privacy_ = nullptr;
    Gtk::Box* updates_ = nullptr;
    Gtk::Switch* crashSwitch_ = nullptr;
    Gtk::Switch* check_ = nullptr;
    Gtk::Switch* install_ = nullptr;
    Gtk::Button* checkNow_ = nullptr;
    bool loading_ = false;
};

}  // namespace tovra
