// NotesLimits.hpp - the delays and caps of the notes models, in one place.
#pragma once

#include <chrono>
#include <cstddef>

namespace tovra {

/// A quick note asked for within this long of the last one is not made: a double press of the
/// hot key makes one note.
inline constexpr std::chrono::milliseconds kQuickNoteDebounce{500};
/// Empty quick notes are looked for this long after a window closed, once its document is gone.
inline constexpr std::chrono::milliseconds kQuickNoteCleanupDelay{500};
/// A quick note longer than this is not read to see whether it is empty: it is kept.
inline constexpr std::size_t kQuickNoteReadLimit = 1048576;

}  // namespace tovra
