// IconThemeAhead.hpp - the icon theme read on a worker thread while the launch goes on.
#pragma once

namespace tovra {

/// Starts reading the default display's icon theme on a worker thread: its first look-up reads
/// the themes' indexes, tens of milliseconds that the first window's icons would otherwise spend
/// on the main thread. A look-up meanwhile waits for it. Nothing without a display.
void readIconThemeAhead();

}  // namespace tovra
