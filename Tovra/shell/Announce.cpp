// Announce.cpp - a log line and a signal in place of the platform's announcement request.
#include "shell/Announce.hpp"

#include <glib.h>

namespace tovra::Announce {

sigc::signal<void(const Announcement&)>& signalSaid() {
    static sigc::signal<void(const Announcement&)> said;
    return said;
}

void say(std::string_view text, Gtk::Widget* from, Priority priority) {
    const Announcement announcement{std::string(text), from, priority};
    g_debug("announce (priority %d): %s", static_cast<int>(priority), announcement.text.c_str());
    signalSaid().emit(announcement);
}

}  // namespace tovra::Announce
