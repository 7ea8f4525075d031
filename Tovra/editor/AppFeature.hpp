// AppFeature.hpp - a subsystem as the application holds it: made once per process, it owns the
// subsystem's process services, makes its part of every editor window, and adds its settings
// panes and its rows of the main menu.
#pragma once

#include <vector>

#include "editor/WindowFeature.hpp"
#include "ui/SettingsPaneView.hpp"

namespace tovra {

class Defaults;
class MainQueue;
class MenuSections;
class Scheduler;
struct DocumentHooks;
struct EditorServices;

/// What every app feature is made with; all of it outlives the features.
struct AppFeatureServices {
    Defaults& defaults;
    Scheduler& scheduler;
    const MainQueue& mainQueue;
};

/// Main thread only. Made at start-up once the settings are read; goes before the menu bar and
/// the settings window, which its sections and panes are given to.
class AppFeature {
public:
    AppFeature() = default;
    virtual ~AppFeature() = default;
    AppFeature(const AppFeature&) = delete;
    AppFeature& operator=(const AppFeature&) = delete;

    /// Where the feature's window parts are made among the window's other features.
    enum class WindowPartsPlace {
        withSubsystems,  // after the window's toolbar arrangement, before its folder actions
        afterChecks,     // after the window's checks, before the AI document's part
    };

    /// The feature's parts of every editor window, made with each tab in this order; none: it
    /// has no part there.
    virtual std::vector<WindowFeatureMaker> makeWindowFeatures() const { return {}; }
    virtual WindowPartsPlace windowPartsPlace() const { return WindowPartsPlace::withSubsystems; }
    /// Puts the feature's process services and window hooks in what the windows are given; its
    /// services are made on the first call and shared by every later one.
    virtual void addServices(EditorServices&) {}
    /// Answers the documents' hooks that are the feature's.
    virtual void addDocumentHooks(DocumentHooks&) {}
    /// The panes the feature adds to the settings window, each with its tab.
    virtual std::vector<SettingsPaneEntry> settingsPanes() { return {}; }
    /// Fills the feature's sections of the main menu and keeps them in step until it goes;
    /// `sections` outlives the feature.
    virtual void addMenuSections(MenuSections&) {}
    /// The application ends: what the feature still holds reaches the disk before this returns.
    virtual void applicationWillTerminate() {}
};

}  // namespace tovra
