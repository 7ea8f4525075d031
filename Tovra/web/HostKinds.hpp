// HostKinds.hpp - the page messages the web host answers itself, for any editor view, attached
// or not: readiness, the first painted frame, diagrams and the echo.
#pragma once

#include <functional>

#include "web/DiagramHost.hpp"

namespace tovra {

class BridgeHandler;
class MainQueue;

struct HostKindServices {
    std::function<void()> refillPool;               // after a page's first painted frame
    std::function<void(DiagramJob)> renderDiagram;  // none: a diagram request answers {}
};

/// Registers "editor.ready", "diag.painted", "diag.echo" and "diagram.render" with `bridge`.
void registerHostKinds(BridgeHandler& bridge, const MainQueue& mainQueue, HostKindServices services);

}  // namespace tovra
