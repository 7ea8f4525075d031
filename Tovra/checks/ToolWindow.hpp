// ToolWindow.hpp - what the check windows share: their frame, and with their models: closing
// the window closes the tool, the model's changes refresh it and each shown result is logged;
// and the head that shows the model's state.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <memory>

#include "ui/WindowPlacement.hpp"

namespace tovra::ToolWindow {

/// Frames `window`: `width` × `height` within the screen, never smaller than `minWidth` ×
/// `minHeight`, kept when closed, and centred on the screen each time it shows.
inline void frame(Gtk::Window& window, int width, int height, int minWidth, int minHeight) {
    WindowPlacement::setDefaultSize(window, width, height);
    window.set_size_request(minWidth, minHeight);
    window.set_hide_on_close(true);
    WindowPlacement::centreOnScreen(window);
}

/// Ties `window` to `model` for the tool `weak` (held weakly, so neither keeps the other).
template <class Tool, class Model>
void follow(Gtk::Window& window, Model& model, const std::weak_ptr<Tool>& weak, void (Tool::*refresh)(),
            void (Tool::*log)() const) {
    window.signal_close_request().connect(
        [weak] {
            if (const auto self = weak.lock()) self->close();
            return true;
        },
        false);
    model.changed = [weak, refresh] {
        if (const auto self = weak.lock()) (self.get()->*refresh)();
    };
    model.shown = [weak, log] {
        if (const auto self = weak.lock()) (self.get()->*log)();
    };
}

/// Shows the head every tool window shows of its model: the summary, the place it works on, and
/// while it is busy a turning spinner and a refresh that waits.
template <class Model>
void showHead(const Model& model, Gtk::Label& summary, Gtk::Label& location, Gtk::Spinner& spinner,
              Gtk::Button& refresh) {
    const bool busy = model.busy();
    summary.set_text(model.summary());
    location.set_text(model.location());
    location.set_tooltip_text(model.locationTooltip());
    if (busy)
        spinner.start();
    else
        spinner.stop();
    spinner.set_visible(busy);
    refresh.set_sensitive(!busy);
}

}  // namespace tovra::ToolWindow
