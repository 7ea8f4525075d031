// ForeignDestroy.hpp - a window of ours that another program destroyed (a window manager's
// forced close, `xdotool windowclose`) must not end the program.
#pragma once

namespace tovra::ForeignDestroy {

/// On an X11 display: a window of ours destroyed by another client is closed as by its close
/// button (one that stays open comes back in a new X window), and the X errors that requests
/// on it raise meanwhile pass with a log line, where GDK would end the process; every other
/// error still goes to GDK. Nothing on other displays. Call once the display is open.
void tolerate();

}  // namespace tovra::ForeignDestroy
