// NotesLimits.hpp - the delays, caps and sizes of the notes list, its previews and the Tags
// group, in one place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tovra {

/// A listing stops at this many notes, or after looking at this many entries of the folder.
inline constexpr std::size_t kNotesListMaxNotes = 20000;
inline constexpr std::size_t kNotesListMaxEntries = 400000;
/// A listing asks whether it is still wanted, and may hand over an interim list, once per this
/// many entries; interim lists go out at most once per kNotesPartialInterval.
inline constexpr std::size_t kNotesListCheckEvery = 256;
inline constexpr std::chrono::milliseconds kNotesPartialInterval{250};

/// After file changes a list is listed again this long later, so a burst of changes costs one
/// listing.
inline constexpr std::chrono::milliseconds kNotesSoonDelay{1000};
/// The spinner shows only for a listing that takes longer than this.
inline constexpr std::chrono::milliseconds kNotesSpinnerDelay{150};

/// Previews read at most this many bytes of a note.
inline constexpr std::size_t kNotePreviewBytes = 8192;
/// A live preview is made this long after an edit, from at most this many characters.
inline constexpr std::chrono::milliseconds kLivePreviewDelay{500};
inline constexpr std::uint64_t kLivePreviewChars = 2048;
/// Moving the selection with the keyboard opens the note this long after the last key.
inline constexpr std::chrono::milliseconds kKeyboardOpenDelay{150};

/// Previews read with the listing, before the first rows show: about the visible rows (the
/// visible height, capped, over the row height, plus two), at least one and at most the cap.
inline constexpr double kInitialPreviewHeightCap = 1536;
inline constexpr double kInitialPreviewRowHeight = 64;
inline constexpr int kInitialPreviewsMax = 24;

/// The row heights of the notes list.
inline constexpr int kHeaderRowHeight = 44;
inline constexpr int kNoteRowHeight = 50;
inline constexpr int kNoteInFolderRowHeight = 66;

/// The tag index is rebuilt this long after file changes, from at most this many notes.
inline constexpr std::chrono::milliseconds kTagsSoonDelay{2000};
inline constexpr std::uint32_t kTagsMaxFiles = 20000;

}  // namespace tovra
