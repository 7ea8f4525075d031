// HeadingEdits.cpp
#include "links/HeadingEdits.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "doctools/CheckFailure.hpp"
#include "doctools/DocumentCheckSnapshot.hpp"
#include "document/DocumentError.hpp"
#include "document/EditorView.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/LinkPort.hpp"
#include "editor/WindowContext.hpp"
#include "links/LinkError.hpp"
#include "links/LinkJournal.hpp"
#include "links/LinkService.hpp"
#include "platform/MainQueue.hpp"
#include "platform/MainTask.hpp"
#include "platform/SerialQueue.hpp"
#include "shell/Localization.hpp"
#include "web/BridgeHandler.hpp"
#include "web/BridgeValues.hpp"
#include "web/PageKind.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

using Json = nlohmann::json;

/// Runs `work` on the link worker; the flow goes on on the main thread, with its failure if any.
Completed<std::exception_ptr> onWorker(const LinkRewriteServices& files, std::function<void()> work) {
    // Turns a callback into something a flow can await. The awaited value is null on success; the
    // caller chooses whether to rethrow a failure, as `apply` does, or only to note it, as
    // `replay` does.
    return Completed<std::exception_ptr>([&files, work = std::move(work)](std::function<void(std::exception_ptr)> done) {
        files.worker.async([&queue = files.mainQueue, work, done = std::move(done)] {
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                // Caught on the worker and carried over as a value, since an exception cannot pass
                // from one thread to the waiting flow by itself.
                error = std::current_exception();
            }
            // The flow goes on from this call, and so on the main queue, where the documents and
            // the history are used.
            queue.post([done, error] { done(error); });
        });
    });
}

std::string newRenameId() {
    gchar* uuid = g_uuid_string_random();
    // GLib hands over the string, so it is copied and then freed here.
    std::string id(uuid);
    g_free(uuid);
    // Upper case throughout, as in "3f2a" becoming "3F2A". The character is taken as unsigned
    // because toupper is undefined for negative values.
    std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return id;
}

std::string nameOf(const fs::path& path) { return path.filename().string(); }

/// Shows `message` on `editor`'s window while it still shows a document.
void show(const std::shared_ptr<EditorView>& editor, const std::string& message) {
    // The editor may have lost its window while a flow was waiting; the message is then dropped.
    if (auto* window = LinkRewrite::windowOf(editor); window && window->document()) window->presentError(message);
}

}  // namespace

// The flows behind HeadingEdits. `apply` changes the files and files a journal under an id,
// `undone` finds that journal when the page reports the id, and `replay` carries a journal out.
// They hold HeadingEdits by reference across their waits, so it has to outlive them. Their other
// arguments that must last are taken by value and live in the flow's frame.
struct HeadingFlows {
    // Changes one file, through its document if it is open and on disk if it is not. `previous` is
    // null when a plan is applied and the journal to take back when one is replayed. `parser` is
    // passed on for closed files only.
    static Completed<LinkOutcome> rewrite(HeadingEdits& edits, const fs::path& file, Json context,
                                          std::shared_ptr<const LinkJournal> previous,
                                          std::shared_ptr<EditorView> parser) {
        return Completed<LinkOutcome>([&edits, file, context = std::move(context), previous = std::move(previous),
                                       parser = std::move(parser)](LinkDone done) mutable {
            if (const auto open = edits.openDocument(file))
                LinkRewrite::rewriteOpen(open, file, std::move(context), previous, nullptr, std::move(done));
            else
                LinkRewrite::rewriteClosed(edits.services_.files, file, std::move(context), parser, previous,
                                           std::move(done));
        });
    }

    // Lets a flow await `replay`, which reports through a callback.
    static Completed<HeadingEdits::Replayed> replaying(HeadingEdits& edits, std::shared_ptr<const LinkJournal> journal,
                                                       std::shared_ptr<EditorView> editor) {
        return Completed<HeadingEdits::Replayed>(
            [&edits, journal = std::move(journal), editor = std::move(editor)](auto done) {
                edits.replay(journal, editor, std::move(done));
            });
    }

    static MainTask apply(HeadingEdits& edits, std::vector<HeadingRenamePlan::Document> documents,
                          DocumentCheckSnapshot snapshot, std::shared_ptr<EditorView> editor,
                          std::optional<CreatedFile> created, std::string undone, HeadingEdits::Applied done) {
        // Refers into the snapshot, which lies in the flow's frame and so lasts over the waits;
        // the pointers in `others` refer into `documents` in the same way.
        const auto& current = snapshot.input.current;
        // The current document is kept apart and changed last. If another file fails, the text the
        // user is working in has not been touched.
        std::vector<const HeadingRenamePlan::Document*> others;
        for (const auto& document : documents)
            if (document.path != current) others.push_back(&document);
        std::shared_ptr<MarkdownDocument> document;
        std::shared_ptr<LinkJournal> journal;
        std::string id;
        // Nothing has changed until the created file is there.
        try {
            auto* window = LinkRewrite::windowOf(editor);
            document = window ? window->document() : nullptr;
            if (!document || !document->filePath()) throw DocumentError::missing();
            // All the other files are tested before the first write, so one that is read-only ends
            // the flow while there is nothing to take back.
            for (const auto* other : others) edits.requireWritable(other->path);
            journal = std::make_shared<LinkJournal>();
            journal->strict = true;
            // Tells a later replay that there is a file to remove again.
            journal->created = created;
            id = newRenameId();
            if (created) {
                // A file with the same bytes that was there before is the user's: a rollback keeps it.
                auto existed = std::make_shared<bool>(false);
                // The look at the path and the write are one job on the worker. The flag is shared
                // because the job sets it and the flow reads it after the wait. symlink_status
                // does not follow links, so a link that leads nowhere counts as existing too.
                auto writing = onWorker(edits.services_.files, [file = *created, existed] {
                    std::error_code error;
                    *existed = fs::exists(fs::symlink_status(file.url, error));
                    file.write();
                });
                if (const auto failure = co_await writing) std::rethrow_exception(failure);
                // Holds for a later undo as well, because it replays this same journal.
                if (*existed) journal->created.reset();
            }
        } catch (...) {
            done(std::current_exception());
            co_return;
        }
        // The failure is kept in a variable because the rollback has to wait for its files, and
        // co_await is not allowed inside a catch block.
        std::exception_ptr failure;
        try {
            // The step is left out of the loop head because each branch moves `at` itself. With an
            // open A, closed B and C and an open D, the passes are A alone, then B and C as one
            // run, then D.
            for (std::size_t at = 0; at < others.size();) {
                // Asked afresh on each pass, since a document may be opened or closed while the
                // flow waits.
                if (edits.openDocument(others[at]->path)) {
                    auto rewriting = rewrite(edits, others[at]->path, HeadingEdits::restoring(*others[at], snapshot), nullptr, editor);
                    auto reply = replyOf(co_await rewriting);
                    // Recorded before the next file is begun, so the journal lists what a rollback
                    // has to restore if a later file fails.
                    journal->record(others[at]->path, reply);
                    ++at;
                    continue;
                }
                // A run of closed files: the plan holds their edits, which are made here, every
                // file checked against the text the plan was made from; then all of them written
                // in order with their flushes to disk made together.
                std::vector<fs::path> run;
                std::vector<LinkRewrite::KnownEdits> known;
                // `at` moves on here, so the outer loop continues behind the run, at the first
                // open document or at the end.
                for (; at < others.size() && !edits.openDocument(others[at]->path); ++at) {
                    run.push_back(others[at]->path);
                    const auto captured = snapshot.documents.find(others[at]->path);
                    // A file the snapshot holds no text for goes in with an empty SharedText.
                    known.push_back({captured == snapshot.documents.end() ? SharedText() : captured->second.text,
                                     others[at]->changes});
                }
                const auto& files = edits.services_.files;
                // The lambda may refer to locals because they stay in the flow's frame while it
                // waits.
                Completed<LinkRewrite::PreparedFiles> preparing([&](auto complete) {
                    LinkRewrite::prepareKnownFiles(files, run, std::move(known), std::move(complete));
                });
                auto prepared = co_await preparing;
                // A failure in preparing comes before the writing of this run, so the rollback
                // only has earlier files to restore.
                if (auto* error = std::get_if<std::exception_ptr>(&prepared)) std::rethrow_exception(*error);
                Completed<std::vector<LinkOutcome>> writing([&](auto complete) {
                    LinkRewrite::writeClosedFiles(files, run, std::move(std::get<std::vector<LinkRewrite::PreparedRewrite>>(prepared)),
                                                  std::move(complete));
                });
                auto outcomes = co_await writing;
                // Up to and with the first failure, which the journal's record throws.
                for (std::size_t i = 0; i < outcomes.size(); ++i) journal->record(run[i], replyOf(std::move(outcomes[i])));
                // Reached when the outcomes that came were all good but some are absent. With
                // three files and two good outcomes, both are recorded, then this sends the flow
                // to the rollback.
                if (outcomes.size() < run.size()) throw LinkError::incomplete();
            }
            const auto own = std::find_if(documents.begin(), documents.end(),
                                          [&](const auto& entry) { return entry.path == current; });
            // The plan has to contain the current document: its change is the step that carries
            // the id.
            if (own == documents.end()) throw DocumentError::missing();
            auto context = HeadingEdits::restoring(*own, snapshot);
            // Sent with this document alone. The page later names the id in its report of an undo,
            // and headingHistory_ finds the other files' journal by it.
            context["renameId"] = id;
            // Goes to rewriteOpen directly, as the document was found open at the start and is
            // held by the flow since then.
            auto rewriting = Completed<LinkOutcome>([&](LinkDone complete) {
                LinkRewrite::rewriteOpen(document, *document->filePath(), std::move(context), nullptr, editor,
                                         std::move(complete));
            });
            // Not journalled: the page's undo history holds this step.
            replyOf(co_await rewriting);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // Takes back what the journal has recorded so far, which may be nothing. The journal
            // this replay builds is not kept, so a rollback cannot itself be undone.
            auto rollback = replaying(edits, journal, editor);
            const auto replayed = co_await rollback;
            // When everything was restored, the caller gets the original failure. Otherwise it
            // gets the number of files left: with five changed and two that could not be restored,
            // the count is 2.
            if (replayed.failed.empty())
                done(failure);
            else
                done(std::make_exception_ptr(
                    CheckFailure::linksLeftChanged(static_cast<std::int64_t>(replayed.failed.size()), undone)));
            co_return;
        }
        // Set only once the current document has been changed as well.
        journal->complete = true;
        // Kept only if an undo has something to do outside the current document. With no other
        // file changed and none created there is no entry, and `undone` returns without work.
        if (!journal->entries.empty() || created) edits.headingHistory_[id] = journal;
        // Every editor: its wiki names may lead elsewhere now, and its backlinks changed.
        const bool backlinks = edits.services_.showBacklinks && edits.services_.showBacklinks();
        if (edits.services_.openDocuments)
            for (const auto& open : edits.services_.openDocuments())
                for (const auto& view : open->views()) {
                    auto* window = LinkRewrite::windowOf(view);
                    // A view without a window, or a window without a LinkPort, is passed over.
                    if (auto* links = window ? window->find<LinkPort>() : nullptr) {
                        links->embedsChanged(true);
                        if (backlinks) links->refreshBacklinksLater();
                    }
                }
        // Comes after the history is filed, so the journal can already be found when the caller
        // receives the id.
        done(id);
    }

    static MainTask replay(HeadingEdits& edits, std::shared_ptr<const LinkJournal> journal,
                           std::shared_ptr<EditorView> editor, std::function<void(HeadingEdits::Replayed)> done) {
        // While the journal is taken back, its opposite is built in `next`. Undo and redo are
        // therefore the same operation, each leaving the journal for the other.
        HeadingEdits::Replayed replayed{std::make_shared<LinkJournal>(), {}};
        auto& next = *replayed.next;
        next.complete = true;
        next.strict = true;
        if (journal->created) {
            next.created = journal->created;
            // Turned round on each replay. After an extraction `present` is true; the undo leaves
            // false, which makes `undone` write the file again on a redo, and that redo leaves
            // true.
            next.created->present = !journal->created->present;
        }
        // In path order: the entries are kept sorted by path.
        for (const auto& [path, entry] : journal->entries) {
            const fs::path file(path);
            try {
                // The context is the plain one without changes; what to restore comes from the
                // journal passed as `previous`.
                auto rewriting = rewrite(edits, file, HeadingEdits::base(file), journal, editor);
                next.record(file, replyOf(co_await rewriting));
            } catch (...) {
                // One file that fails does not stop the rest. It is listed for the caller, and
                // whatever was not recorded is absent from the next journal.
                replayed.failed.push_back(file);
            }
        }
        // Comes after the links are restored, so that they no longer lead to the file when it
        // goes. When `present` is false nothing is done here, as `undone` has already written the
        // file.
        if (journal->created && journal->created->present) {
            const auto& created = *journal->created;
            // An open document keeps its file, and the path is reported as failed.
            if (edits.openDocument(created.url)) {
                replayed.failed.push_back(created.url);
            } else {
                auto removing = onWorker(edits.services_.files, [created] { created.remove(); });
                // The awaited value is the exception, so a value that is not null means the file
                // could not be removed.
                if (co_await removing) replayed.failed.push_back(created.url);
            }
        }
        done(std::move(replayed));
    }

    /// `done` goes with the flow's frame: the service stays busy until the flow is over.
    static MainTask undone(HeadingEdits& edits, std::string id, std::shared_ptr<EditorView> editor,
                           [[maybe_unused]] LinkService::Done done) {
        // Uses up the mark left by the failed redo below. That redo asks the page to take its step
        // back, and the report of it has no links to restore. The mark serves once, so the next
        // report of the same id is handled as usual.
        if (edits.takenBack_.erase(id)) co_return;
        const auto filed = edits.headingHistory_.find(id);
        // An id without a journal is no failure: the step changed no other file.
        if (filed == edits.headingHistory_.end()) co_return;
        // Holds the journal itself, as the history's entry is replaced below while this one is
        // still read.
        const auto journal = filed->second;
        if (journal->created && !journal->created->present) {
            // A redo: the extracted file comes back before the links that lead to it.
            const auto created = *journal->created;
            auto writing = onWorker(edits.services_.files, [created] { created.write(); });
            // A non-null value means the write failed. The flow then ends before the replay, so
            // the links and the history stay as they were, ready for another redo.
            if (co_await writing) {
                // Marked before the page is asked, since its report of the undo may come before
                // its answer does.
                edits.takenBack_.insert(id);
                Completed<bool> asking([&](std::function<void(bool)> complete) {
                    HeadingEdits::takeBack(id, editor, std::move(complete));
                });
                const bool undone = co_await asking;
                g_debug("headingLinksRestored: %s",
                        Json({{"id", id}, {"files", 0}, {"failed", {created.url.string()}}, {"busy", edits.services_.service.busy()}}).dump().c_str());
                // The text depends on whether the page took the step back. If it did not, the user
                // is asked to undo by hand, and the mark is still there for that report.
                show(editor, Localization::format("\u201c%@\u201d couldn\u2019t be created again because the name is taken.",
                                                  {nameOf(created.url)}) +
                                 " " +
                                 Localization::title(undone ? "The section stays in this document."
                                                            : "Choose Undo to bring the section back."));
                co_return;
            }
        }
        auto replaying = HeadingFlows::replaying(edits, journal, editor);
        const auto replayed = co_await replaying;
        // Replaced even if some files failed. The new journal holds only what was restored, so the
        // next replay leaves the failed files alone.
        edits.headingHistory_[id] = replayed.next;
        Json failedPaths = Json::array();
        for (const auto& path : replayed.failed) failedPaths.push_back(path.string());
        g_debug("headingLinksRestored: %s", Json({{"id", id},
                                                  {"files", replayed.next->entries.size()},
                                                  {"failed", failedPaths},
                                                  {"busy", edits.services_.service.busy()}})
                                                .dump()
                                                .c_str());
        if (replayed.failed.empty()) co_return;
        std::vector<fs::path> documents;
        bool kept = false;
        for (const auto& path : replayed.failed) {
            // The extracted file is sorted out from the documents because it failed to be removed,
            // not to have its links updated, and needs its own sentence.
            if (journal->created && path == journal->created->url)
                kept = true;
            else
                documents.push_back(path);
        }
        std::string message;
        // One document is given by name, several by number: three failed paths, one of them the
        // extracted file, give "2 documents" and then the sentence about the kept file.
        if (documents.size() == 1)
            message = Localization::format(
                "Links in \u201c%@\u201d couldn\u2019t be updated. Choose Tools \u25b8 Check Links\u2026 to review them.",
                {nameOf(documents.front())});
        else if (documents.size() > 1)
            message = Localization::format(
                "Links in %@ documents couldn\u2019t be updated. Choose Tools \u25b8 Check Links\u2026 to review them.",
                {std::to_string(documents.size())});
        if (kept) {
            // The space is needed only between two sentences; the kept file may be the sole
            // failure.
            if (!message.empty()) message += " ";
            message += Localization::format("\u201c%@\u201d was kept because it changed or is open.",
                                            {nameOf(journal->created->url)});
        }
        show(editor, message);
    }
};

void HeadingEdits::applyAcrossDocuments(std::vector<HeadingRenamePlan::Document> documents,
                                        DocumentCheckSnapshot snapshot, std::shared_ptr<EditorView> editor,
                                        std::optional<CreatedFile> created, std::string undone, Applied done) {
    // Only starts the flow. `done` receives the new id, or the failure once the rollback is over.
    HeadingFlows::apply(*this, std::move(documents), std::move(snapshot), std::move(editor), std::move(created),
                        std::move(undone), std::move(done));
}

// Finds the open document whose file is `path`. Only the documents' side is resolved, so `path`
// has to be in resolved form already: a document opened as "/notes/x/../a.md" matches
// "/notes/a.md", but not the other way round.
std::shared_ptr<MarkdownDocument> HeadingEdits::openDocument(const fs::path& path) const {
    if (!services_.openDocuments) return nullptr;
    for (const auto& document : services_.openDocuments()) {
        if (!document || !document->filePath()) continue;
        std::error_code error;
        const auto resolved = fs::weakly_canonical(*document->filePath(), error);
        // A path that cannot be resolved counts as no match, and the search goes on.
        if (!error && resolved.string() == path.string()) return document;
    }
    return nullptr;
}

// Throws unless the file may be changed. An open document is judged by its own state, a closed one
// by its file.
void HeadingEdits::requireWritable(const fs::path& path) const {
    bool writable = false;
    if (const auto document = openDocument(path)) {
        const auto& encoding = document->encoding();
        const bool unicode = encoding == TovraCore::TextEncoding::utf8() || encoding == TovraCore::TextEncoding::utf16Le() ||
                             encoding == TovraCore::TextEncoding::utf16Be();
        // A UTF-8 document passes if it is neither locked nor still being read. One in another
        // encoding passes only if that encoding was confirmed as well.
        writable = (unicode || document->encodingConfirmed()) && !document->fileLocked() && !document->reading();
    } else {
        // The test the guarded write makes; a file that is not there cannot be written either.
        writable = mayChange(path);
    }
    if (!writable) throw CheckFailure::readOnly(nameOf(path));
}

// The context for a file that stays where it is, so the old and the next path are equal. For
// "/notes/a.md" the root is "/notes", and the list of files is empty.
nlohmann::json HeadingEdits::base(const fs::path& path) {
    return {{"file", path.string()},
            {"root", path.parent_path().string()},
            {"old", path.string()},
            {"next", path.string()},
            {"files", Json::array()}};
}

// Adds the planned changes to the plain context, together with the text they were planned against.
// The positions in "from" and "to" belong to that text, so the two have to come from the same
// snapshot.
nlohmann::json HeadingEdits::restoring(const HeadingRenamePlan::Document& document,
                                       const DocumentCheckSnapshot& snapshot) {
    auto context = base(document.path);
    Json changes = Json::array();
    for (const auto& change : document.changes)
        changes.push_back({{"from", change.from}, {"to", change.to}, {"insert", change.insert}});
    const auto captured = snapshot.documents.find(document.path);
    // A document the snapshot does not hold is sent with an empty expected text.
    context["restore"] = {{"expect", captured == snapshot.documents.end() ? std::string() : captured->second.text.str()},
                          {"changes", std::move(changes)}};
    return context;
}

// Serves undo and redo alike: the id is the same, and the journal filed under it at that moment
// decides the direction.
void HeadingEdits::headingRenameUndone(std::string id, std::shared_ptr<EditorView> editor) {
    services_.service.addLinkWork([this, id = std::move(id), editor = std::move(editor)](LinkService::Done done) {
        // The flow holds `done` to its end: the service is busy until then.
        HeadingFlows::undone(*this, id, editor, std::move(done));
    });
}

void HeadingEdits::replay(std::shared_ptr<const LinkJournal> journal, std::shared_ptr<EditorView> editor,
                          std::function<void(Replayed)> done) {
    // Used by the rollback in `apply` and by `undone`; `done` gets the opposite journal and the
    // paths that failed.
    HeadingFlows::replay(*this, std::move(journal), std::move(editor), std::move(done));
}

void HeadingEdits::takeBack(const std::string& id, const std::shared_ptr<EditorView>& editor,
                            std::function<void(bool)> done) {
    auto* window = LinkRewrite::windowOf(editor);
    // Answered at once, because the waiting flow would otherwise never go on.
    if (!window) {
        done(false);
        return;
    }
    window->call(PageKind::headingTakeBack, {{"id", id}}, [done = std::move(done)](BridgeResult result) {
        const auto* undone = result.ok() && result.value().is_object() ? bridgeField(result.value(), "undone") : nullptr;
        // True only if the page answered with an object whose "undone" is the boolean true. A
        // failed call, a missing field and a value of another type all count as false.
        done(undone && undone->is_boolean() && undone->get<bool>());
    });
}

void HeadingEdits::registerOn(BridgeHandler& bridge) {
    // The handler holds this object by plain pointer, so it has to outlive the registration.
    bridge.registerKind(PageKind::headingRenameUndone, BridgeHandler::Attachment::required, [this](const BridgeMessage& message) {
        const auto id = message.payload.find("id");
        // Null if the message came from something other than an editor; the request is then
        // answered without further work.
        auto editor = std::dynamic_pointer_cast<EditorView>(message.controller);
        if (id != message.payload.end() && id->is_string() && editor)
            headingRenameUndone(id->get<std::string>(), std::move(editor));
        // Answers before the links are restored, so the reply says nothing about the outcome.
        // Failures are shown on the editor's window instead.
        message.reply(Json::object());
    });
}

}  // namespace tovra
