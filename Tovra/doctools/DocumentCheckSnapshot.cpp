// DocumentCheckSnapshot.cpp - capture on the main thread: the open texts pulled out of their
// editors and encoded as a save would write them, the core's listing, then the reading thread.
#include "doctools/DocumentCheckSnapshot.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "doctools/JobHost.hpp"
#include "document/DocumentError.hpp"
#include "document/MarkdownDocument.hpp"
#include "platform/MainQueue.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/Prefs.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/CancelToken.hpp"
#include "TovraCore/CoreError.hpp"
#include "TovraCore/RopeMirror.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Gathers a consistent picture of a note folder, with the unsaved editor texts laid over the files
// on disk. capture() posts start() to the main queue; it notes the document and folder, then the
// open documents are flushed and encoded one after another. Next the core's listing and a folder
// walk run side by side, and once both are in a second thread reads the documents. The threads
// work on copied or moved values and post back, so the capture's fields change on the main thread.
// Every outcome goes through finish(), which answers once and holds an early result back until the
// walk is over.
template <class T> std::exception_ptr failure(T error) { return std::make_exception_ptr(std::move(error)); }

/// One capture, held by each step still to come.
class Capture : public std::enable_shared_from_this<Capture> {
public:
    Capture(std::shared_ptr<JobHost> host, GCancellable* cancellable, DocumentCheckSnapshot::Done done,
            DocumentCheckSnapshot::Options options)
        : host_(std::move(host)), queue_(host_->mainQueue()),
          cancellable_(cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : g_cancellable_new()),
          done_(std::move(done)), options_(std::move(options)) {}
    ~Capture() { g_object_unref(cancellable_); }

    void start() {
        const auto document = host_->document();
        if (!document || !document->filePath()) return finish(failure(DocumentError::missing()));
        start_ = *document->filePath();
        const auto root = host_->noteSearchRoot();
        if (!root) return finish(failure(DocumentError::missing()));
        // Noted before the first flush, since flushing and reading span many turns of the main
        // loop; unchanged() compares against this number and start_ later.
        generation_ = host_->generation();
        root_ = DocumentCheckSnapshot::resolved(*root);
        current_ = DocumentCheckSnapshot::resolved(start_);
        // The trailing slash keeps siblings out: with root "/notes" the prefix is "/notes/", which
        // "/notes2/a.md" does not match. The root "/" already ends in one, and "//" would match no
        // resolved path.
        const std::string prefix = root_ == "/" ? "/" : root_ + "/";
        for (const auto& open : host_->openDocuments()) {
            if (!open || !open->filePath()) continue;
            // The window's own document counts even when its links resolve to a place outside the
            // folder.
            if (*open->filePath() == start_ || DocumentCheckSnapshot::resolved(*open->filePath()).starts_with(prefix))
                open_.push_back(open);
        }
        flushNext();
    }

private:
    bool cancelled() const { return g_cancellable_is_cancelled(cancellable_); }

    // Handles one document per call and comes back through the queue until next_ reaches the end,
    // then moves on to the listing. A failed flush ends the whole capture, as the picture would
    // lack that editor's latest text.
    void flushNext() {
        if (next_ == open_.size()) return listFolder();
        if (cancelled()) return finish(failure(TovraCore::TaskCancelled()));
        const auto document = open_[next_++];
        document->flushEditor("document-check", [self = shared_from_this(), weak = std::weak_ptr(document)](
                                                    std::optional<DocumentError> error) {
            if (error) return self->finish(failure(*error));
            if (const auto document = weak.lock()) self->take(*document);
            // A flush may complete inside the call: the next one starts on a later turn.
            self->queue_.post([self] { self->flushNext(); });
        });
    }

    /// The document's text as a save would write it, or why it cannot be used.
    void take(MarkdownDocument& document) {
        if (!document.filePath()) return;
        const auto& limits = options_.limits;
        DocumentCheckSnapshot::File file;
        file.text = document.mirror()->head(limits.openTextChars);
        const auto snapshot = document.mirror()->snapshot();
        file.encoding = document.encoding();
        file.bom = document.bom();
        file.crlf = document.crlf();
        // The size is counted in bytes of the text and checked first, so a text that is too large
        // is never encoded. In both problem cases the entry is still stored, with its bytes left
        // empty.
        if (file.text.size() > limits.documentBytes) file.problem = CheckFailure::Case::large;
        else if (snapshot->unencodable(file.encoding)) file.problem = CheckFailure::Case::encoding;
        else {
            const auto bytes = snapshot->encode(file.encoding, file.bom, file.crlf);
            // Most texts are their own bytes: then both share one string.
            const bool same = std::equal(bytes.begin(), bytes.end(), file.text.begin(), file.text.end(),
                                         [](std::uint8_t a, char b) { return a == static_cast<unsigned char>(b); });
            file.bytes = same ? file.text : SharedText(bytes);
        }
        // If two open documents resolve to one path through links, the later one in the host's
        // order replaces the earlier.
        buffers_.insert_or_assign(DocumentCheckSnapshot::resolved(*document.filePath()), std::move(file));
    }

    // True while the window still shows the document the capture began with. Checked after the
    // flushes and again after reading, the two stretches in which the user can move on.
    bool unchanged() const {
        const auto document = host_->document();
        return host_->generation() == generation_ && document && document->filePath() == start_;
    }

    void listFolder() {
        if (!unchanged()) return finish(failure(CheckFailure(CheckFailure::Case::editorChanged)));
        flags_ = host_->markdownFlags();
        auto token = TovraCore::CancelToken::create();
        // Runs at once when the caller cancelled already.
        const gulong handler = g_cancellable_connect(
            cancellable_, G_CALLBACK(+[](GCancellable*, gpointer data) {
                (*static_cast<std::shared_ptr<TovraCore::CancelToken>*>(data))->cancel();
            }),
            new std::shared_ptr<TovraCore::CancelToken>(token),
            [](gpointer data) { delete static_cast<std::shared_ptr<TovraCore::CancelToken>*>(data); });
        TovraCore::listFiles(root_, false, token,
                             [self = shared_from_this(), handler](TovraCore::AsyncResult<std::vector<std::string>> result) {
                                 // If the cancellable was cancelled before connecting, the handler
                                 // is 0 and this does nothing.
                                 g_cancellable_disconnect(self->cancellable_, handler);
                                 if (!result.ok()) return self->finish(self->listingFailure(result.error()));
                                 self->paths_ = std::move(result).get();
                                 self->readFolder();
                             });
        if (options_.listing) options_.listing(token);
        walkFolder();
    }

    /// The folder's own walk, beside the core's listing: the reading needs both.
    void walkFolder() {
        // Set before the thread starts, so a listing that fails early finds it and finish() holds
        // its answer back.
        walking_ = true;
        g_object_ref(cancellable_);
        std::thread([self = shared_from_this(), queue = &queue_, cancellable = cancellable_, root = root_,
                     options = options_]() mutable {
            std::exception_ptr error;
            std::optional<DocumentCheckSnapshot::Inventory> inventory;
            try {
                inventory = DocumentCheckSnapshot::inventory(root, false, cancellable, options);
            } catch (...) {
                error = std::current_exception();
            }
            g_object_unref(cancellable);
            // self moves into the posted call, which is why the queue's address was taken
            // separately when the thread was made.
            queue->post([self = std::move(self), error, inventory = std::move(inventory)]() mutable {
                // The capture goes on the main thread, however late this thread lets go of the call.
                const auto capture = std::move(self);
                // Cleared before any finish() below, which would otherwise store the result again
                // and never answer.
                capture->walking_ = false;
                // A capture that ended meanwhile answers now that its walk is over, so nothing
                // of it runs on after its answer.
                if (capture->ended_) return capture->finish(std::move(*capture->ended_));
                if (error) return capture->finish(error);
                capture->inventory_ = std::move(inventory);
                capture->readFolder();
            });
        }).detach();
    }

    // Turns the core's own cancelled error into TaskCancelled, so callers see one kind of
    // cancellation; any other error passes through as it came.
    std::exception_ptr listingFailure(std::exception_ptr error) const {
        try {
            std::rethrow_exception(error);
        } catch (const TovraCore::CoreError& e) {
            if (e.is<TovraCore::CoreError::Cancelled>()) return failure(TovraCore::TaskCancelled());
        } catch (...) {
        }
        return error;
    }

    /// Once both the listing and the walk are in.
    void readFolder() {
        // Called by both the listing and the walk: whichever comes first returns here, and the
        // second starts the reading. If one of them failed, its value stays empty and no reading
        // starts.
        if (!paths_ || !inventory_) return;
        // The thread gets plain values and the cancellable; the result comes back through the
        // main queue, and only the main thread touches the host.
        g_object_ref(cancellable_);
        std::thread([self = shared_from_this(), queue = &queue_, cancellable = cancellable_, root = root_,
                     current = current_, paths = std::move(*paths_), inventory = std::move(*inventory_),
                     buffers = std::move(buffers_), flags = std::move(flags_), options = options_]() mutable {
            std::exception_ptr error;
            std::optional<DocumentCheckSnapshot> snapshot;
            try {
                snapshot = DocumentCheckSnapshot::read(root, current, paths, std::move(buffers), std::move(flags),
                                                       cancellable, options, std::move(inventory));
            } catch (...) {
                error = std::current_exception();
            }
            g_object_unref(cancellable);
            queue->post([self = std::move(self), error, snapshot = std::move(snapshot)]() mutable {
                const auto capture = std::move(self);
                if (error) return capture->finish(error);
                capture->read(std::move(*snapshot));
            });
        }).detach();
    }

    void read(DocumentCheckSnapshot snapshot) {
        // Cancellation is tested first, so a capture both cancelled and overtaken by another
        // document reports TaskCancelled.
        if (cancelled()) return finish(failure(TovraCore::TaskCancelled()));
        if (!unchanged()) return finish(failure(CheckFailure(CheckFailure::Case::editorChanged)));
        finish(TovraCore::AsyncResult<DocumentCheckSnapshot>(std::move(snapshot)));
    }

    void finish(std::exception_ptr error) { finish(TovraCore::AsyncResult<DocumentCheckSnapshot>(error)); }
    void finish(TovraCore::AsyncResult<DocumentCheckSnapshot> result) {
        // An empty done_ means the answer was already given; a later failure, such as the
        // listing's after the walk's, is dropped.
        if (!done_) return;
        if (walking_) {
            // The first result wins; the walk's posted call delivers it.
            if (!ended_) ended_.emplace(std::move(result));
            return;
        }
        auto done = std::move(done_);
        // Emptied before the call, because a moved-from std::function is not guaranteed to be
        // empty and the test above relies on it.
        done_ = nullptr;
        done(std::move(result));
    }

    std::shared_ptr<JobHost> host_;
    // Belongs to the host, which host_ keeps alive; host_ must stay declared above it, since this
    // is initialized from it.
    const MainQueue& queue_;
    GCancellable* cancellable_;
    DocumentCheckSnapshot::Done done_;
    DocumentCheckSnapshot::Options options_;
    fs::path start_;
    std::int64_t generation_ = 0;
    std::string root_;
    std::string current_;
    std::vector<std::shared_ptr<MarkdownDocument>> open_;
    std::size_t next_ = 0;
    std::map<std::string, DocumentCheckSnapshot::File> buffers_;
    std::map<std::string, bool> flags_;
    std::optional<std::vector<std::string>> paths_;
    std::optional<DocumentCheckSnapshot::Inventory> inventory_;
    bool walking_ = false;
    std::optional<TovraCore::AsyncResult<DocumentCheckSnapshot>> ended_;
};

}  // namespace

void DocumentCheckSnapshot::capture(const std::shared_ptr<JobHost>& host, GCancellable* cancellable, Done done,
                                    Options options) {
    auto capture = std::make_shared<Capture>(host, cancellable, std::move(done), std::move(options));
    // Never inside the call: even a capture that fails at once answers on a later turn.
    host->mainQueue().post([capture] { capture->start(); });
}

// All or nothing: {"a": true, "b": 1} is dropped whole for the fallback, because "b" is no
// Boolean. An empty "markdown" object passes and gives an empty map, without "obsidian".
std::map<std::string, bool> DocumentCheckSnapshot::markdownFlags(const nlohmann::json& editorSettings, bool obsidian) {
    if (editorSettings.is_object()) {
        const auto group = editorSettings.find("markdown");
        if (group != editorSettings.end() && group->is_object()) {
            std::map<std::string, bool> flags;
            bool booleans = true;
            for (const auto& [name, value] : group->items()) {
                if (!value.is_boolean()) {
                    booleans = false;
                    break;
                }
                flags.emplace(name, value.get<bool>());
            }
            if (booleans) return flags;
        }
    }
    return {{"obsidian", obsidian}};
}

std::map<std::string, bool> DocumentCheckSnapshot::markdownFlags(const Defaults& defaults) {
    return markdownFlags(Prefs::editorSettings(defaults, Prefs::currentTheme(defaults)), defaults.find(keys::obsidian).value_or(false));
}

std::string DocumentCheckSnapshot::resolved(const fs::path& path) {
    std::error_code ignored;
    auto out = fs::weakly_canonical(path, ignored);
    // weakly_canonical returns an empty path on error; the path as given then stands in, with its
    // links unresolved.
    if (out.empty()) out = path;
    // Normalizing can leave a trailing slash: "/notes/x/.." becomes "/notes/", and the loop cuts
    // it to "/notes". A lone "/" is kept.
    auto text = out.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

const std::string& DocumentCheckSnapshot::ignoredReason() {
    // Looked up on the first call and kept, so the reference stays valid and the wording keeps the
    // language of that moment.
    static const std::string reason = Localization::title("Excluded by the folder\u2019s ignore rules.");
    return reason;
}

}  // namespace tovra
