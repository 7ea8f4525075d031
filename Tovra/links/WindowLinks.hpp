// WindowLinks.hpp - an editor window's LinkPort: drops the window's wiki names and tells its
// page, and holds its backlinks refresh timer.
#pragma once

#include <functional>
#include <memory>

#include "editor/LinkPort.hpp"

namespace tovra {

class Scheduler;
class WindowContext;

/// `refresh` is what the timer runs for the window (nothing when empty).
std::unique_ptr<LinkPort> makeWindowLinks(WindowContext& window, Scheduler& scheduler,
                                          std::function<void(WindowContext&)> refresh = {});

}  // namespace tovra
