// TypographyPanel.hpp - the typography popover as the window's View menu opens it.
#pragma once

namespace tovra {

class WindowContext;

/// Main thread only; offered to the windows by the appearance.
class TypographyPanel {
public:
    /// Opens the typography popover at `window`, or closes it where it shows.
    virtual void toggle(WindowContext& window) = 0;

protected:
    ~TypographyPanel() = default;
};

}  // namespace tovra
