// PrefsObserver.cpp - snapshots compared in a fixed order on every change signal.
#include "settings/PrefsObserver.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Packs the four settings, in fixed order, into one string, so that `changed` needs a single
// comparison. Unset filters become null, which keeps each value at its own position. The `replace`
// handler matters because `dump` otherwise throws on text that is not valid UTF-8.
std::string folderTreeSnapshot(const Defaults& d) {
    const json values = {d.get(keys::showHiddenFiles), d.find(keys::showTagsSection).value_or(false),
                         d.value(keys::treeFilter.name).value_or(json()), d.value(keys::treeFilterPatterns.name).value_or(json())};
    return values.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string editorSnapshot(const Defaults& d, const Prefs::ThemeLookup& lookup) {
    return Prefs::editorSettings(d, Prefs::currentTheme(d, lookup)).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

// Holds the last seen value of each watched setting. Members are initialised in the order declared
// here, so `d` and `themeLookup` must stay above the snapshots that read through them.
struct PrefsObserver::State {
    Defaults& d;
    Hooks hooks;
    Prefs::ThemeLookup themeLookup;
    std::optional<Appearance> appearance;
    bool spellCheck;
    bool subfolders;
    std::string folderTree;
    std::string editor;
    sigc::connection connection;

    State(Defaults& defaults, Hooks h, Prefs::ThemeLookup lookup)
        : d(defaults),
          hooks(std::move(h)),
          themeLookup(std::move(lookup)),
          appearance(d.find(keys::appAppearance)),
          spellCheck(d.find(keys::spellCheck).value_or(false)),
          subfolders(d.get(keys::notesListSubfolders)),
          folderTree(folderTreeSnapshot(d)),
          editor(editorSnapshot(d, themeLookup)) {}

    // Each block stores the new value before it calls the hook, so if a hook's own write leads
    // back here, the same change is not reported twice.
    void changed() {
        // Compares the optionals, so going from unset to set counts as a change even when the
        // resulting appearance is the same.
        if (auto now = d.find(keys::appAppearance); now != appearance) {
            appearance = now;
            if (hooks.applyAppearance) hooks.applyAppearance(Prefs::appearance(d));
        }
        if (const bool now = d.find(keys::spellCheck).value_or(false); now != spellCheck) {
            spellCheck = now;
            if (hooks.applySpellCheck) hooks.applySpellCheck(now);
        }
        if (hooks.filesSettingsChanged) hooks.filesSettingsChanged();
        if (const bool now = d.get(keys::notesListSubfolders); now != subfolders) {
            subfolders = now;
            if (hooks.notesListSubfoldersChanged) hooks.notesListSubfoldersChanged(now);
        }
        if (auto now = folderTreeSnapshot(d); now != folderTree) {
            folderTree = std::move(now);
            if (hooks.folderTreeChanged) hooks.folderTreeChanged();
        }
        // The theme lookup runs again each time, so a different theme in force changes the
        // snapshot even when the stored `theme` does not.
        if (auto now = editorSnapshot(d, themeLookup); now != editor) {
            editor = std::move(now);
            if (hooks.editorSettingsChanged) hooks.editorSettingsChanged();
        }
    }
};

PrefsObserver::PrefsObserver(Defaults& defaults, Hooks hooks, Prefs::ThemeLookup themeLookup)
    : state_(std::make_unique<State>(defaults, std::move(hooks), std::move(themeLookup))) {
    // The slot keeps a bare pointer to the state. It stays valid because the state lives on the
    // heap for as long as the observer does.
    state_->connection = defaults.signalChanged().connect([state = state_.get()] { state->changed(); });
}

// Destroying a `sigc::connection` does not disconnect it, so this must happen before `state_` is
// freed; otherwise the next signal would call into a deleted state.
PrefsObserver::~PrefsObserver() { state_->connection.disconnect(); }

}  // namespace tovra
