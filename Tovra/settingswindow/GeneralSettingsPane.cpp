// GeneralSettingsPane.cpp
#include "settingswindow/GeneralSettingsPane.hpp"

#include <gtkmm.h>

#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "ui/GroupedForm.hpp"
#include "ui/PrefControls.hpp"

namespace tovra {

namespace {

using Localization::title;

// Lays out the general settings as a grouped form. Most controls are bound to keys in Defaults
// through PrefControls, while the update switches mirror the updater's own state and the backup
// buttons call hooks. Sections for crash reports and updates appear only when the hooks supply an
// address or an updater. The update switches are filled by loadUpdates(), which raises loading_ so
// that their change handlers do not take its writes for the user's.
template <class T>
std::string key(const Key<T>& typed) {
    return std::string(typed.name);
}

// Only the label goes through title(). The second string is the value that is stored, and
// localizing it would change what is written.
std::vector<PrefChoice> choices(std::initializer_list<std::pair<const char*, const char*>> items) {
    std::vector<PrefChoice> out;
    for (const auto& [label, value] : items) out.push_back({title(label), value});
    return out;
}

}  // namespace

// The hooks are moved into hooks_ first, so the body and its callbacks use the member and not the
// emptied parameter.
GeneralSettingsPane::GeneralSettingsPane(Defaults& defaults, int width, Hooks hooks)
    : defaults_(defaults), hooks_(std::move(hooks)), form_(std::make_unique<GroupedForm>(width)) {
    auto& opening = form_->addSection(title("Opening"));
    opening.addRow(title("Open documents in"),
                   PrefControls::makeDropDown(defaults, key(keys::defaultMode),
                                              choices({{"Live Preview", "live"}, {"Markdown Source", "source"}}),
                                              settingText(keys::defaultMode.fallback)));
    // No help text here: the system setting it would name is another platform's.
    opening.addRow(title("When Tovra opens"),
                   PrefControls::makeDropDown(defaults, key(keys::onLaunch),
                                              choices({{"Reopen previous windows", "restore"},
                                                       {"Open a new document", "new"},
                                                       {"As in System Settings", "system"}}),
                                              settingText(keys::onLaunch.fallback)));

    auto& saving = form_->addSection(title("Saving"));
    saving.addRow(title("Line endings of new documents"),
                  PrefControls::makeDropDown(defaults, key(keys::newFileLineEndings),
                                             choices({{"macOS and Unix (LF)", "lf"}, {"Windows (CRLF)", "crlf"}}),
                                             settingText(keys::newFileLineEndings.fallback)),
                  title("Documents you open keep their own line endings and encoding."));
    saving.addRow(title("End with a line break when saving"), PrefControls::makeSwitch(defaults, key(keys::finalNewline), keys::finalNewline.fallback),
                  title("Autosave leaves the text as typed."));

    // No callback, no address and an empty address come to the same thing: the section is left out
    // and no crash switch is made.
    const auto address = hooks_.crashAddress ? hooks_.crashAddress() : std::nullopt;
    if (address && !address->empty()) {
        auto& privacy = form_->addSection(title("Privacy"));
        privacy_ = &privacy.widget();
        crashSwitch_ = &PrefControls::makeSwitch(defaults, key(keys::sendCrashReports), keys::sendCrashReports.fallback);
        privacy.addRow(title("Send crash reports"), *crashSwitch_,
                       title("Reports don’t include your documents or file names."));
        // Connected after the binding, so the key holds the new value when this runs.
        crashSwitch_->property_active().signal_changed().connect([this] {
            // Runs on each flip of the switch, in either direction. Turning it on starts the
            // reports unless they are already running; turning it off finds no consent and does
            // nothing here. A missing crashConsented counts as no, a missing crashRunning as not
            // running.
            const bool consented = hooks_.crashConsented && hooks_.crashConsented();
            const bool running = hooks_.crashRunning && hooks_.crashRunning();
            if (consented && !running && hooks_.startCrashReports) hooks_.startCrashReports();
        });
    }

    // The only call of addUpdates(), which relies on this check: it and loadUpdates() use the
    // updater without testing it again.
    if (hooks_.updater) addUpdates();

    auto& backup = form_->addSection(title("Backup"));
    // Managed widgets belong to the container they are added to, so the pane does not delete them.
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_valign(Gtk::Align::CENTER);
    auto* exportButton = Gtk::make_managed<Gtk::Button>(title("Export Settings…"));
    auto* importButton = Gtk::make_managed<Gtk::Button>(title("Import Settings…"));
    exportButton->signal_clicked().connect([this] {
        if (hooks_.exportSettings) hooks_.exportSettings();
    });
    importButton->signal_clicked().connect([this] {
        if (hooks_.importSettings) hooks_.importSettings();
    });
    buttons->append(*exportButton);
    buttons->append(*importButton);
    backup.addWidget(*buttons);
}

GeneralSettingsPane::~GeneralSettingsPane() = default;

Gtk::Widget& GeneralSettingsPane::widget() { return form_->widget(); }

void GeneralSettingsPane::addUpdates() {
    auto& section = form_->addSection(title("Software Update"));
    updates_ = &section.widget();
    // Plain switches and not PrefControls ones, because their values live in the updater and not
    // under a key in Defaults.
    check_ = Gtk::make_managed<Gtk::Switch>();
    install_ = Gtk::make_managed<Gtk::Switch>();
    check_->set_valign(Gtk::Align::CENTER);
    install_->set_valign(Gtk::Align::CENTER);
    section.addRow(title("Check for updates automatically"), *check_);
    section.addRow(title("Download and install updates automatically"), *install_,
                   title("Updates install when you quit Tovra."));
    checkNow_ = Gtk::make_managed<Gtk::Button>(title("Check Now"));
    checkNow_->set_halign(Gtk::Align::START);
    section.addWidget(*checkNow_);

    check_->property_active().signal_changed().connect([this] {
        // loadUpdates() sets the switches itself, which fires this signal; without the check it
        // would call back into loadUpdates() in the middle of loading.
        if (loading_) return;
        auto& updater = *hooks_.updater;
        if (updater.automaticallyChecks() != check_->get_active()) updater.setAutomaticallyChecks(check_->get_active());
        // Reads back what the updater now holds, and greys or frees the install switch to match.
        loadUpdates();
    });
    // No reload here, since no other control depends on this switch.
    install_->property_active().signal_changed().connect([this] {
        if (loading_) return;
        auto& updater = *hooks_.updater;
        if (updater.automaticallyDownloads() != install_->get_active())
            updater.setAutomaticallyDownloads(install_->get_active());
    });
    checkNow_->signal_clicked().connect([this] { hooks_.updater->checkNow(); });
    // The updater may have changed them meanwhile: read afresh whenever the section shows.
    updates_->signal_map().connect([this] { loadUpdates(); });
    // Fills the switches at once, as the map signal comes only when the section is shown.
    loadUpdates();
}

// Copies the updater's state into both switches and never the other way. Call it only after
// addUpdates() has made them.
void GeneralSettingsPane::loadUpdates() {
    loading_ = true;
    auto& updater = *hooks_.updater;
    check_->set_active(updater.automaticallyChecks());
    install_->set_active(updater.automaticallyDownloads());
    // Follows the check switch, so it has to come after that one is set. With checks off, the
    // install switch is greyed but still shows the updater's value.
    install_->set_sensitive(check_->get_active());
    // Lowered last, once both switches are set; left up, it would make the handlers ignore the
    // user's changes.
    loading_ = false;
}

}  // namespace tovra
