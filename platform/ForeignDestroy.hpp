// ForeignDestroy.hpp - a window of ours that another program destroyed (a window manager's
// forced close, `xdotool windowclose`) must not end the program.
#pragma once

namespace tovra::ForeignDestroy {

/// On an X11 display: a window of ours destroyed by another client is closed as by its close
/// button (one that stays open comes back in a new X window), and X errors no longer end the
/// process (GDK's own traps still see theirs). Nothing on other displays. Call once the
/// display is open.
void tolerate();

}  // namespace tovra::ForeignDestroy
