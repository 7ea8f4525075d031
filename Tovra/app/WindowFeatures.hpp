// WindowFeatures.hpp - the one list of what every editor window gets.
#pragma once

#include <memory>
#include <vector>

#include "editor/WindowFeature.hpp"

namespace tovra {

class AppFeature;

/// The features made with each window's tab, in order, with the parts of the subsystems
/// `appFeatures` in their place.
std::vector<WindowFeatureMaker> windowFeatures(const std::vector<std::unique_ptr<AppFeature>>& appFeatures);

}  // namespace tovra
