// NoteList.cpp - reloading: following a moved folder, the request and its generation, the cached
// listing shown at once, the background listing with its interim and final deliveries; then the
// rows, the title and count, the selection and the empty state.
#include "notes/NoteList.hpp"

#include <libintl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "folders/Bookmark.hpp"
#include "folders/Paths.hpp"
#include "notes/NoteListFormat.hpp"
#include "notes/NoteListPort.hpp"
#include "notes/NoteLists.hpp"
#include "notes/NotePins.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "storage/Trash.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// "12 documents", in the interface language's plural form, the number as the locale writes it.
std::string documentsCount(std::size_t n, const std::string& number) {
    // gettext picks the plural form from n, while the digits come from `number`, already grouped
    // for the locale: 1200 and "1,200" give "1,200 documents".
    std::string text = dngettext(Localization::kDomain, "%lld document", "%lld documents", n);
    // Replaced as text, never used as a format: a translation cannot inject conversions.
    if (const auto at = text.find("%lld"); at != std::string::npos) text.replace(at, 4, number);
    return text;
}

}  // namespace

// Orders sources for use in cache keys. A field left out here would let two different sources
// share one cached listing.
bool NoteList::Source::operator<(const Source& other) const {
    return std::tie(kind, folder.native(), subfolders, tag) <
           std::tie(other.kind, other.folder.native(), other.subfolders, other.tag);
}

// Sort order and hidden files are part of the key, so one folder has a separate cached listing for
// each combination.
bool NoteList::CacheKey::operator<(const CacheKey& other) const {
    if (!(source == other.source)) return source < other.source;
    return std::tie(sort, skipHidden) < std::tie(other.sort, other.skipHidden);
}

// The shared object holds a bare pointer to this list until the destructor takes it out, so
// `shared` must outlive the list.
NoteList::NoteList(NoteLists& shared, NoteListPort& port, NoteListHooks hooks)
    : shared_(shared), port_(port), hooks_(std::move(hooks)) {
    shared_.lists_.push_back(this);
}

NoteList::~NoteList() {
    ++*generation_;  // a listing still walking stops at its next check
    std::erase(shared_.lists_, this);
}

// Puts up what is cached for a new source at once and then lists in the background; an unchanged
// request that is neither stale nor `soon` does nothing.
void NoteList::reload(const std::optional<Source>& requested, bool soon, bool followMove) {
    // A copy is needed: pinsChanged passes source_ itself, which is reset further down.
    auto source = requested;
    // The listed folder moved: follow it, or without followMove treat the path as a new source.
    if (source && source->kind == Source::Kind::folder && source_ && source_->kind == Source::Kind::folder &&
        source_->folder == source->folder && sourceBookmark_) {
        // Gives nothing when the folder is gone or in the Trash; the old path is then listed as it
        // stands.
        const auto moved = resolveFolder(*sourceBookmark_);
        if (moved && *moved != standardized(source->folder)) {
            if (followMove) {
                source->folder = *moved;
            } else {
                // Clearing both makes the test below see a new request and a switch of source, so
                // the path gets a fresh bookmark and the old folder's rows go.
                source_.reset();
                request_.reset();
            }
        }
    }

    const auto& defaults = shared_.services().defaults;
    std::optional<CacheKey> key;
    if (source) key = CacheKey{*source, defaults.get(keys::notesSort), !defaults.get(keys::showHiddenFiles)};
    if (key && key == request_ && !stale_ && !soon) return;

    request_ = key;
    // Each accepted request raises the counter. Walks, deliveries and timers that carry an older
    // number see the difference and give up.
    const std::uint64_t generation = ++*generation_;
    stale_ = false;
    // Compared before source_ is updated; a followed move counts as a switch too, because its path
    // differs.
    const bool switching = !(source == source_);
    if (switching) openTimer_.cancel();

    if (!source) {
        source_.reset();
        setTitle({}, {});
        // Cleared before show(), whose updateEmpty would otherwise still take the list to be
        // loading.
        loading_ = false;
        show(std::make_shared<const Listing>());
        return;
    }

    const std::string title =
        source->kind == Source::Kind::tag ? "#" + source->tag : displayBaseName(source->folder);
    // On a reload of the same source the old count stays until the new listing arrives, so the
    // title does not flicker.
    setTitle(title, switching ? std::string() : count_);

    if (switching) {
        // Cleared for tags as well, which have no folder to follow.
        sourceBookmark_.reset();
        if (source->kind == Source::Kind::folder) sourceBookmark_ = Bookmark::make(source->folder);
        source_ = source;
        const auto cached = shared_.cache.find(*key);
        // Without a cached listing an empty one clears the old rows. That in turn lets
        // startListing send an interim list and initialPreviewCount ask for previews, since both
        // look at rows_.
        show(cached != shared_.cache.end() ? cached->second : std::make_shared<const Listing>());
        // show() keeps the scroll position, which means nothing in another source. The reveal
        // after it may scroll on to the open document.
        if (!rows_.empty()) port_.scrollTo(0);
        reveal(documentPath(), true);
    }

    source_ = source;
    loading_ = true;
    loadingIndicatorReady_ = false;
    updateEmpty();
    // The reading message appears just for listings slower than the delay. The generation test
    // keeps a timer of an earlier request from speaking for a later one.
    spinnerTimer_ = ScopedTimer(shared_.services().scheduler.after(kNotesSpinnerDelay, [this, generation] {
        if (!loading_ || *generation_ != generation) return;
        loadingIndicatorReady_ = true;
        updateEmpty();
    }));
    startListing(generation, *source, *key, soon);
}

// Collects on the calling side what the worker needs, then hands over work that returns through
// the main queue. Hooks and pins are read here and passed along as copies.
void NoteList::startListing(std::uint64_t generation, const Source& source, const CacheKey& key, bool soon) {
    std::vector<fs::path> tagged;
    if (source.kind == Source::Kind::tag && hooks_.taggedFiles) tagged = hooks_.taggedFiles(source.tag);
    const auto& services = shared_.services();
    const MainQueue& queue = services.mainQueue;
    const auto alive = alive_.watch();
    // The worker needs its own handle to the counter: the destructor raises it, and a walk still
    // running reads it after the list is gone.
    auto counter = generation_;

    // Interim lists only ever fill an empty column: once one has gone, any later one would find
    // rows there, so the walk need not copy more.
    std::function<bool(std::vector<Note>)> partial;
    if (rows_.empty()) {
        partial = [this, &queue, alive, counter, generation](std::vector<Note> notes) {
            queue.post([this, alive, counter, generation, notes = std::move(notes)]() mutable {
                // Checked again on arrival, for rows may have come in or the source changed while
                // the list waited in the queue. `alive` goes first, since rows_ is a member.
                if (alive.expired() || !rows_.empty() || *counter != generation) return;
                show(std::make_shared<const Listing>(Listing{std::move(notes), false}));
            });
            // False tells the walk to stop copying, so one request sends at most one interim list.
            return false;
        };
    }

    auto work = [this, &queue, &clock = services.clock, caps = services.caps, alive, counter, generation, source,
                 key, tagged = std::move(tagged), partial = std::move(partial), pinned = shared_.pins().pinned(),
                 count = initialPreviewCount()] {
        const auto current = [&] { return *counter == generation; };
        // The work may have waited its turn behind others; a superseded request ends here without
        // touching the disk.
        if (!current()) return;
        auto listing = list(source, tagged, key.sort, key.skipHidden, current, partial, clock, caps);
        // Nullopt means a newer request has taken over, and loading_ now belongs to that one.
        if (!listing) return;
        auto previews = initialPreviews(listing->notes, pinned, count, current);
        queue.post([this, alive, counter, generation, key,
                    listing = std::make_shared<const Listing>(std::move(*listing)), previews = std::move(previews)] {
            if (alive.expired() || *counter != generation) return;
            // The previews go in before show(), so the first rows find their texts when the table
            // asks for them.
            for (const auto& [key, preview] : previews) shared_.previews.insert_or_assign(key, preview);
            shared_.cache.insert_or_assign(key, listing);
            // Set before show(), so that an empty result reads as no documents rather than as
            // still loading.
            loading_ = false;
            show(listing);
        });
    };
    auto start = [this, work = std::move(work)]() mutable { shared_.runListing(std::move(work)); };
    // A further `soon` reload replaces the timer, so a burst of changes ends in one listing. If a
    // direct reload overtakes it, the delayed work finds its generation outdated and returns.
    if (soon)
        listTimer_ = ScopedTimer(services.scheduler.after(kNotesSoonDelay, std::move(start)));
    else
        start();
}

// Rows already on screen read their own previews, hence 0. Otherwise two rows are added to those
// that fit: ten visible rows ask for twelve, unless kInitialPreviewsMax is lower.
int NoteList::initialPreviewCount() const {
    if (!rows_.empty()) return 0;
    // The height is tested for being finite and capped before the cast, because converting
    // infinity or a huge double to int is undefined.
    const double height = port_.visibleHeight();
    const int visible =
        std::isfinite(height) ? static_cast<int>(std::min(height, kInitialPreviewHeightCap) / kInitialPreviewRowHeight)
                              : 0;
    return std::clamp(visible + 2, 1, kInitialPreviewsMax);
}

// Turns a listing into rows and passes the table the smallest replacement, keeping selection and
// scroll position. It runs for cached, interim and final listings as well as for changed pins.
void NoteList::show(SharedListing shown) {
    const Listing& listing = *shown;
    auto& pins = shared_.pins();
    pins.follow();
    // Remembered as a path, because row numbers shift once the rows are replaced.
    std::optional<fs::path> selected;
    if (const auto row = port_.selectedRow())
        if (const auto n = note(static_cast<std::ptrdiff_t>(*row))) selected = n->path();
    const auto pinned = pins.pinned();
    // The same pointer is the cheap case; equal contents from a new walk also leave the table
    // alone. The empty state is still updated, since loading_ may have changed.
    if (displayed_ && (displayed_ == shown || *displayed_ == listing) && displayedPins_ == pinned) {
        updateEmpty();
        return;
    }
    const auto previousPins = std::exchange(displayedPins_, pinned);
    const double scroll = port_.scrollOffset();

    std::vector<Row> rows;
    rows.reserve(listing.notes.size() + 8);
    // Pointers into the listing's notes, which keep their place because the listing is const from
    // here on.
    std::vector<const Note*> others;
    others.reserve(listing.notes.size());
    for (const auto& n : listing.notes)
        if (!pinned.count(n.key)) others.push_back(&n);
    // Counts pins among the listed notes only; pins of other folders bring up no header.
    const bool anyPinned = others.size() != listing.notes.size();
    if (anyPinned) {
        rows.push_back({Localization::title("Pinned")});
        for (const auto& n : listing.notes)
            if (pinned.count(n.key)) rows.push_back({{}, &n});
    }
    if (shared_.services().defaults.get(keys::notesSort) == SortOrder::name) {
        if (anyPinned) rows.push_back({Localization::title("Documents")});
        for (const auto* n : others) rows.push_back({{}, n});
    } else {
        addSections(rows, others);
    }

    const std::size_t n = listing.notes.size();
    const auto number = shared_.format().number(static_cast<std::int64_t>(n));
    std::string count;
    // The true number is unknown after an early stop, so the count is given as a lower bound, such
    // as "500+ documents".
    if (listing.stoppedEarly)
        count = Localization::format("%@+ documents", {number});
    else if (n > 0)
        count = documentsCount(n, number);
    setTitle(title_, std::move(count));

    // Only the rows between those that stay the same at both ends are shown again: a pin moves
    // a few rows of thousands.
    const auto [first, kept] = unchangedEnds(rows_, rows, previousPins, pinned);
    // Going from 100 rows to 101 with 3 alike at the start and 97 at the end gives 0 removed and 1
    // added. The comparison reads the old notes, so it has to come before displayed_ is replaced.
    const std::size_t removed = rows_.size() - first - kept;
    const std::size_t added = rows.size() - first - kept;

    // The rows point into the listing, which displayed_ keeps.
    displayed_ = std::move(shown);
    // Must follow the line above directly: the old listing may be freed there, and until this
    // assignment rows_ still points into it.
    rows_ = std::move(rows);
    index_.clear();
    index_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].note) index_[rows_[i].note->key] = i;

    // The table may report selection changes while rows are replaced; the flag keeps them from
    // counting as the user's. reveal() puts back the value it found, so the flag holds until
    // cleared below.
    revealing_ = true;
    // Called after rows_ and index_ are complete, as the table may ask for cells and heights at
    // once.
    port_.replaceRows(first, removed, added);
    // With the focus in the list the user's own selection is kept; otherwise, or if that note is
    // gone, the window's document is selected.
    const auto again = selected ? row(*selected) : std::nullopt;
    if (port_.hasFocus() && again)
        port_.select(*again);
    else
        reveal(documentPath(), false);
    revealing_ = false;
    // Comes last, so that neither the replacement nor the selection leaves the view elsewhere.
    port_.setScrollOffset(scroll);
    updateEmpty();
}

void NoteList::addSections(std::vector<Row>& rows, const std::vector<const Note*>& notes) {
    // Notes come newest first and each section is one span of dates, so a section ends where
    // the title first differs: found by doubling steps, then halving, a few lookups a section
    // instead of one for each of thousands of notes.
    auto& format = shared_.format();
    const FileTime now = shared_.now();
    std::optional<std::string> last;
    std::size_t start = 0;
    while (start < notes.size()) {
        auto title = format.section(notes[start]->date, now);
        // Equal dates share a section, which saves the title lookup for runs of notes with one
        // date.
        const auto inSection = [&](std::size_t i) {
            return notes[i]->date == notes[start]->date || format.section(notes[i]->date, now) == title;
        };
        std::size_t inside = start;
        std::size_t outside = notes.size();
        // `inside` is known to belong to the section and `outside` is not, or is the end. With
        // notes 0 to 5 of 100 in the section, 1 and 3 are found inside and 7 outside.
        for (std::size_t step = 1; inside + step < outside; step *= 2) {
            if (!inSection(inside + step)) {
                outside = inside + step;
                break;
            }
            inside += step;
        }
        // Halves what is left: between 3 and 7 note 5 is inside, then 6 is outside, so the section
        // ends before 6.
        while (outside - inside > 1) {
            const std::size_t middle = inside + (outside - inside) / 2;
            (inSection(middle) ? inside : outside) = middle;
        }
        if (title != last) rows.push_back({title});
        for (std::size_t i = start; i < outside; ++i) rows.push_back({{}, notes[i]});
        last = std::move(title);
        start = outside;
    }
}

// Returns how many rows agree at the start and at the end. Headers match by text, notes by value,
// since a new listing holds other objects for the same files.
std::pair<std::size_t, std::size_t> NoteList::unchangedEnds(const std::vector<Row>& before,
                                                           const std::vector<Row>& after,
                                                           const std::set<std::string>& pinsBefore,
                                                           const std::set<std::string>& pinsAfter) {
    // A note row stays when it shows the same note, pinned as before (its spoken label says so).
    const auto same = [&](const Row& a, const Row& b) {
        if (!a.note || !b.note) return !a.note && !b.note && a.header == b.header;
        if (a.note != b.note && !(*a.note == *b.note)) return false;
        // With no pins on either side the two set lookups for each row are spared.
        return (pinsBefore.empty() && pinsAfter.empty()) ||
               pinsBefore.count(a.note->key) == pinsAfter.count(b.note->key);
    };
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t first = 0;
    while (first < shorter && same(before[first], after[first])) ++first;
    // Limited to the rows not already matched from the start. Going from two equal headers to one,
    // first is 1 and kept must stay 0; counting that row twice would make the unsigned number of
    // added rows wrap around.
    std::size_t kept = 0;
    while (kept < shorter - first && same(before[before.size() - 1 - kept], after[after.size() - 1 - kept])) ++kept;
    return {first, kept};
}

// Calls the hook just when one of the texts changes, so repeated reloads cause no needless
// updates.
void NoteList::setTitle(std::string title, std::string count) {
    if (title == title_ && count == count_) return;
    title_ = std::move(title);
    count_ = std::move(count);
    if (hooks_.titleChanged) hooks_.titleChanged(title_, count_);
}

// Returns a copy, so the caller can go on using it when a hook leads to new rows. Headers and rows
// out of range, negative ones included, give nothing.
std::optional<NoteList::Note> NoteList::note(std::ptrdiff_t row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return std::nullopt;
    const auto* n = rows_[static_cast<std::size_t>(row)].note;
    if (!n) return std::nullopt;
    return *n;
}

// Standardized like the keys made during listing, since index_ matches the exact text.
std::optional<std::size_t> NoteList::row(const fs::path& file) const {
    const auto found = index_.find(standardized(file).string());
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

// Selects without opening. The earlier flag is restored rather than cleared, because show() calls
// this while it has the flag set itself.
void NoteList::reveal(const std::optional<fs::path>& file, bool scroll) {
    const bool was = revealing_;
    revealing_ = true;
    if (const auto r = file ? row(*file) : std::nullopt) {
        port_.select(*r);
        if (scroll) port_.scrollTo(*r);
    } else {
        port_.deselectAll();
    }
    revealing_ = was;
}

// Rows win over everything, then loading, then the source. While loading, the column stays blank
// until the spinner delay has passed.
void NoteList::updateEmpty() {
    if (!rows_.empty())
        empty_ = EmptyState::hidden;
    else if (loading_)
        empty_ = loadingIndicatorReady_ ? EmptyState::reading : EmptyState::hidden;
    else if (source_)
        empty_ = source_->kind == Source::Kind::tag ? EmptyState::noTaggedDocuments : EmptyState::noDocuments;
    else
        empty_ = hooks_.selectedFolder && hooks_.selectedFolder() ? EmptyState::folderUnavailable
                                                                   : EmptyState::noFolderOpen;
    port_.showEmpty(empty_);
}

std::string NoteList::emptyTitle(EmptyState state) {
    switch (state) {
        case EmptyState::hidden: return {};
        case EmptyState::reading: return Localization::title("Reading Documents…");
        case EmptyState::noTaggedDocuments: return Localization::title("No Documents with This Tag");
        case EmptyState::noDocuments: return Localization::title("No Documents");
        case EmptyState::noFolderOpen: return Localization::title("No Folder Open");
        case EmptyState::folderUnavailable: return Localization::title("Folder Unavailable");
    }
    return {};
}

// These are the states without a source; in the others a folder or tag is already chosen.
bool NoteList::emptyOffersOpenFolder(EmptyState state) {
    return state == EmptyState::noFolderOpen || state == EmptyState::folderUnavailable;
}

std::optional<fs::path> NoteList::resolveFolder(const std::string& bookmark) const {
    const auto resolved = Bookmark::resolve(bookmark);
    if (!resolved) return std::nullopt;
    // A folder moved to the Trash is not followed.
    std::error_code error;
    // Links are resolved for the Trash test, so that a link leading into the Trash is caught too.
    // canonical also fails for a path that no longer exists.
    const auto real = fs::canonical(*resolved, error);
    if (error || Trash::contains(real) || !fs::is_directory(real, error)) return std::nullopt;
    // Returns the path as the bookmark gave it, not the canonical one, so a folder reached through
    // a link keeps its path.
    return standardized(*resolved);
}

std::optional<fs::path> NoteList::documentPath() const {
    return hooks_.documentPath ? hooks_.documentPath() : std::nullopt;
}

// Pins are applied in show(), not while listing, so the cached listing is enough and the disk is
// left alone.
void NoteList::pinsChanged() {
    if (!source_) return;
    if (request_)
        if (const auto cached = shared_.cache.find(*request_); cached != shared_.cache.end()) {
            show(cached->second);
            return;
        }
    // Nothing is cached yet. If the same request is still running, reload returns early and the
    // delivery picks up the new pins in show().
    reload(source_, false, true);
}

}  // namespace tovra
