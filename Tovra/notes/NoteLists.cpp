// NoteLists.cpp - the shared state of the notes lists, their workers, live previews and pins.
#include "notes/NoteLists.hpp"

#include "document/MarkdownDocument.hpp"
#include "folders/Paths.hpp"
#include "notes/NoteListFormat.hpp"
#include "notes/NotePins.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/SerialQueue.hpp"
#include "TovraCore/RopeMirror.hpp"

#include <iterator>
#include <mutex>
#include <utility>

namespace fs = std::filesystem;

namespace tovra {

// Filled on the preview worker, emptied on the main thread; shared so that a worker finishing
// after the registry is gone still has somewhere to put its preview.
struct NoteLists::Inbox {
    std::mutex mutex;
    std::vector<ReadPreview> previews;
    bool posted = false;  // a drain is on its way to the main thread
};

NoteLists::NoteLists(NoteListServices services)
    : services_(std::move(services)),
      pins_(std::make_unique<NotePins>(services_.defaults)),
      inbox_(std::make_shared<Inbox>()) {
    // Below the main thread's priority: on a busy core, a listing of 20,000 notes or the
    // previews read behind it never hold up the drawing of the rows.
    if (!services_.listWork) listQueue_ = std::make_unique<SerialQueue>(true);
    // Previews are read one at a time ("tovra.notes.preview").
    if (!services_.previewWork) previewQueue_ = std::make_unique<SerialQueue>(true);
}

NoteListFormat& NoteLists::format() {
    if (!format_) format_ = std::make_unique<NoteListFormat>(services_.locale, services_.timeZone);
    return *format_;
}

NoteLists::~NoteLists() {
    // Their last work posts to the main queue, where it finds the lists gone.
    listQueue_.reset();
    previewQueue_.reset();
}

FileTime NoteLists::now() const {
    if (services_.now) return services_.now();
    return std::chrono::time_point_cast<FileTime::duration>(std::chrono::system_clock::now());
}

namespace {

// On the executor the services give, else on the registry's own worker; never throws out.
void runOn(const Executor& executor, SerialQueue* own, std::function<void()> work, const char* what) {
    auto guarded = [work = std::move(work), what] { runGuarded(work, what); };
    if (executor)
        executor(std::move(guarded));
    else
        own->async(std::move(guarded));
}

}  // namespace

void NoteLists::runListing(std::function<void()> work) {
    runOn(services_.listWork, listQueue_.get(), std::move(work), "notes listing");
}

void NoteLists::runPreview(std::function<void()> work) {
    runOn(services_.previewWork, previewQueue_.get(), std::move(work), "note preview");
}

void NoteLists::deliver(const std::shared_ptr<Inbox>& inbox, const MainQueue& queue, AliveToken::Watch alive,
                        NoteLists* lists, ReadPreview preview) {
    {
        const std::lock_guard lock(inbox->mutex);
        inbox->previews.push_back(std::move(preview));
        if (std::exchange(inbox->posted, true)) return;
    }
    queue.post([alive = std::move(alive), lists] {
        if (!alive.expired()) lists->showDelivered();
    });
}

void NoteLists::showDelivered() {
    {
        const std::lock_guard lock(inbox_->mutex);
        if (delivered_.empty())
            delivered_.swap(inbox_->previews);
        else
            std::move(inbox_->previews.begin(), inbox_->previews.end(), std::back_inserter(delivered_));
        inbox_->previews.clear();
        inbox_->posted = false;
    }
    const auto deadline = services_.clock.now() + kPreviewDeliveryBudget;
    std::size_t done = 0;
    while (done < delivered_.size()) {
        auto& read = delivered_[done++];
        // Kept also when the list is gone: another window may show the note.
        previews.insert_or_assign(read.key, std::move(read.preview));
        if (!read.listAlive.expired()) {
            read.list->pending_.erase(read.key);
            read.list->refreshRow(read.key);
        }
        if (services_.clock.now() >= deadline) break;
    }
    delivered_.erase(delivered_.begin(), delivered_.begin() + static_cast<std::ptrdiff_t>(done));
    if (delivered_.empty()) return;
    // The rest after the main loop has looked for input and drawn.
    {
        const std::lock_guard lock(inbox_->mutex);
        if (std::exchange(inbox_->posted, true)) return;
    }
    services_.mainQueue.post([weak = alive_.watch(), this] {
        if (!weak.expired()) showDelivered();
    });
}

void NoteLists::edited(const std::shared_ptr<MarkdownDocument>& document) {
    if (!document) return;
    const auto id = document->docId();
    if (editing_.count(id)) return;  // its refresh is scheduled and reads the text then
    editing_.emplace(id, ScopedTimer(services_.scheduler.after(
                             kLivePreviewDelay, [this, id, weak = std::weak_ptr<MarkdownDocument>(document)] {
                                 editing_.erase(id);
                                 refreshLive(weak);
                             })));
}

void NoteLists::refreshLive(const std::weak_ptr<MarkdownDocument>& weak) {
    const auto document = weak.lock();
    if (!document || !document->filePath() || !document->mirror()) return;
    const auto& file = *document->filePath();
    const auto key = standardized(file).string();
    live.insert_or_assign(key, NoteList::preview(document->mirror()->head(kLivePreviewChars),
                                                 validUtf8(file.stem().string())));
    for (auto* list : lists_) list->refreshRow(key);
}

void NoteLists::togglePin(const fs::path& note) {
    pins_->toggle(note);
    // A copy: showing a list runs its window's hooks, which may close a window.
    for (auto* list : std::vector(lists_)) list->pinsChanged();
}

}  // namespace tovra
