// AppFeatures.hpp - the one list of the subsystems the application holds, each made once.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "editor/AppFeature.hpp"

namespace tovra {

class AppThemes;
class FileOps;

/// What the subsystems need of the application beyond the common services.
struct AppFeatureHooks {
    /// The file operations, once made; null before.
    std::function<FileOps*()> fileOps;
    /// The themes and the appearance, which outlive the features.
    AppThemes& themes;
    /// The folder quick notes would go to now.
    std::function<std::filesystem::path()> quickNoteFolder = {};
    /// Opens the settings window on its AI tab.
    std::function<void()> showAISettings = {};
    /// Shows (true) or hides the "ai" toolbar item of every window.
    std::function<void(bool)> showAiToolbarItems = {};
};

/// The subsystems, in the order their window parts are made with each tab (each in its place,
/// AppFeature::windowPartsPlace); the images come before the export, whose services share the
/// images' web downloader.
std::vector<std::unique_ptr<AppFeature>> appFeatures(const AppFeatureServices& services, const AppFeatureHooks& hooks);

}  // namespace tovra
