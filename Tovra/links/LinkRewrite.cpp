// LinkRewrite.cpp
#include "links/LinkRewrite.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <thread>

#include "editor/WindowFacts.hpp"
#include "TovraCore/Functions.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "document/DocumentError.hpp"
#include "document/EditorView.hpp"
#include "document/EncodingNames.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/WindowContext.hpp"
#include "links/LinkError.hpp"
#include "links/LinkFiles.hpp"
#include "links/LinkJournal.hpp"
#include "links/LinkLimits.hpp"
#include "links/TextChanges.hpp"
#include "platform/CHandle.hpp"
#include "platform/MainQueue.hpp"
#include "platform/MainTask.hpp"
#include "platform/NameCase.hpp"
#include "platform/ReadFile.hpp"
#include "platform/SerialQueue.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

using Json = nlohmann::json;

/// Runs `work` on `worker`; the flow goes on on the main thread with its value or its failure.
template <typename T>
Completed<std::variant<T, std::exception_ptr>> onWorker(SerialQueue& worker, const MainQueue& queue,
                                                        std::function<T()> work) {
    using Result = std::variant<T, std::exception_ptr>;
    // The references to `worker` and `queue` are kept until the work has run and its completion is
    // posted, so both queues must outlive the flow that awaits this.
    return Completed<Result>([&worker, &queue, work = std::move(work)](std::function<void(Result)> done) {
        worker.async([&queue, work, done = std::move(done)] {
            // The result sits behind a shared pointer, so the closure posted to the main queue
            // copies only the pointer, and a large value such as a file's bytes is moved out once
            // at the end. The null exception is just a placeholder until `work` has returned or
            // thrown.
            auto result = std::make_shared<Result>(std::exception_ptr{});
            try {
                *result = work();
            } catch (...) {
                *result = std::current_exception();
            }
            // `done` resumes the coroutine inside this posted call, which is why the code after a
            // `co_await` on this may touch main-thread state.
            queue.post([done, result] { done(std::move(*result)); });
        });
    });
}

/// Adds the time from its making to its end to a total.
class Busy {
public:
    explicit Busy(std::atomic<std::int64_t>* total) : total_(total), start_(total ? g_get_monotonic_time() : 0) {}
    ~Busy() {
        // Adding in the destructor counts the time of work that throws as well. With a null total
        // the clock is not read at all.
        if (total_) total_->fetch_add(g_get_monotonic_time() - start_);
    }
    // A copy would add the same span to the total a second time.
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    // Not owned: the closures that make a Busy also hold the RewriteTimes by shared pointer, which
    // keeps the counter alive until the destructor has run.
    std::atomic<std::int64_t>* total_;
    std::int64_t start_;
};

template <typename T>
T valueOf(std::variant<T, std::exception_ptr> result) {
    // Rethrowing here moves a worker's failure into the awaiting coroutine, whose own catch block
    // hands it to `done`.
    if (auto* error = std::get_if<std::exception_ptr>(&result)) std::rethrow_exception(*error);
    return std::move(std::get<T>(result));
}

Completed<LinkOutcome> callPage(WindowContext& editor, Json payload, const std::shared_ptr<LinkRewrite::BatchLists>& lists) {
    // The closure gives its payload away when it runs, so one Completed made here stands for one
    // request.
    return Completed<LinkOutcome>([&editor, payload = std::move(payload), lists](std::function<void(LinkOutcome)> done) mutable {
        // At the call: the page may have been attached anew since the flow began.
        if (lists) lists->attach(payload, editor);
        LinkRewrite::call(editor, std::move(payload), std::move(done));
    });
}

// openFlow lets a page change a document in one of these three encodings without further ado; for
// others it also wants encodingConfirmed().
bool unicode(const TovraCore::TextEncoding& encoding) {
    return encoding == TovraCore::TextEncoding::utf8() || encoding == TovraCore::TextEncoding::utf16Le() ||
           encoding == TovraCore::TextEncoding::utf16Be();
}

/// A value the page sent under "changed" wins over the one added here.
Json withChanged(Json reply, Json changed) {
    // The reply is an object by now, either from LinkRewrite::call or built here, so a key can be
    // added to it. openFlow adds the number 0, the closed-file flows a boolean.
    if (!reply.contains("changed")) reply["changed"] = std::move(changed);
    return reply;
}

// Coroutine parameters are taken by value because the frame must own them after the caller has
// returned at the first suspension; the lambdas inside refer to that frame.
MainTask openFlow(std::shared_ptr<MarkdownDocument> document, fs::path file, Json context,
                  std::shared_ptr<const LinkJournal> previous, std::shared_ptr<EditorView> through, LinkDone done,
                  std::shared_ptr<LinkRewrite::BatchLists> lists) {
    try {
        auto view = through;
        if (!view)
            for (const auto& candidate : document->views())
                if (LinkRewrite::windowOf(candidate)) {
                    view = candidate;
                    break;
                }
        auto* editor = LinkRewrite::windowOf(view);
        // This covers a document without any window, where windowOf gave null, as well as a window
        // whose page is not attached and so could not answer.
        if (!editor || !editor->facts().attached()) throw DocumentError::flushFailed("link update: editor unavailable");
        // Awaitables are named: a temporary in a co_await expression is not safe with every compiler.
        Completed<std::optional<DocumentError>> flush(
            [&document](auto complete) { document->flushEditor("file-links", std::move(complete)); });
        // The flush has to finish before the mirror's text is read: that text goes into the
        // journal's payload and is what the answer is compared with below.
        const auto flushed = co_await flush;
        if (flushed) throw *flushed;
        const auto text = document->mirror()->text();
        auto payload = previous ? previous->payload(std::move(context), file, text) : std::move(context);
        const bool writable = (unicode(document->encoding()) || document->encodingConfirmed()) &&
                              !document->fileLocked() && !document->reading();
        if (!writable) {
            // Only asked whether anything would change: such a document is never changed here.
            payload["text"] = text;
            auto ask = callPage(*editor, std::move(payload), lists);
            auto reply = replyOf(co_await ask);
            const auto answered = reply.find("text");
            // An answer equal to the text means that nothing had to change, so a locked or
            // unconfirmed document still counts as done. A different, missing or non-string "text"
            // falls through to the read-only error.
            if (answered != reply.end() && answered->is_string() && answered->get_ref<const std::string&>() == text) {
                done(withChanged(std::move(reply), 0));
                co_return;
            }
            throw DocumentError::readOnly(encodingDisplayName(document->encoding()));
        }
        // With "apply" the page edits its own document, so the reply is passed on and no text is
        // written back from here.
        payload["apply"] = true;
        auto apply = callPage(*editor, std::move(payload), lists);
        auto reply = replyOf(co_await apply);
        // A "stale" reply is turned into a failure, so the caller does not take it for a finished
        // rewrite.
        if (reply.contains("stale")) throw DocumentError::flushFailed("link update during composition");
        done(std::move(reply));
    } catch (...) {
        done(std::current_exception());
    }
}

// What the reading step hands from the worker to the main thread in one piece: the raw bytes for
// the later comparison on disk, the text for the page, and whether the two convert into each
// other.
struct ReadFile {
    std::vector<std::uint8_t> bytes;
    TovraCore::DecodedText decoded;
    /// The bytes come back from the decoded text.
    bool faithful = false;
};

// The flow changes thread several times: read and decode on the reader, ask the page on the main
// thread, encode on the reader, and report on the main thread. Each failure on the way ends in the
// one catch block.
MainTask prepareFlow(LinkRewriteServices services, fs::path file, Json context, std::shared_ptr<EditorView> parser,
                     std::shared_ptr<const LinkJournal> previous, LinkRewrite::PreparedDone done,
                     std::shared_ptr<LinkRewrite::BatchLists> lists, std::optional<StampedBytes> known) {
    try {
        auto& reader = services.reader ? *services.reader : services.worker;
        const auto times = services.times;
        auto reading = onWorker<ReadFile>(reader, services.mainQueue, [file, times, known = std::move(known)]() mutable {
            const Busy busy(times ? &times->readUs : nullptr);
            std::optional<std::vector<std::uint8_t>> bytes;
            // Bytes from an earlier read are used only while they still match the file; otherwise
            // it is read anew. Only the disk read is counted in `reads`.
            if (known && known->current(file)) {
                bytes = std::move(known->bytes);
            } else {
                int error = 0;
                ReadOptions options;
                options.noFollow = true;
                bytes = readFileBytes(file, options, &error);
                if (!bytes) throw LinkError::unreadable(file, std::generic_category().message(error));
                if (times) ++times->reads;
            }
            ReadFile read{std::move(*bytes), {}, false};
            read.decoded = TovraCore::decodeText(read.bytes);
            const auto& d = read.decoded;
            // Decoding keeps a single line-ending flag for the whole file, so encoding the text
            // again shows whether anything was lost. For "a\r\nb\n", 5 bytes long, the result is 6
            // bytes with the flag set or 4 without it, never the original.
            read.faithful = TovraCore::RopeMirror::create(d.text, 0)->encode(d.encoding, d.bom, d.crlf) == read.bytes;
            return read;
        });
        auto read = valueOf(co_await reading);
        // The window is looked up after the read, on the main thread; the `parser` pointer in the
        // coroutine frame keeps the view alive across the suspensions.
        auto* editor = LinkRewrite::windowOf(parser);
        if (!editor) throw DocumentError::flushFailed("link update: editor unavailable");
        auto payload = previous ? previous->payload(std::move(context), file, read.decoded.text) : std::move(context);
        // The page works on this text and answers with text. "apply" is removed so that the
        // request does not ask for a change to the document the page itself shows.
        payload["text"] = read.decoded.text;
        payload.erase("apply");
        auto ask = callPage(*editor, std::move(payload), lists);
        // Awaiting `ask` is what starts the request, so the clock begins just before it goes out.
        if (times) times->pageSent();
        auto outcome = co_await ask;
        // Recorded before replyOf, which may throw; otherwise a failed request would stay counted
        // as in hand and the page time would run on.
        if (times) times->pageAnswered();
        auto reply = replyOf(std::move(outcome));
        const auto answered = reply.find("text");
        if (answered == reply.end() || !answered->is_string()) throw DocumentError::flushFailed("file links");
        auto next = answered->get<std::string>();
        // Compared before the round-trip check, so a file with mixed line endings passes as long
        // as none of its links change. Without bytes in the result, writeFlow later leaves the
        // file alone.
        if (next == read.decoded.text) {
            done(LinkRewrite::PreparedRewrite{withChanged(std::move(reply), false), std::nullopt, {}});
            co_return;
        }
        // Mixed line endings, or bytes the decoding lost, would not survive a write.
        if (!read.faithful) throw LinkError::unknownEncoding(file);
        const auto& d = read.decoded;
        // The closure copies the text and the decoding details, because it runs on another thread
        // than the frame they come from.
        auto encoding = onWorker<std::vector<std::uint8_t>>(reader, services.mainQueue, [next, d, times] {
            const Busy busy(times ? &times->readUs : nullptr);
            const auto mirror = TovraCore::RopeMirror::create(next, 0);
            // A link may now hold a character that the file's encoding lacks. That ends the
            // rewrite here, before anything is written.
            if (const auto character = mirror->unencodable(d.encoding))
                throw DocumentError::unencodable(*character, encodingDisplayName(d.encoding));
            return mirror->encode(d.encoding, d.bom, d.crlf);
        });
        auto bytes = valueOf(co_await encoding);
        done(LinkRewrite::PreparedRewrite{std::move(reply), std::move(bytes), std::move(read.bytes)});
    } catch (...) {
        done(std::current_exception());
    }
}

MainTask writeFlow(LinkRewriteServices services, fs::path file, LinkRewrite::PreparedRewrite prepared, LinkDone done,
                   std::shared_ptr<std::atomic<bool>> stopped) {
    try {
        // An unchanged file needs neither the check for an open document nor a trip to the worker;
        // prepareFlow has already put "changed" into its reply.
        if (!prepared.bytes) {
            done(std::move(prepared.reply));
            co_return;
        }
        // Asked on the main thread just before the write is queued. What happens to the file on
        // disk after that is left to writeGuarded, which gets the old bytes to compare.
        if (services.isOpen && services.isOpen(file)) throw DocumentError::conflict();
        auto writing = onWorker<bool>(services.worker, services.mainQueue,
                                        [file, bytes = std::move(*prepared.bytes), old = std::move(prepared.old),
                                         meanwhile = services.beforeWrite, stopped, times = services.times] {
                                            // After a failed write of the same run, later ones are left alone.
                                            if (stopped && stopped->load()) throw LinkError::incomplete();
                                            // Started after the check of `stopped`, so skipped
                                            // writes add no time.
                                            const Busy busy(times ? &times->writeUs : nullptr);
                                            try {
                                                if (meanwhile) meanwhile(file);
                                                // Both views point into vectors owned by this
                                                // closure, which lives until the call returns.
                                                writeGuarded(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                                             std::string_view(reinterpret_cast<const char*>(old.data()), old.size()), file);
                                            } catch (...) {
                                                // Set on the worker itself, before the exception
                                                // travels to the main thread. A write already queued
                                                // behind this one therefore sees the flag, although
                                                // the main thread has not yet heard of the failure.
                                                if (stopped) stopped->store(true);
                                                throw;
                                            }
                                            return true;
                                        });
        valueOf(co_await writing);
        if (services.times) ++services.times->written;
        done(withChanged(std::move(prepared.reply), true));
    } catch (...) {
        done(std::current_exception());
    }
}

/// Closed files asked of the page several at a time and written one by one in their order, the
/// writes queued on the worker as soon as each is ready. The first failure ends the run: the
/// worker skips every write queued after a failed one, and nothing later is queued.
class ClosedPipeline : public std::enable_shared_from_this<ClosedPipeline> {
public:
    // The two result vectors are sized from `files_`, not from the parameter, which has been moved
    // from. This relies on `files_` being declared before them, since members are initialised in
    // the order of their declaration.
    ClosedPipeline(const LinkRewriteServices& services, std::vector<fs::path> files,
                   std::function<Json(const fs::path&)> contextFor, std::shared_ptr<EditorView> parser,
                   std::shared_ptr<const LinkJournal> previous, std::shared_ptr<LinkRewrite::BatchLists> lists,
                   std::function<void(std::vector<LinkOutcome>)> done, std::map<std::string, StampedBytes> read)
        : services_(services), files_(std::move(files)), contextFor_(std::move(contextFor)), parser_(std::move(parser)),
          previous_(std::move(previous)), lists_(std::move(lists)), done_(std::move(done)), read_(std::move(read)),
          prepared_(files_.size()), settled_(files_.size()) {}

    // Separate from the constructor because advance() uses shared_from_this(), which needs a
    // shared pointer to own the object already. An empty list reports an empty result at once.
    void start() {
        if (files_.empty()) return finish();
        advance();
    }

private:
    void advance() {
        queue();
        // Limits how many files are started but not yet handed over, and with it the bytes and
        // texts held in memory. If kClosedAhead were 4 and two files were handed over, indexes up
        // to 5 could start.
        while (!over_ && started_ < files_.size() && started_ < handed_ + kClosedAhead) {
            // Counted before the call, so that a completion which enters advance() again cannot
            // start the same file twice.
            const auto at = started_++;
            std::optional<StampedBytes> read;
            // The map's key is the path's string, so bytes are found only under the same spelling.
            // They are moved out and the entry is dropped, which frees the memory as the run goes
            // on.
            if (auto found = read_.find(files_[at].string()); found != read_.end()) {
                read = std::move(found->second);
                read_.erase(found);
            }
            LinkRewrite::prepareClosed(services_, files_[at], contextFor_(files_[at]), parser_, previous_,
                                       [self = shared_from_this(), at](LinkRewrite::PreparedOutcome outcome) {
                                           // The captured `self` is what keeps the pipeline alive
                                           // between callbacks. Results that arrive after the end
                                           // are stored, but queue() and the loop in advance()
                                           // both do nothing once `over_` is set.
                                           self->prepared_[at] = std::move(outcome);
                                           self->advance();
                                       },
                                       lists_, std::move(read));
        }
    }

    /// Queues the writes of the files prepared next in order.
    void queue() {
        // Stops at the first file that is not prepared yet. If files 1 and 2 are ready before file
        // 0, nothing is queued; when file 0 arrives, one pass queues 0, 1 and 2.
        while (!over_ && !stopping_ && queued_ < files_.size() && prepared_[queued_]) {
            const auto at = queued_++;
            auto outcome = std::move(*prepared_[at]);
            prepared_[at].reset();
            if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
                // Later files are no longer queued, but writes queued earlier still finish. If
                // file 1 fails to prepare while file 0 is being written, its failure waits in
                // `settled_` until file 0 is settled, and `done_` gets both in order.
                stopping_ = true;
                settle(at, *error);
                return;
            }
            LinkRewrite::writeClosed(services_, files_[at], std::move(std::get<LinkRewrite::PreparedRewrite>(outcome)),
                                     [self = shared_from_this(), at](LinkOutcome written) {
                                         self->settle(at, std::move(written));
                                         // Settling may have raised `handed_`, which makes room
                                         // for another file to start.
                                         self->advance();
                                     },
                                     stopped_);
        }
    }

    /// Hands the outcomes over in order; a failure ends the run with it.
    void settle(std::size_t at, LinkOutcome outcome) {
        // Outcomes may come out of order, because a failed preparation settles without waiting for
        // the worker. Each is parked at its index, and the loop moves on only over an unbroken run
        // from `handed_`.
        settled_[at] = std::move(outcome);
        while (!over_ && handed_ < files_.size() && settled_[handed_]) {
            const bool failed = std::holds_alternative<std::exception_ptr>(*settled_[handed_]);
            ++handed_;
            if (failed || handed_ == files_.size()) return finish();
        }
    }

    void finish() {
        // Completions can still arrive after the run has ended; this keeps `done_` to a single
        // call.
        if (over_) return;
        over_ = true;
        stopping_ = true;
        std::vector<LinkOutcome> outcomes;
        // `handed_` includes the failed file: with five files and a failure at index 2 it is 3, so
        // two replies and one failure are reported.
        for (std::size_t i = 0; i < handed_; ++i) outcomes.push_back(std::move(*settled_[i]));
        done_(std::move(outcomes));
    }

    LinkRewriteServices services_;
    std::vector<fs::path> files_;
    std::function<Json(const fs::path&)> contextFor_;
    std::shared_ptr<EditorView> parser_;
    std::shared_ptr<const LinkJournal> previous_;
    std::shared_ptr<LinkRewrite::BatchLists> lists_;
    std::function<void(std::vector<LinkOutcome>)> done_;
    /// Bytes read before the run, each taken by its file's rewrite.
    std::map<std::string, StampedBytes> read_;
    // Filled when a file's preparation ends and emptied when its write is queued, so encoded bytes
    // are not held twice.
    std::vector<std::optional<LinkRewrite::PreparedOutcome>> prepared_;
    std::vector<std::optional<LinkOutcome>> settled_;
    // Shared with the closures on the worker, hence atomic; the counters and flags below are used
    // on the main thread only.
    std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
    // The three counters only grow and keep the order `handed_` <= `queued_` <= `started_` <= the
    // number of files.
    std::size_t started_ = 0;
    std::size_t queued_ = 0;
    std::size_t handed_ = 0;
    // `stopping_` ends the queueing of writes while earlier ones are awaited; `over_` means that
    // the result has been delivered.
    bool stopping_ = false;
    bool over_ = false;
};

// The view owns nothing: the vector must stay alive and unchanged while it is used.
std::string_view bytesView(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

MainTask writeFilesFlow(LinkRewriteServices services, std::vector<fs::path> files,
                        std::vector<LinkRewrite::PreparedRewrite> prepared, std::function<void(std::vector<LinkOutcome>)> done) {
    std::vector<LinkOutcome> outcomes;
    try {
        // A document opened meanwhile is changed in its editor only: the run ends before it.
        std::size_t end = files.size();
        // Finds the first file that would be written and is open now. With four files and index 2
        // open, files 0 and 1 are written, and the outcomes are those two and a conflict.
        for (std::size_t i = 0; i < files.size() && end == files.size(); ++i)
            if (prepared[i].bytes && services.isOpen && services.isOpen(files[i])) end = i;
        // Maps positions in the list of writes to positions in `files`. If only files 0 and 2 have
        // bytes, it holds 0 and 2, and the second write result belongs to file 2.
        std::vector<std::size_t> order;
        for (std::size_t i = 0; i < end; ++i)
            if (prepared[i].bytes) order.push_back(i);
        // Shared between the worker, whose views point into these bytes, and the main thread,
        // which takes the replies afterwards. The vector is not resized, so the views stay valid.
        const auto shared = std::make_shared<std::vector<LinkRewrite::PreparedRewrite>>(std::move(prepared));
        std::vector<std::exception_ptr> results;
        if (!order.empty()) {
            auto writing = onWorker<std::vector<std::exception_ptr>>(
                services.worker, services.mainQueue, [shared, files, order, meanwhile = services.beforeWrite] {
                    std::vector<GuardedWrite> writes;
                    for (const auto i : order) writes.push_back({files[i], bytesView(*(*shared)[i].bytes), bytesView((*shared)[i].old)});
                    // The callback receives an index into `writes`, so it goes through `order` to
                    // find the path.
                    return writeGuardedInOrder(writes, kParallelWrites, [&](std::size_t k) {
                        if (meanwhile) meanwhile(files[order[k]]);
                    });
                });
            results = valueOf(co_await writing);
        }
        std::size_t k = 0;
        for (std::size_t i = 0; i < end; ++i) {
            auto& rewrite = (*shared)[i];
            if (!rewrite.bytes) {
                outcomes.emplace_back(std::move(rewrite.reply));
                continue;
            }
            // `k` advances only for files that were written, in step with `order`. Reading stops
            // at the first failure, so later entries of `results` are not looked at.
            if (const auto failure = results[k++]) {
                outcomes.emplace_back(failure);
                done(std::move(outcomes));
                co_return;
            }
            outcomes.emplace_back(withChanged(std::move(rewrite.reply), true));
        }
        // Reached only when the files before the open one succeeded; an earlier write failure has
        // already returned and is reported instead.
        if (end < files.size()) outcomes.emplace_back(std::make_exception_ptr(DocumentError::conflict()));
    } catch (...) {
        outcomes.emplace_back(std::current_exception());
    }
    done(std::move(outcomes));
}

}  // namespace

void RewriteTimes::pageSent() {
    ++pageRequests;
    // Requests overlap when several files are prepared at once, so only the span in which at least
    // one is out is measured. Sent at 0 and 10 and answered at 30 and 50, two requests add 50, not
    // 70.
    if (inPage_++ == 0) inPageSince_ = g_get_monotonic_time();
}

void RewriteTimes::pageAnswered() {
    // The test for zero comes first because the counter is unsigned and would wrap on an answer
    // without a request.
    if (inPage_ > 0 && --inPage_ == 0) pageUs += g_get_monotonic_time() - inPageSince_;
}

nlohmann::json replyOf(LinkOutcome outcome) {
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
    return std::move(std::get<nlohmann::json>(outcome));
}

namespace LinkRewrite {

// Gives null for a null view as well as for a view that is no WindowContext. The result is not
// owned, so the caller has to keep the view alive while using it.
WindowContext* windowOf(const std::shared_ptr<EditorView>& view) { return dynamic_cast<WindowContext*>(view.get()); }

void call(WindowContext& editor, nlohmann::json payload, LinkDone done) {
    editor.call(PageKind::wikiRewrite, std::move(payload), [done = std::move(done)](BridgeResult result) {
        if (!result.ok()) {
            done(std::make_exception_ptr(std::runtime_error(result.error().message)));
            return;
        }
        // Callers look up keys such as "text" and "stale" straight away. An empty object lets them
        // find these missing, which prepareFlow then reports as a failure.
        done(result.value().is_object() ? result.value() : Json::object());
    });
}

bool caseSensitive(const fs::path& root) {
    std::error_code error;
    return namesCaseSensitive(root, error).value_or(false);
}

// `moves` must not be empty, since its first entry fills "old" and "next" and is the fallback for
// the root. `file` is the path after the moves, because it is compared with relocated roots.
nlohmann::json context(const fs::path& file, const std::vector<WikiRename::Move>& moves,
                       const std::vector<std::string>& files, const AssetCopies& assets, bool wiki,
                       const std::function<bool(const fs::path&)>& caseSensitiveOf) {
    Json list = Json::array();
    for (const auto& move : moves)
        list.push_back({{"old", move.old.string()}, {"next", move.next.string()}, {"directory", move.directory}});
    // The root that holds the document, where the batch left it; else the first move's.
    std::optional<fs::path> root;
    const auto path = file.string();
    for (const auto& move : moves) {
        const auto mapped = WikiRename::relocated(move.root, moves).string();
        // The slash keeps a sibling with the same beginning out: for the root "/a/notes", the file
        // "/a/notes-old/x.md" does not match, while "/a/notes/x.md" does.
        if (path == mapped || path.starts_with(mapped + "/")) {
            root = mapped;
            break;
        }
    }
    if (!root) root = WikiRename::relocated(moves.front().root, moves);
    const auto entry = assets.find(path);
    return {{"old", moves.front().old.string()},
            {"next", moves.front().next.string()},
            {"moves", std::move(list)},
            {"root", root->string()},
            {"files", files},
            {"wiki", wiki},
            {"caseSensitive", caseSensitiveOf ? caseSensitiveOf(*root) : true},
            {"file", path},
            {"assets", entry == assets.end() ? Json::object() : Json(entry->second)}};
}

BatchLists::BatchLists(const std::vector<std::string>& files, const std::vector<std::string>& beforeFiles)
    : files_(files), beforeFiles_(beforeFiles) {
    // GLib allocates this string, so it is released with g_free once it has been copied into
    // `id_`.
    CHandle<char, g_free> id(g_uuid_string_random());
    id_ = id.get();
}

void BatchLists::attach(nlohmann::json& payload, const WindowContext& editor) {
    payload["batch"] = id_;
    // A page is known by its window and attachment generation together: after a new attachment the
    // generation differs, the pair is not found, and the lists go out again. The pointer is only
    // compared, not followed later.
    const std::pair<const WindowContext*, std::int64_t> page{&editor, editor.facts().generation()};
    if (std::find(sent_.begin(), sent_.end(), page) != sent_.end()) return;
    // Noted as sent right here, so attach() belongs directly before the request. If the payload
    // were then dropped, later requests would name a batch whose lists the page never got.
    sent_.push_back(page);
    payload["files"] = files_;
    payload["beforeFiles"] = beforeFiles_;
}

void rewriteOpen(std::shared_ptr<MarkdownDocument> document, fs::path file, nlohmann::json context,
                 std::shared_ptr<const LinkJournal> previous, std::shared_ptr<EditorView> through, LinkDone done,
                 std::shared_ptr<BatchLists> lists) {
    // The returned MainTask is dropped; the outcome reaches the caller through `done` alone.
    openFlow(std::move(document), std::move(file), std::move(context), std::move(previous), std::move(through),
             std::move(done), std::move(lists));
}

void prepareClosed(const LinkRewriteServices& services, fs::path file, nlohmann::json context,
                   std::shared_ptr<EditorView> parser, std::shared_ptr<const LinkJournal> previous, PreparedDone done,
                   std::shared_ptr<BatchLists> lists, std::optional<StampedBytes> read) {
    prepareFlow(services, std::move(file), std::move(context), std::move(parser), std::move(previous), std::move(done),
                std::move(lists), std::move(read));
}

void writeClosed(const LinkRewriteServices& services, fs::path file, PreparedRewrite prepared, LinkDone done,
                 std::shared_ptr<std::atomic<bool>> stopped) {
    writeFlow(services, std::move(file), std::move(prepared), std::move(done), std::move(stopped));
}

// `files` and `edits` run in parallel: the edits at an index belong to the file at that index, so
// both must have the same length.
void prepareKnownFiles(const LinkRewriteServices& services, std::vector<fs::path> files, std::vector<KnownEdits> edits,
                       std::function<void(PreparedFiles)> done) {
    using Outcomes = std::vector<PreparedOutcome>;
    auto& reader = services.reader ? *services.reader : services.worker;
    const auto times = services.times;
    reader.async([&queue = services.mainQueue, files = std::move(files), edits = std::move(edits), times,
                  done = std::move(done)]() mutable {
        // Entries start as null exceptions. Those of skipped files stay that way, but they lie
        // behind a real failure and the scan on the main thread returns before it reaches them.
        auto outcomes = std::make_shared<Outcomes>(files.size(), std::exception_ptr{});
        {
            // Measures the elapsed time of the whole block once, not the sum over the threads.
            const Busy busy(times ? &times->readUs : nullptr);
            // Files after a failed one are left alone: only the first failure in order counts.
            std::atomic<std::size_t> next{0}, failedAt{files.size()};
            const auto prepare = [&](std::size_t i) -> PreparedRewrite {
                int error = 0;
                ReadOptions options;
                options.noFollow = true;
                auto bytes = readFileBytes(files[i], options, &error);
                if (!bytes) throw LinkError::unreadable(files[i], std::generic_category().message(error));
                const auto decoded = TovraCore::decodeText(*bytes);
                // The changes are offsets into exactly this text, so applied to any other they
                // would land in the wrong places.
                if (decoded.text != edits[i].expect.view())
                    throw std::runtime_error("wiki.rewrite: the text is not the one the journal expects");
                auto applied = applyTextChanges(decoded.text, edits[i].changes);
                if (applied.text == decoded.text)
                    return {Json{{"text", std::move(applied.text)}, {"undo", std::move(applied.undo)}, {"changed", false}}, std::nullopt, {}};
                // Mixed line endings, or bytes the decoding lost, would not survive a write.
                if (TovraCore::RopeMirror::create(decoded.text, 0)->encode(decoded.encoding, decoded.bom, decoded.crlf) != *bytes)
                    throw LinkError::unknownEncoding(files[i]);
                const auto mirror = TovraCore::RopeMirror::create(applied.text, 0);
                if (const auto character = mirror->unencodable(decoded.encoding))
                    throw DocumentError::unencodable(*character, encodingDisplayName(decoded.encoding));
                auto encoded = mirror->encode(decoded.encoding, decoded.bom, decoded.crlf);
                // "changed" is left out here; writeFilesFlow adds it as true once the file has
                // been written.
                return {Json{{"text", std::move(applied.text)}, {"undo", std::move(applied.undo)}}, std::move(encoded),
                        std::move(*bytes)};
            };
            const auto work = [&] {
                // The shared counter gives each index to one thread, so the threads write to
                // different entries of `outcomes` and need no lock.
                for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
                    // `failedAt` only ever falls, so a skipped index lies behind the final first
                    // failure, and all files before that failure have been worked on.
                    if (i > failedAt.load()) continue;
                    try {
                        (*outcomes)[i] = prepare(i);
                    } catch (...) {
                        (*outcomes)[i] = std::current_exception();
                        // Lowers `failedAt` to the smallest failed index. If files 3 and 1 fail,
                        // it ends at 1 in either order: a thread that finds a smaller value stops,
                        // and a lost exchange reloads `seen` and tries again.
                        for (auto seen = failedAt.load(); i < seen && !failedAt.compare_exchange_weak(seen, i);) {
                        }
                    }
                }
            };
            std::vector<std::thread> threads;
            // Counting starts at 1 because this thread works too. Three files thus start at most
            // two extra threads, and a single file none.
            for (std::size_t t = 1; t < kParallelReads && t < files.size(); ++t) threads.emplace_back(work);
            work();
            // The threads refer to locals of this block and to the captured lists, so they must
            // end before it is left.
            for (auto& thread : threads) thread.join();
        }
        queue.post([outcomes, done = std::move(done)] {
            std::vector<PreparedRewrite> prepared;
            prepared.reserve(outcomes->size());
            for (auto& outcome : *outcomes) {
                // The scan runs in file order, so the failure reported is that of the earliest
                // file, whichever thread failed first.
                if (auto* error = std::get_if<std::exception_ptr>(&outcome)) return done(*error);
                prepared.push_back(std::move(std::get<PreparedRewrite>(outcome)));
            }
            done(std::move(prepared));
        });
    });
}

void writeClosedFiles(const LinkRewriteServices& services, std::vector<fs::path> files, std::vector<PreparedRewrite> prepared,
                      std::function<void(std::vector<LinkOutcome>)> done) {
    writeFilesFlow(services, std::move(files), std::move(prepared), std::move(done));
}

void rewriteClosed(const LinkRewriteServices& services, fs::path file, nlohmann::json context,
                   std::shared_ptr<EditorView> parser, std::shared_ptr<const LinkJournal> previous, LinkDone done,
                   std::shared_ptr<BatchLists> lists) {
    prepareClosed(services, file, std::move(context), std::move(parser), std::move(previous),
                  [services, file, done = std::move(done)](PreparedOutcome outcome) {
                      // A failed preparation goes straight to `done` and nothing is written.
                      if (auto* error = std::get_if<std::exception_ptr>(&outcome)) return done(*error);
                      writeClosed(services, file, std::move(std::get<PreparedRewrite>(outcome)), done);
                  },
                  std::move(lists));
}

void rewriteClosedFiles(const LinkRewriteServices& services, std::vector<fs::path> files,
                        std::function<nlohmann::json(const fs::path&)> contextFor, std::shared_ptr<EditorView> parser,
                        std::shared_ptr<const LinkJournal> previous, std::shared_ptr<BatchLists> lists,
                        std::function<void(std::vector<LinkOutcome>)> done, std::map<std::string, StampedBytes> read) {
    // Nobody else holds the pipeline: the callbacks of its pending steps own it, and it goes away
    // with the last of them.
    std::make_shared<ClosedPipeline>(services, std::move(files), std::move(contextFor), std::move(parser),
                                     std::move(previous), std::move(lists), std::move(done), std::move(read))
        ->start();
}

}  // namespace LinkRewrite

}  // namespace tovra
