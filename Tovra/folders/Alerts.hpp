// Alerts.hpp - the application-modal alerts of daily and quick notes, shown one after another.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tovra {

/// One alert: its message, the text under it, and its buttons, the first the default (none:
/// one "OK").
struct Alert {
    std::string message;
    std::string detail;
    std::vector<std::string> buttons;
};

class Alerts {
public:
    virtual ~Alerts() = default;
    /// Shows `alert` after those shown before it have been answered; `answered`, when set, gets
    /// the index of the button chosen.
    virtual void show(Alert alert, std::function<void(std::size_t button)> answered = {}) = 0;
};

}  // namespace tovra
