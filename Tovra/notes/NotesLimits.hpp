// NotesLimits.hpp - the delays, caps and budgets of the notes models, in one place.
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
/// Previews read for rows are shown in batches, each for at most this long before the main loop
/// looks for input and draws again.
inline constexpr std::chrono::milliseconds kPreviewDeliveryBudget{8};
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

/// A typed query runs this long after the last keystroke.
inline constexpr std::chrono::milliseconds kSearchTypingPause{250};
/// Shown results are searched again this long after the last change of files.
inline constexpr std::chrono::milliseconds kSearchFilesChangedPause{1000};
/// The core returns at most this many lines, and stops counting matches here.
inline constexpr std::uint32_t kSearchMaxHits = 2000;
inline constexpr std::uint64_t kSearchCountCap = 10000;
/// Files whose names match, at most.
inline constexpr std::size_t kSearchNameHits = 200;
/// Up to this many files with matching lines open by themselves; more start collapsed.
inline constexpr std::size_t kSearchExpandedGroups = 30;
/// Names folded once and kept across runs, at most; the cache starts afresh beyond.
inline constexpr std::size_t kSearchFoldedNames = 500000;

/// A line's match this close (in UTF-16 units) after its indentation shows the line from its
/// start; a later one is shown after a cut with this much context before it, at most and at
/// least, cut after a space in between when there is one.
inline constexpr std::size_t kSnippetNoCut = 25;
inline constexpr std::size_t kSnippetContextMost = 24;
inline constexpr std::size_t kSnippetContextLeast = 12;

/// Open Quickly looks in the home folder this long after the words last changed, for words of
/// at least two characters, and offers at most this many of its files.
inline constexpr std::chrono::milliseconds kHomeSearchDelay{150};
inline constexpr std::size_t kHomeSearchResults = 50;
/// The walk of the home folder stops after this many entries or this long, whichever is first.
inline constexpr std::size_t kHomeWalkEntries = 300000;
inline constexpr std::chrono::milliseconds kHomeWalkTime{3000};

/// A quick note asked for within this long of the last one is not made: a double press of the
/// hot key makes one note.
inline constexpr std::chrono::milliseconds kQuickNoteDebounce{500};
/// Empty quick notes are looked for this long after a window closed, once its document is gone.
inline constexpr std::chrono::milliseconds kQuickNoteCleanupDelay{500};
/// A quick note longer than this is not read to see whether it is empty: it is kept.
inline constexpr std::size_t kQuickNoteReadLimit = 1048576;

}  // namespace tovra
