// AppFeatures.hpp - the one list of the subsystems the application holds, each made once.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "editor/AppFeature.hpp"

namespace tovra {

class FileOps;
class ThemeLibrary;

/// What the subsystems need of the application beyond the common services.
struct AppFeatureHooks {
    /// The file operations, once made; null before.
    std::function<FileOps*()> fileOps;
    /// The themes, which outlive the features.
    const ThemeLibrary& themes;
};

/// The subsystems, in the order their window parts are made with each tab; the images come
/// before the export, whose services share the images' web downloader.
std::vector<std::unique_ptr<AppFeature>> appFeatures(const AppFeatureServices& services, const AppFeatureHooks& hooks);

}  // namespace tovra
