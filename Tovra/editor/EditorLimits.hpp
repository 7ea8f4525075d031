// EditorLimits.hpp - the delays and sizes of the editor windows, in one place so tests can
// shorten them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace tovra {

struct EditorLimits {
    /// After a document window was made, the next window is built ahead this much later, so
    /// its build does not fall into the opening of the window that took the last one.
    std::chrono::milliseconds spareDelay{1200};
    /// Input in our windows this recent postpones that build...
    std::chrono::milliseconds recentInput{1000};
    /// ...by this much, again and again until the user pauses.
    std::chrono::milliseconds sparePostpone{1000};
    /// A freshly attached view is shown after two painted frames, or this long after it could
    /// first paint: a view that is not mapped draws no frames.
    std::chrono::milliseconds revealFallback{150};
    /// A page that reported an error hands over its edits within this before it is attached
    /// again in source mode...
    std::chrono::milliseconds errorPull{2000};
    /// ...and after this many reports in a row it is left in source mode as it is.
    int maxEditorErrors = 3;
    /// A column change waits at most this long for the page to paint at its new width.
    std::chrono::milliseconds columnPaintWait{150};
    /// How long a side column's slide animates.
    std::chrono::milliseconds slideDuration{250};
    /// A window's new size is saved with its restorable state once it has kept it this long, so
    /// that a drag of its edge saves once.
    std::chrono::milliseconds resizeRest{500};
    /// A paste waits at most this long for the formats of another program's fresh copy.
    std::chrono::milliseconds clipboardFormatsWait{2000};
};

/// The clipboard passes after the page copied a selection: each adds what an earlier one
/// could not yet, as the page's own copy may land late.
inline constexpr std::chrono::milliseconds kRichCopyPasses[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(60),
                                                                std::chrono::milliseconds(200), std::chrono::milliseconds(500)};
/// Copied HTML this long or longer gets no rich text: converting it would stall.
inline constexpr std::size_t kRichCopyLimit = 300000;
/// The largest note file a wiki link preview reads, and the extensions it reads.
inline constexpr std::uintmax_t kWikiReadLimit = 2000000;
inline constexpr const char* kWikiReadExtensions[] = {"md", "markdown", "txt", "mdown", "mkd"};

/// The page zoom the user default `pageZoom` is limited to.
inline constexpr double kMinPageZoom = 0.5;
inline constexpr double kMaxPageZoom = 3.0;

/// A new window's content size, wider when the notes list is the file view, and the smallest
/// it can be made.
inline constexpr int kWindowWidth = 900;
inline constexpr int kWindowWidthWithList = 1100;
inline constexpr int kWindowHeight = 700;
inline constexpr int kWindowMinWidth = 420;
inline constexpr int kWindowMinHeight = 280;

/// The widths the sidebar and the notes list open with until the columns remember others.
inline constexpr int kSidebarWidth = 260;
inline constexpr int kNotesListWidth = 300;

/// A right click the page reported this recently decides the context menu's items and the
/// commands' states; an older report counts as none.
inline constexpr std::chrono::milliseconds kContextClickFresh{2000};
/// The most image bytes taken from a drop or the clipboard, or stored for the page; reading
/// stops as soon as more come.
inline constexpr std::size_t kMaxImageBytes = 52'428'800;
/// HTML turned into rich text for the clipboard by `pandoc`: a conversion that takes longer is
/// stopped and the clipboard keeps its HTML and plain text.
inline constexpr std::chrono::milliseconds kRichTextTimeout{2000};

}  // namespace tovra
