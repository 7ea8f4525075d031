// PrefsObserver.hpp - the one observer that turns settings changes into interface updates.
#pragma once

#include <functional>
#include <memory>

#include "settings/Prefs.hpp"

namespace tovra {

class Defaults;

/// Listens to a store's change signal and calls the hooks whose settings changed since the
/// last signal. Snapshots keep unrelated writes (window frames and the like) from reaching
/// windows and pages; there is no timer and no debounce. Missing hooks are skipped.
class PrefsObserver {
public:
    struct Hooks {
        /// `appAppearance` changed.
        std::function<void(Appearance)> applyAppearance;
        /// `spellCheck` changed; spelling is one switch for all web views of the process.
        std::function<void(bool)> applySpellCheck;
        /// Every change: the file-list settings (`fileView`, `fileSort`, `notesSort`) compare
        /// with their own snapshot.
        std::function<void()> filesSettingsChanged;
        /// `notesListSubfolders` changed: notes lists that show a folder list it again.
        std::function<void(bool)> notesListSubfoldersChanged;
        /// `showHiddenFiles`, `showTagsSection`, `treeFilter` or `treeFilterPatterns` changed:
        /// sidebars forget their loaded folders and refresh.
        std::function<void()> folderTreeChanged;
        /// The editor settings payload changed: every editor window applies its settings.
        std::function<void()> editorSettingsChanged;
    };

    /// Takes the snapshots now and connects to `defaults`, which must outlive the observer.
    /// `themeLookup` tells the theme in force for the editor settings payload.
    PrefsObserver(Defaults& defaults, Hooks hooks, Prefs::ThemeLookup themeLookup = {});
    ~PrefsObserver();
    PrefsObserver(const PrefsObserver&) = delete;
    PrefsObserver& operator=(const PrefsObserver&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tovra
