// WindowFeatures.hpp - the one list of what every editor window gets.
#pragma once

#include <vector>

#include "editor/WindowFeature.hpp"

namespace tovra {

/// The features made with each window's tab, in order.
std::vector<WindowFeatureMaker> windowFeatures();

}  // namespace tovra
