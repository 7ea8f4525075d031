// PageDrops.hpp - files, web links and images dropped on the page go to the drop service; text
// drags stay WebKit's. The drop target sits on the pane in the capture phase, so it sees a drop
// before the web view's own target does.
#pragma once

#include <memory>

namespace tovra {

class WindowContext;

/// Main thread only.
class PageDrops {
public:
    explicit PageDrops(WindowContext& context);
    ~PageDrops();
    PageDrops(const PageDrops&) = delete;
    PageDrops& operator=(const PageDrops&) = delete;

    /// Puts the drop target on the window's pane, once there is one.
    void watchDrops();

    /// What the target's handlers and the drops being read hold weakly.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tovra
