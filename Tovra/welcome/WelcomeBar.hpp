// WelcomeBar.hpp - what the welcome window's button bar shows for the flow as it stands: which
// buttons, the main button's title and whether it acts, and the step dots.
#pragma once

#include <string>

namespace tovra {

class WelcomeModel;

struct WelcomeBar {
    bool back = false;
    bool later = false;
    /// "Continue", or "Get Started" on the last step; in English, the key of its title.
    std::string main;
    bool mainEnabled = true;
    /// One dot per step, shown with three steps or more; 0: none.
    int dots = 0;
    /// The current step's dot.
    int dot = 0;

    static WelcomeBar of(const WelcomeModel& model);
    bool operator==(const WelcomeBar&) const = default;
};

}  // namespace tovra
