// NoteList.hpp - the notes list of one window, without its table: what it lists, the listing in
// the background with interim results and cancellation, the rows with the pinned group and the
// date sections, the title and count, the previews of the rows and the opening of notes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "notes/NotesLimits.hpp"
#include "platform/AliveToken.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Choices.hpp"
#include "storage/FileVersion.hpp"

namespace tovra {

class NoteListFormat;
class NoteListPort;
class NoteLists;

/// A note's date when the file system reports none: it sorts last and falls under "Older".
inline constexpr FileTime kDistantPast = FileTime::min();

/// What the list asks of the window around it; each may be left empty.
struct NoteListHooks {
    /// The file of the window's document; nothing without one or for an untitled one.
    std::function<std::optional<std::filesystem::path>()> documentPath;
    /// The folder the sidebar chose, also while it is unavailable; nothing when none is chosen.
    std::function<std::optional<std::filesystem::path>()> selectedFolder;
    /// The notes of a tag and of the tags below it (the Tags group's node); none for a tag that
    /// no note carries.
    std::function<std::vector<std::filesystem::path>(const std::string& tag)> taggedFiles;
    /// The title or the count changed, both as they are now: the window shows them while it
    /// shows the list.
    std::function<void(const std::string& title, const std::string& count)> titleChanged;
    /// Opens a note the sidebar's way.
    std::function<void(const std::filesystem::path&, bool newWindow, bool newTab, bool keepFocus)> openInPlace;
    /// Moves a note to the Trash the sidebar's way, with its confirmation and undo.
    std::function<void(const std::filesystem::path&)> trashItem;
};

/// The limits of a folder listing.
struct NoteListCaps {
    std::size_t maxNotes = kNotesListMaxNotes;
    std::size_t maxEntries = kNotesListMaxEntries;
    std::size_t checkEvery = kNotesListCheckEvery;
    Clock::Duration partialInterval = kNotesPartialInterval;
};

/// One window's notes list. Main thread only, except the static listing and preview functions,
/// which the background work runs.
class NoteList {
public:
    /// What a list shows.
    struct Source {
        enum class Kind { folder, tag };
        Kind kind = Kind::folder;
        std::filesystem::path folder;  // a folder source: the folder
        bool subfolders = false;       // and whether the notes of its subfolders are listed
        std::string tag;               // a tag source: the tag path, without "#"

        static Source ofFolder(std::filesystem::path folder, bool subfolders) {
            return {Kind::folder, std::move(folder), subfolders, {}};
        }
        static Source ofTag(std::string tag) { return {Kind::tag, {}, false, std::move(tag)}; }
        bool operator==(const Source&) const = default;
        bool operator<(const Source& other) const;
    };

    struct Note {
        /// The note's file, standardized: also its identity in rows, previews and pins. A plain
        /// string, since a listing holds 20,000 of them (see path()).
        std::string key;
        /// The note's folder below the listed folder ("" directly in it); for a tag source the
        /// folder's absolute path without its leading "/".
        std::string folder;
        /// What the list sorts and groups by: the creation date for the "created" sort, else
        /// the modification date.
        FileTime date = kDistantPast;
        FileTime modified = kDistantPast;

        std::filesystem::path path() const { return key; }
        /// The last component of the path.
        std::string_view fileName() const;
        bool operator==(const Note&) const = default;
    };

    /// A section title (no note) or a note, which points into the listing shown: valid until
    /// the rows change.
    struct Row {
        std::string header;
        const Note* note = nullptr;
    };

    struct CacheKey {
        Source source;
        SortOrder sort = SortOrder::modified;  // `notesSort`
        bool skipHidden = true;
        bool operator==(const CacheKey&) const = default;
        bool operator<(const CacheKey& other) const;
    };

    struct Preview {
        std::string title;
        std::string snippet;
        bool operator==(const Preview&) const = default;
    };

    /// A preview with the modification date of the note it was read for.
    struct DatedPreview {
        FileTime date;
        Preview preview;
    };

    /// The sorted notes of a finished listing, and whether its walk stopped at a cap, so that
    /// more notes may exist than it holds.
    struct Listing {
        std::vector<Note> notes;
        bool stoppedEarly = false;
        bool operator==(const Listing&) const = default;
    };
    /// Listings are shared, never changed: the cache, the rows and a delivery hold one copy.
    using SharedListing = std::shared_ptr<const Listing>;

    using Caps = NoteListCaps;

    /// The texts of a note row.
    struct Cell {
        std::string title;
        std::string date;
        std::string body;
        std::string folder;  // hidden, with its icon, when empty
        std::string toolTip;
        std::string accessibilityLabel;
        bool pinned = false;
        bool operator==(const Cell&) const = default;
    };

    /// What the empty-state panel over the table shows.
    enum class EmptyState { hidden, reading, noTaggedDocuments, noDocuments, noFolderOpen, folderUnavailable };

    // The listing, sorting and previews; no interface, callable on any thread.

    /// The sorted notes of `source`, or nothing once `current` answered false (asked once per
    /// `caps.checkEvery` entries and at the end). A folder is walked without following links
    /// (links are not listed either); hidden entries are skipped with `skipHidden`. While it
    /// walks, `partial` (when given) receives sorted interim lists, never empty, at most once
    /// per `caps.partialInterval`, until it answers false. A tag source lists the `tagged` files
    /// that are notes, with no cap and no interim lists. A folder that cannot be read lists as
    /// empty.
    static std::optional<Listing> list(const Source& source, const std::vector<std::filesystem::path>& tagged,
                                       SortOrder sort, bool skipHidden, const std::function<bool()>& current,
                                       const std::function<bool(std::vector<Note>)>& partial, const Clock& clock,
                                       const Caps& caps = {});
    /// Sorts as the list shows notes: newest first by `date`, except for the "name" sort; then
    /// the listed folder's own notes, then by folder, then by file name, as people sort names.
    static void sortNotes(std::vector<Note>& notes, SortOrder sort);
    /// The title and snippet of a note's text; `name` titles a text without a title. A level-one
    /// heading that gives the title is left out of the snippet.
    static Preview preview(std::string_view text, const std::string& name);
    /// The preview of the start of a file (at most `maxBytes`); a file that cannot be read, or
    /// is not a regular file, previews as an empty text.
    static Preview preview(const std::filesystem::path& file, std::size_t maxBytes = kNotePreviewBytes);
    /// The previews of the first `count` notes as the list shows them (pinned ones first), by
    /// key, each with the note's modification date; empty once `current` answered false.
    static std::map<std::string, DatedPreview> initialPreviews(const std::vector<Note>& notes,
                                                              const std::set<std::string>& pinned, int count,
                                                              const std::function<bool()>& current);
    /// The texts of a note row showing `preview` (nothing: not read yet), at `now`.
    static Cell cell(const Note& note, const std::optional<Preview>& preview, bool pinned, NoteListFormat& format,
                     FileTime now);

    // One window's list.

    NoteList(NoteLists& shared, NoteListPort& port, NoteListHooks hooks);
    ~NoteList();
    NoteList(const NoteList&) = delete;
    NoteList& operator=(const NoteList&) = delete;

    /// Shows `source` (nothing clears the list). The same request again (source, sort and
    /// hidden-files setting) does nothing unless `soon` or stale. `soon` lists after a pause,
    /// for file changes; `followMove` follows the listed folder to where it was moved.
    void reload(const std::optional<Source>& source, bool soon, bool followMove);
    /// The note of a row; nothing for a header or a row outside the list.
    std::optional<Note> note(std::ptrdiff_t row) const;
    /// The row of a note's file.
    std::optional<std::size_t> row(const std::filesystem::path& file) const;
    /// Selects the row of `file` (scrolled into view with `scroll`), or clears the selection.
    void reveal(const std::optional<std::filesystem::path>& file, bool scroll);
    /// Shows the empty-state panel that fits, or hides it.
    void updateEmpty();
    /// Files changed while the list was hidden or had no source: the next reload lists again.
    void setStale() noexcept { stale_ = true; }
    /// Shows the current notes again after the pins changed: from the cache when it holds the
    /// current request, else by listing again.
    void pinsChanged();

    const std::string& title() const noexcept { return title_; }
    const std::string& count() const noexcept { return count_; }
    const std::optional<Source>& source() const noexcept { return source_; }
    const std::optional<CacheKey>& request() const noexcept { return request_; }
    bool stale() const noexcept { return stale_; }
    bool loading() const noexcept { return loading_; }
    const std::vector<Row>& rows() const noexcept { return rows_; }
    EmptyState emptyState() const noexcept { return empty_; }
    /// True while the list itself changes the selection or reloads rows: selection changes are
    /// then not the user's.
    bool revealing() const noexcept { return revealing_; }

    // The table's rows.

    int rowHeight(std::size_t row) const;
    /// Header rows cannot be selected.
    bool selectable(std::size_t row) const { return note(static_cast<std::ptrdiff_t>(row)).has_value(); }
    /// The texts of a note row; with `read`, asks for its preview when it has none for the
    /// note's date.
    Cell cellAt(std::size_t row, bool read = true);
    /// Asks for a row's preview when it has none for the note's date, as cellAt does.
    void read(std::size_t row);
    /// The preview a row shows: the live one of an edited document while it is newer than what
    /// was read from the file, else the one read from the file, if any.
    std::optional<Preview> shown(const Note& note);
    /// Reads the note's preview in the background (once, however often asked meanwhile) and
    /// shows it in its row.
    void load(const Note& note);

    // Opening notes.

    /// A click on a row (nothing: on no row); `newWindow` with Ctrl held.
    void clicked(std::optional<std::size_t> row, bool newWindow);
    /// Return or Enter: opens the selected note in place.
    void returnPressed();
    /// Ctrl+Delete: moves the selected note to the Trash.
    void trashPressed();
    /// The selection changed; by the keyboard it opens the selected note a moment after the
    /// last key.
    void selectionChanged(bool byKeyboard);
    /// The context menu opens: a pending keyboard open must not fire under it.
    void menuWillOpen() { openTimer_.cancel(); }
    /// Opens the selected note, unless another window shows it.
    void openSelected();

    /// The title of an empty state, and whether it offers "Open Folder…".
    static std::string emptyTitle(EmptyState state);
    static bool emptyOffersOpenFolder(EmptyState state);

private:
    friend class NoteLists;

    void show(SharedListing listing);
    /// Adds the notes, newest first, under the titles of their date sections.
    void addSections(std::vector<Row>& rows, const std::vector<const Note*>& notes);
    /// How many rows at the start, and then at the end, are the same in both: the same titles and
    /// notes, pinned alike.
    static std::pair<std::size_t, std::size_t> unchangedEnds(const std::vector<Row>& before,
                                                            const std::vector<Row>& after,
                                                            const std::set<std::string>& pinsBefore,
                                                            const std::set<std::string>& pinsAfter);
    void setTitle(std::string title, std::string count);
    std::optional<std::filesystem::path> resolveFolder(const std::string& bookmark) const;
    std::optional<std::filesystem::path> documentPath() const;
    int initialPreviewCount() const;
    void startListing(std::uint64_t generation, const Source& source, const CacheKey& key, bool soon);
    void refreshRow(const std::string& key);

    NoteLists& shared_;
    NoteListPort& port_;
    NoteListHooks hooks_;
    AliveToken alive_;

    std::string title_;
    std::string count_;
    std::vector<Row> rows_;
    std::unordered_map<std::string_view, std::size_t> index_;  // keys of the notes of displayed_
    bool stale_ = false;
    std::set<std::string> pending_;
    std::optional<Source> source_;
    std::optional<std::string> sourceBookmark_;
    bool loading_ = false;
    bool loadingIndicatorReady_ = false;
    bool revealing_ = false;
    std::optional<CacheKey> request_;
    SharedListing displayed_;
    std::set<std::string> displayedPins_;
    EmptyState empty_ = EmptyState::hidden;
    /// The number of the latest reload; background work compares it with its own.
    std::shared_ptr<std::atomic<std::uint64_t>> generation_ = std::make_shared<std::atomic<std::uint64_t>>(0);

    ScopedTimer listTimer_;
    ScopedTimer spinnerTimer_;
    ScopedTimer openTimer_;
};

}  // namespace tovra
