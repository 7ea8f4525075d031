// NoteLists.hpp - what the notes lists of all windows share: the finished listings and the
// previews, the live previews of edited documents, the pins, the date formats, the workers, and
// the registry of the lists alive, which the changes that concern every list go through.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "notes/NoteList.hpp"
#include "platform/AliveToken.hpp"

namespace tovra {

class Defaults;
class MainQueue;
class MarkdownDocument;
class NoteListFormat;
class NotePins;
class Scheduler;
class SerialQueue;

/// Runs work somewhere else, later.
using Executor = std::function<void(std::function<void()>)>;

struct NoteListServices {
    Defaults& defaults;
    const MainQueue& mainQueue;
    Scheduler& scheduler;
    /// What interim lists are spaced by; read on the listing's thread.
    const Clock& clock;
    /// The wall-clock time that date sections and row dates count from; none: the system's.
    std::function<FileTime()> now = {};
    /// Where listings run; none: a worker of the registry's own.
    Executor listWork = {};
    /// Where row previews are read, one after the other; none: a worker of the registry's own.
    Executor previewWork = {};
    /// The open document of a file; none: no document is open.
    std::function<std::shared_ptr<MarkdownDocument>(const std::filesystem::path&)> documentFor = {};
    /// The locale and time zone of dates and numbers; empty: the process's.
    std::string locale = {};
    std::string timeZone = {};
    NoteList::Caps caps = {};
};

/// One per process, made by the application before any window and handed to each window's
/// list; it outlives them. Main thread only.
class NoteLists {
public:
    explicit NoteLists(NoteListServices services);
    ~NoteLists();
    NoteLists(const NoteLists&) = delete;
    NoteLists& operator=(const NoteLists&) = delete;

    /// The editor accepted an edit of `document`: a moment later (once however many edits come
    /// meanwhile) its note's rows in every list show the title and snippet of its current text.
    void edited(const std::shared_ptr<MarkdownDocument>& document);
    /// Pins the note, or unpins it when pinned, and shows every list again.
    void togglePin(const std::filesystem::path& note);

    NotePins& pins() noexcept { return *pins_; }
    /// Made on first use (main thread): its ICU formats cost a launch whose lists are hidden.
    NoteListFormat& format();
    const NoteListServices& services() const noexcept { return services_; }
    FileTime now() const;
    /// The lists of the windows open now.
    const std::vector<NoteList*>& lists() const noexcept { return lists_; }

    // Kept for the life of the process and replaced, never evicted; a live preview is dropped
    // once the file's own is as new.

    /// The last finished listing of each request; shown at once when a list switches to it.
    std::map<NoteList::CacheKey, NoteList::SharedListing> cache;
    /// Previews read from files by the note's key, each with the modification date it was read
    /// for.
    std::map<std::string, NoteList::DatedPreview> previews;
    /// Previews of documents being edited, by the note's key.
    std::map<std::string, NoteList::Preview> live;

private:
    friend class NoteList;

    /// A preview read in the background, on its way to the list that asked for it.
    struct ReadPreview {
        AliveToken::Watch listAlive;
        NoteList* list;
        std::string key;
        NoteList::DatedPreview preview;
    };
    struct Inbox;

    void refreshLive(const std::weak_ptr<MarkdownDocument>& document);
    void runListing(std::function<void()> work);
    void runPreview(std::function<void()> work);
    /// Hands a preview read on the preview worker to the main thread. Previews come in batches:
    /// one main-loop dispatch shows many, for at most kPreviewDeliveryBudget at a time.
    /// Safe on the worker's thread, also once the registry is gone.
    static void deliver(const std::shared_ptr<Inbox>& inbox, const MainQueue& queue, AliveToken::Watch alive,
                        NoteLists* lists, ReadPreview preview);
    void showDelivered();

    NoteListServices services_;
    std::unique_ptr<NotePins> pins_;
    std::unique_ptr<NoteListFormat> format_;
    std::unique_ptr<SerialQueue> listQueue_;
    std::unique_ptr<SerialQueue> previewQueue_;
    std::vector<NoteList*> lists_;
    /// The documents whose live preview is scheduled, by document number.
    std::map<std::int64_t, ScopedTimer> editing_;
    std::shared_ptr<Inbox> inbox_;  // shared with the preview work
    /// Delivered previews not shown yet, when a batch ran out of time.
    std::vector<ReadPreview> delivered_;
    AliveToken alive_;
};

}  // namespace tovra
