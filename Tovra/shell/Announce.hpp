// Announce.hpp - spoken announcements of results that appear without moving the focus.
#pragma once

#include <sigc++/signal.h>

#include <string>
#include <string_view>

namespace Gtk {
class Widget;
}

namespace tovra::Announce {

/// How urgently a screen reader should speak; the raw values are the accessibility levels.
enum class Priority { Low = 10, Medium = 50, High = 90 };

struct Announcement {
    std::string text;
    Gtk::Widget* from;  // the element the announcement is made for; may be null
    Priority priority;
};

/// Announces `text` on behalf of `from`. GTK 4.8 has no announcement request, so this is our
/// own layer: it logs the text (debug level) and emits `signalSaid()`, where a window can show
/// it in a live status label. Main thread.
void say(std::string_view text, Gtk::Widget* from, Priority priority);

/// Emitted by every `say()`.
sigc::signal<void(const Announcement&)>& signalSaid();

}  // namespace tovra::Announce
