// NoteList+Rows.cpp - the table's rows: heights, the texts of a note row, which preview a row
// shows and the reading of previews for the rows shown; and opening notes by click, Return and
// the keyboard.
#include "notes/NoteList.hpp"

#include "document/MarkdownDocument.hpp"
#include "folders/Paths.hpp"
#include "notes/NoteListFormat.hpp"
#include "notes/NoteListPort.hpp"
#include "notes/NoteLists.hpp"
#include "notes/NotePins.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Changes ASCII letters alone, so the bytes of multi-byte UTF-8 characters pass through untouched:
// ".MD" becomes ".md", "É" stays.
std::string lower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A separator goes in only between two parts that have text: "" and "Plan" give "Plan", with
// nothing before it.
std::string joinNonEmpty(std::initializer_list<std::string_view> parts, std::string_view separator) {
    std::string out;
    for (const auto part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += separator;
        out += part;
    }
    return out;
}

}  // namespace

// A row past the end gets the plain note height. Notes below the listed folder are given their own
// height, matching the folder text that cell fills in.
int NoteList::rowHeight(std::size_t row) const {
    if (row >= rows_.size()) return kNoteRowHeight;
    const auto* n = rows_[row].note;
    if (!n) return kHeaderRowHeight;
    return n->folder.empty() ? kNoteRowHeight : kNoteInFolderRowHeight;
}

// Takes everything about the note from its arguments and reads no file; without a preview the body
// stays empty until one arrives.
NoteList::Cell NoteList::cell(const Note& note, const std::optional<Preview>& preview, bool pinned,
                              NoteListFormat& format, FileTime now) {
    Cell cell;
    cell.pinned = pinned;
    const fs::path file = note.fileName();
    // File names on Linux are arbitrary bytes, so each text to be shown goes through validUtf8.
    // The stem is split from the raw name first.
    const std::string fileName = validUtf8(file.string());
    const std::string base = validUtf8(file.stem().string());
    // A text file shows its extension; Markdown files show only their name.
    const auto extension = lower(file.extension().string());
    cell.title = extension == ".md" || extension == ".markdown" ? base : fileName;

    if (note.date != kDistantPast) cell.date = format.sameDay(note.date, now) ? format.time(note.date) : format.day(note.date);

    // preview() falls back to the file's stem when the text has no title, so a title equal to
    // `base` would just repeat the name.
    const std::string previewTitle = preview && preview->title != base ? preview->title : std::string();
    if (preview) {
        // For "trip.md" titled "Trip plan" with the snippet "Pack boots" the body reads "Trip plan
        // Pack boots". "No text" appears once a preview exists and is empty, not while it is still
        // awaited.
        cell.body = joinNonEmpty({previewTitle, preview->snippet}, " ");
        if (cell.body.empty()) cell.body = Localization::title("No text");
    }

    const std::string folder = validUtf8(note.folder);
    // The row names just the last folder, the tooltip the whole way: "work/plans" shows "plans"
    // and "work/plans/a.md".
    if (!folder.empty()) cell.folder = validUtf8(fs::path(note.folder).filename().string());
    cell.toolTip = folder.empty() ? fileName : folder + "/" + fileName;
    const auto details = joinNonEmpty({folder, previewTitle}, " · ");
    cell.accessibilityLabel =
        details.empty() ? cell.toolTip : Localization::format("%@, %@", {cell.toolTip, details});
    if (pinned) cell.accessibilityLabel = Localization::format("Pinned, %@", {cell.accessibilityLabel});
    return cell;
}

// Returns the cell from what is known now; with `read` set it then asks for a missing or outdated
// preview, which arrives later. Headers and rows out of range give an empty cell.
NoteList::Cell NoteList::cellAt(std::size_t row, bool read) {
    const auto n = note(static_cast<std::ptrdiff_t>(row));
    if (!n) return {};
    const auto preview = shown(*n);
    auto result = cell(*n, preview, shared_.pins().pinned().count(n->key) != 0, shared_.format(), shared_.now());
    if (read) this->read(row);
    return result;
}

// Any difference in date causes a new read, not just a newer one, so a file replaced by an older
// copy is read again.
void NoteList::read(std::size_t row) {
    if (row >= rows_.size() || !rows_[row].note) return;
    const Note& n = *rows_[row].note;
    const auto found = shared_.previews.find(n.key);
    if (found == shared_.previews.end() || found->second.date != n.modified) load(n);
}

// Chooses between the live preview of an open document and the one read from disk. The live one
// stays while the document has unsaved edits or the read one is older than the file.
std::optional<NoteList::Preview> NoteList::shown(const Note& note) {
    const auto read = shared_.previews.find(note.key);
    if (const auto live = shared_.live.find(note.key); live != shared_.live.end()) {
        const auto& documentFor = shared_.services().documentFor;
        const auto document = documentFor ? documentFor(note.path()) : nullptr;
        FileTime fileDate = kDistantPast;
        if (document)
            if (const auto date = document->fileModificationDate()) fileDate = *date;
        // The document may have been saved after the listing. With the note listed at 10:00, a
        // save at 10:05 and a preview dated 10:00, the live text is still the newer one.
        const FileTime newest = std::max(note.modified, fileDate);
        const bool fresh = read != shared_.previews.end() && read->second.date >= newest;
        if ((document && document->isDocumentEdited()) || !fresh) return live->second;
        // Disk has caught up, so the live text is dropped from the shared map, for every list that
        // uses it.
        shared_.live.erase(live);
    }
    if (read == shared_.previews.end()) return std::nullopt;
    return read->second.preview;
}

// A key already in pending_ has a read under way, so showing the row again starts no second one.
void NoteList::load(const Note& note) {
    if (!pending_.insert(note.key).second) return;
    // The note belongs to a listing that may be replaced meanwhile, hence the copies of key and
    // date. The worker passes `this` and `shared` on together with their watches and does not use
    // them itself.
    auto work = [this, &queue = shared_.services().mainQueue, inbox = shared_.inbox_,
                 alive = alive_.watch(), sharedAlive = shared_.alive_.watch(),
                 shared = &shared_, key = note.key, modified = note.modified]() mutable {
        auto preview = NoteList::preview(fs::path(key));
        NoteLists::deliver(inbox, queue, std::move(sharedAlive), shared,
                           {std::move(alive), this, std::move(key), DatedPreview{modified, std::move(preview)}});
    };
    shared_.runPreview(std::move(work));
}

void NoteList::refreshRow(const std::string& key) {
    const auto found = index_.find(key);
    if (found == index_.end()) return;
    // While revealing_ is set selectionChanged ignores what the table reports, so reloading a row
    // cannot open a note.
    revealing_ = true;
    port_.reloadRow(found->second);
    revealing_ = false;
}

void NoteList::clicked(std::optional<std::size_t> row, bool newWindow) {
    // Ends an open still waiting from the arrow keys, which would otherwise follow the click.
    openTimer_.cancel();
    const auto n = row ? note(static_cast<std::ptrdiff_t>(*row)) : std::nullopt;
    if (n && hooks_.openInPlace) hooks_.openInPlace(n->path(), newWindow, false, true);
}

void NoteList::returnPressed() {
    const auto selected = port_.selectedRow();
    const auto n = selected ? note(static_cast<std::ptrdiff_t>(*selected)) : std::nullopt;
    if (n && hooks_.openInPlace) hooks_.openInPlace(n->path(), false, false, true);
}

void NoteList::trashPressed() {
    const auto selected = port_.selectedRow();
    const auto n = selected ? note(static_cast<std::ptrdiff_t>(*selected)) : std::nullopt;
    if (!n) return;
    // Cancelled before the note goes, so that the delayed open does not act on a file just moved
    // away.
    openTimer_.cancel();
    if (hooks_.trashItem) hooks_.trashItem(n->path());
}

void NoteList::selectionChanged(bool byKeyboard) {
    // Selections made by the program, and those made with the pointer, start no timer; clicks open
    // through clicked().
    if (revealing_ || !byKeyboard) return;
    // Arrowing through the list opens only the note where the user stops.
    openTimer_ = ScopedTimer(shared_.services().scheduler.after(kKeyboardOpenDelay, [this] { openSelected(); }));
}

// Looks at the selection when the timer fires, not at the row that started it. By then it may be a
// header or gone.
void NoteList::openSelected() {
    const auto selected = port_.selectedRow();
    const auto n = selected ? note(static_cast<std::ptrdiff_t>(*selected)) : std::nullopt;
    if (!n) return;
    // A note open in another window stays there; the window's own document is chosen again.
    const auto& documentFor = shared_.services().documentFor;
    if (const auto document = documentFor ? documentFor(n->path()) : nullptr) {
        const auto current = documentPath();
        // Both paths are standardized so that two spellings of one file match. If either path is
        // unknown, nothing is opened.
        if (!current || !document->filePath() || standardized(*document->filePath()) != standardized(*current)) return;
    }
    if (hooks_.openInPlace) hooks_.openInPlace(n->path(), false, false, true);
}

}  // namespace tovra
