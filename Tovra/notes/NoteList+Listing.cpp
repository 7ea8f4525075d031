// NoteList+Listing.cpp - the walk of a folder source (opendir and statx, depth first, links
// neither followed nor listed), the notes of a tag source, and the order of notes.
//
// Our own walk rather than the core's listing: the list must see every note, also those an
// ignore file hides, stop at its caps, hand over interim lists and read dates as it goes.
#include "notes/NoteList.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>

#include "folders/NameOrder.hpp"
#include "folders/Paths.hpp"
#include "platform/FolderWalk.hpp"
#include "platform/UniqueFd.hpp"
#include "storage/NoteFiles.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Sums seconds and nanoseconds, which also holds before the epoch, where tv_nsec still counts
// forward: half a second before it is tv_sec -1 and tv_nsec 500000000, giving -0.5 s.
FileTime fileTime(const struct ::statx_timestamp& stamp) {
    return FileTime(std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec));
}

// kDistantPast stands for a date the file system did not give; NoteList::cell leaves the date text
// empty for it.
struct Dates {
    FileTime modified = kDistantPast;
    FileTime created = kDistantPast;
};

// The mask tells which fields were filled in. File systems without a birth time leave STATX_BTIME
// clear, and reading the zeroed field anyway would date the note to 1970.
Dates datesOf(const struct ::statx& st) {
    Dates dates;
    if (st.stx_mask & STATX_MTIME) dates.modified = fileTime(st.stx_mtime);
    if (st.stx_mask & STATX_BTIME) dates.created = fileTime(st.stx_btime);
    return dates;
}

// STATX_TYPE is needed for the S_ISDIR and S_ISREG tests on stx_mode, the two times for datesOf.
constexpr unsigned kStatxWanted = STATX_TYPE | STATX_MTIME | STATX_BTIME;

// The first date is the one sorted by and shown, the second stays the modification date in each
// sort order, because previews are matched against it.
NoteList::Note makeNote(std::string key, std::string folder, const Dates& dates, bool created) {
    return {std::move(key), std::move(folder), created ? dates.created : dates.modified, dates.modified};
}

// One folder being read; the walk keeps one open per level.
struct Frame {
    FolderStream dir;
    std::string folder;  // below the listed folder, "" for itself
};

// Opens relative to the parent's descriptor, so a subfolder is found even if a folder above it is
// renamed during the walk. With O_NOFOLLOW a name swapped for a link after it was read fails to
// open instead of leading out of the tree.
FolderStream openFolder(int parent, const char* name, bool follow) {
    return FolderStream(UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW))));
}

// Walks with an explicit stack and returns nullopt when `current` turns false, which callers must
// tell apart from an empty listing. Reaching a cap still returns the notes found so far, with
// stoppedEarly set.
std::optional<NoteList::Listing> listFolder(const NoteList::Source& source, SortOrder sort, bool skipHidden,
                                            const std::function<bool()>& current,
                                            const std::function<bool(std::vector<NoteList::Note>)>& partial,
                                            const Clock& clock, const NoteList::Caps& caps) {
    const bool created = sort == SortOrder::created;
    std::string keyRoot = standardized(source.folder).string();
    // The root "/" already ends in a slash; adding another would give keys such as "//a.md" that
    // no lookup by standardized path would match.
    if (keyRoot.empty() || keyRoot.back() != '/') keyRoot += '/';
    NoteList::Listing listing;
    auto& notes = listing.notes;
    // Bounded at 32768 so that a large cap does not reserve memory for notes a small folder never
    // has.
    notes.reserve(std::min<std::size_t>(caps.maxNotes, 1 << 15));
    std::size_t entries = 0;
    auto lastPartial = clock.now();
    bool wantPartial = static_cast<bool>(partial);

    std::vector<Frame> stack;
    // The listed folder itself may be a link.
    if (FolderStream top = openFolder(AT_FDCWD, source.folder.c_str(), true)) stack.push_back({std::move(top), {}});
    // The top frame is read until it ends or a subfolder is pushed; after the pop the parent's
    // stream goes on where it stood.
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const struct dirent* entry = frame.dir.next();
        if (!entry) {
            stack.pop_back();
            continue;
        }
        const char* name = entry->d_name;
        if (skipHidden && name[0] == '.') continue;

        // Counts entries of every type, not just notes, so a tree full of other files also comes
        // to an end. Hidden entries skipped above are not counted.
        if (++entries > caps.maxEntries) {
            listing.stoppedEarly = true;
            break;
        }
        // The generation and the clock are looked at once per checkEvery entries to keep the loop
        // cheap; a checkEvery of 0 turns this off and also avoids a division by zero.
        if (caps.checkEvery && entries % caps.checkEvery == 0) {
            if (!current()) break;
            if (wantPartial && !notes.empty() && clock.now() - lastPartial >= caps.partialInterval) {
                // A copy is sorted, since the walk goes on appending to `notes`. The callback's
                // answer says whether it wants another interim list.
                auto sorted = notes;
                NoteList::sortNotes(sorted, sort);
                wantPartial = partial(std::move(sorted));
                lastPartial = clock.now();
            }
        }

        const int dirFd = frame.dir.fd();
        unsigned char type = entry->d_type;
        struct ::statx st {};
        bool statted = false;
        if (type == DT_UNKNOWN) {
            if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, kStatxWanted, &st) != 0) continue;
            statted = true;
            // Whatever is neither folder nor regular file becomes DT_LNK, which the test for
            // DT_REG below drops.
            type = S_ISDIR(st.stx_mode) ? DT_DIR : S_ISREG(st.stx_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            if (!source.subfolders) continue;
            // Built before the push, for push_back may move the frames and leave `frame` dangling;
            // nothing may use it between the push and `continue`. In folder "a" the entry "b"
            // gives "a/b".
            std::string folder = frame.folder.empty() ? std::string(name) : frame.folder + "/" + name;
            if (FolderStream child = openFolder(dirFd, name, false)) stack.push_back({std::move(child), std::move(folder)});
            continue;
        }
        if (type != DT_REG || !isNoteName(name)) continue;
        if (!statted && ::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, kStatxWanted, &st) != 0) continue;
        // The type from readdir may be out of date by now, so the fresh statx result is tested
        // again.
        if (!S_ISREG(st.stx_mode)) continue;
        // Stop at the first note past the cap, so that a folder of exactly the cap is complete.
        if (notes.size() >= caps.maxNotes) {
            listing.stoppedEarly = true;
            break;
        }
        // With root "/n/", folder "a/b" and name "x.md" the key is "/n/a/b/x.md".
        std::string key = keyRoot;
        if (!frame.folder.empty()) key.append(frame.folder).push_back('/');
        key.append(name);
        notes.push_back(makeNote(std::move(key), frame.folder, datesOf(st), created));
    }
    // Asked again after the loop, because a break for a superseded request looks like a normal end
    // here.
    if (!current()) return std::nullopt;
    NoteList::sortNotes(notes, sort);
    return listing;
}

// Each tagged file is looked up by itself; files that are gone, are links or lack a note name are
// left out.
std::optional<NoteList::Listing> listTagged(const std::vector<fs::path>& tagged, SortOrder sort,
                                            const std::function<bool()>& current) {
    const bool created = sort == SortOrder::created;
    NoteList::Listing listing;
    for (const auto& file : tagged) {
        struct ::statx st {};
        if (::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, kStatxWanted, &st) != 0) continue;
        if (!S_ISREG(st.stx_mode) || !isNoteName(file.filename().native())) continue;
        std::string folder = file.parent_path().string();
        const auto first = folder.find_first_not_of('/');
        const auto last = folder.find_last_not_of('/');
        // Trims slashes at both ends: "/home/a" becomes "home/a", and a file directly under "/"
        // gets an empty folder.
        folder = first == std::string::npos ? std::string() : folder.substr(first, last - first + 1);
        listing.notes.push_back(makeNote(standardized(file).string(), std::move(folder), datesOf(st), created));
    }
    if (!current()) return std::nullopt;
    NoteList::sortNotes(listing.notes, sort);
    return listing;
}

}  // namespace

// The view points into `key`, so it must not outlive the note or a move of it.
std::string_view NoteList::Note::fileName() const {
    const std::string_view path(key);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Works from its arguments alone, so that it can run on a worker. A tag source uses neither the
// caps, the interim callback nor skipHidden.
std::optional<NoteList::Listing> NoteList::list(const Source& source, const std::vector<fs::path>& tagged,
                                                SortOrder sort, bool skipHidden,
                                                const std::function<bool()>& current,
                                                const std::function<bool(std::vector<Note>)>& partial,
                                                const Clock& clock, const Caps& caps) {
    if (source.kind == Source::Kind::tag) return listTagged(tagged, sort, current);
    return listFolder(source, sort, skipHidden, current, partial, clock, caps);
}

// Date sorts put the newest first and break ties by folder, then name; the name sort begins at the
// folder.
void NoteList::sortNotes(std::vector<Note>& notes, SortOrder sort) {
    const bool byName = sort == SortOrder::name;
    const NameOrder order;
    // Sort keys only for the notes that need them: in the date sorts most dates differ.
    std::vector<std::string_view> names(notes.size());
    std::vector<std::optional<std::string>> nameKeys(notes.size());
    std::map<std::string, std::string> folderKeys;
    for (std::size_t i = 0; i < notes.size(); ++i) names[i] = notes[i].fileName();
    const auto nameKey = [&](std::size_t i) -> const std::string& {
        if (!nameKeys[i]) nameKeys[i] = order.key(names[i]);
        return *nameKeys[i];
    };
    const auto folderKey = [&](const std::string& folder) -> const std::string& {
        // Two of these references are compared at once, so the container must keep the first in
        // place while the second is inserted, as std::map does.
        auto found = folderKeys.find(folder);
        if (found == folderKeys.end()) found = folderKeys.emplace(folder, order.key(folder)).first;
        return found->second;
    };
    // Indices are sorted rather than notes, so `names` and `nameKeys` keep matching the original
    // positions.
    std::vector<std::size_t> indices(notes.size());
    std::iota(indices.begin(), indices.end(), 0);
    std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) {
        const Note& x = notes[a];
        const Note& y = notes[b];
        if (!byName && x.date != y.date) return x.date > y.date;
        if (x.folder == y.folder) {
            if (const int byKey = nameKey(a).compare(nameKey(b))) return byKey < 0;
            // Names with equal sort keys fall back to their bytes, which keeps the order the same
            // from one listing to the next.
            return names[a] < names[b];
        }
        if (const int byKey = folderKey(x.folder).compare(folderKey(y.folder))) return byKey < 0;
        return x.folder < y.folder;
    });
    std::vector<Note> sorted;
    sorted.reserve(notes.size());
    // Moving a note can invalidate the view in `names`, so this comes after the last comparison.
    for (const auto i : indices) sorted.push_back(std::move(notes[i]));
    notes = std::move(sorted);
}

}  // namespace tovra
