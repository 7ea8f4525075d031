// EditorController+Messages.cpp - the page's messages about the window's document: its edits,
// idle hash checks and resyncs, the command state, the outline and the page's own errors.
#include <glib.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowEvents.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "platform/SerialQueue.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "web/BridgeValues.hpp"
#include "web/DocumentMessages.hpp"
#include "web/DocumentSync.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"
#include "web/PageReports.hpp"

using nlohmann::json;

namespace tovra {

namespace {

/// Runs `work` on the background queue (inline without one); `work` hands its result back
/// through the main queue itself.
void aside(const EditorServices& services, std::function<void()> work) {
    if (!services.background) {
        work();
        return;
    }
    // The caller returns before this runs, so the work must own all it uses or hold it weakly.
    services.background->async([work = std::move(work)] { runGuarded(work, "page message work"); });
}

}  // namespace

// False when the document is gone or the table did not take the message; no reply is sent from
// here in the first case.
bool EditorController::handlePageMessage(const BridgeMessage& message) {
    const auto document = doc_.lock();
    return document && kinds_.dispatch(message);
}

// Fills the table that handlePageMessage dispatches from. Each entry passes the handler the live
// document, so handlers need no null check of their own.
void EditorController::registerKinds() {
    using Handle = std::function<void(const BridgeMessage&, MarkdownDocument&)>;
    // Only this controller dispatches its table, and only while its document lives: `this`
    // and the document are there for every call.
    const auto on = [this](FromPageKind kind, Handle handle) {
        kinds_.on(kind, [this, handle = std::move(handle)](const BridgeMessage& message) {
            // The lock is held for the whole call, so the reference stays valid even if the
            // handler makes the window let go of the document.
            if (const auto document = doc_.lock()) handle(message, *document);
        });
    };
    // Adapts a member function to the common handler form, so that methods and lambdas can be
    // registered the same way.
    const auto member = [this](void (EditorController::*handle)(const BridgeMessage&, MarkdownDocument&)) -> Handle {
        return [this, handle](const BridgeMessage& message, MarkdownDocument& document) { (this->*handle)(message, document); };
    };
    on(PageKind::docChanges, member(&EditorController::docChanges));
    on(PageKind::docHash, member(&EditorController::checkHash));
    on(PageKind::docResync, [this](const BridgeMessage& message, MarkdownDocument& document) {
        message.reply(DocumentSync::resync(document, message.payload, this));
    });
    // The report is stored first because validateActions reads commands, selection and view mode
    // back through commandFacts; the other order would set the menus from the previous report.
    on(PageKind::cmdState, [this](const BridgeMessage& message, MarkdownDocument& document) {
        commandState(message.payload, document);
        validateActions();
        message.reply(std::nullopt);
    });
    on(PageKind::outline, member(&EditorController::outlineChanged));
    on(PageKind::reviewEnded, [this](const BridgeMessage& message, MarkdownDocument& document) {
        document.conflictReviewEnded(this);
        message.reply(std::nullopt);
    });
    on(PageKind::editorError, member(&EditorController::editorError));
}

// Sends a change to the page as arrays of from, to and inserted text: replacing 3 to 5 with "ab"
// travels as [3, 5, "ab"]. The two revisions tell the page what the changes apply to and what they
// lead to.
void EditorController::remote(const PageDelta& delta, std::function<void()> stale) {
    json changes = json::array();
    for (const auto& change : delta.changes) changes.push_back({change.from, change.to, change.insert});
    call(PageKind::docRemote, {{"baseRevision", delta.baseRevision}, {"revision", delta.revision}, {"changes", std::move(changes)}},
         [stale = std::move(stale)](BridgeResult result) {
             // Only an explicit "stale": true calls back. A failed call or an answer of another
             // shape is left alone.
             if (!result.ok() || !result.value().is_object()) return;
             const auto* flag = bridgeField(result.value(), "stale");
             if (flag && flag->is_boolean() && flag->get<bool>()) stale();
         });
}

void EditorController::pull(std::uint64_t revision, const std::string& text, bool reset) {
    call(PageKind::docPull, {{"revision", revision}, {"pull", text}, {"reset", reset}}, [](BridgeResult) {});
}

// The page gets its answer before the document is told that the edit was answered, so whatever the
// document does next comes after that reply.
void EditorController::docChanges(const BridgeMessage& message, MarkdownDocument& document) {
    message.reply(DocumentSync::changes(document, message.payload, this));
    document.pageEditAnswered(this);
}

void EditorController::checkHash(const BridgeMessage& message, MarkdownDocument& document) {
    // The whole text is hashed off the main thread, as it was when the message came.
    aside(*services_, [snapshot = document.mirror()->snapshot(), queue = &services_->mainQueue,
                       weakDocument = std::weak_ptr(document.shared_from_this()), message] {
        // Revision and hash come from the same snapshot, so they belong together even if the text
        // is edited while the hash is worked out.
        const MarkdownDocument::MirrorState state{snapshot->revision(), snapshot->hash()};
        queue->post([weakDocument, message, state] {
            const auto document = weakDocument.lock();
            // The page is still answered when the document has gone, so that its request does not
            // stay open.
            if (!document) return message.reply(std::nullopt);
            message.reply(DocumentSync::hash(*document, message.payload, state));
        });
    });
}

void EditorController::commandState(const json& payload, MarkdownDocument& document) {
    auto& state = document.pageState();
    auto report = readCommandState(payload);
    if (report.commands) {
        // Copied here before being moved into the page state on the next line; the other order
        // would leave commands_ with an emptied value.
        commands_ = *report.commands;
        state.commands = std::move(*report.commands);
    }
    state.commandsRevision = report.revision;

    if (const auto& view = report.view) {
        // Keeps the controller alive while the signal's handlers run, whatever they close.
        const auto self = shared_from_this();
        const auto mark = [&](std::int64_t at) {
            self->outline_.caretMoved.emit(static_cast<std::uint64_t>(std::max<std::int64_t>(at, 0)));
        };
        const auto& [top, bottom, head, anchor, inMirror] = *view;
        bool caretMoved = false;
        // Compares with the selection of the previous report, so it must come before selection_ is
        // replaced below. A moved caret takes precedence over scrolling, which limits a report to
        // one caretMoved signal.
        if (head && *head >= 0 && static_cast<std::uint64_t>(*head) != selection_.head) {
            caretMoved = true;
            g_debug("caret at %lld", static_cast<long long>(*head));
            mark(*head);
        }
        if (!caretMoved && top && *top >= 0 && (!lastTop_ || *top != *lastTop_)) {
            // The caret's section while the caret is on screen, else the one at the top.
            const std::int64_t caret = head.value_or(0);
            // With the top at 100 and the bottom at 400, a caret at 250 marks 250, while carets at
            // 50 and 500 both mark 100. A report without a caret counts as 0.
            mark(caret < *top || (bottom && *bottom < caret) ? *top : caret);
        }
        lastTop_ = top;
        // Both ends must be present and not negative; otherwise the last full selection stays,
        // rather than one made of an old end and a new one.
        if (head && anchor && *head >= 0 && *anchor >= 0) {
            selection_ = {static_cast<std::uint64_t>(*anchor), static_cast<std::uint64_t>(*head)};
            state.selection = selection_;
        }
        state.selectionInMirror = inMirror;
    }

    state.scrollTop = report.scrollTop;
    // A page that reported an error is taken back to source mode: what it still reports of its
    // attachment, on its way or sent while it is flushed, must not take the document back to
    // the mode that failed.
    if (failedGeneration_ != generation_) {
        viewMode_ = report.mode;
        // Page reports are frequent, so the restorable state is invalidated only when the mode has
        // really changed.
        if (state.mode != *viewMode_) {
            state.mode = *viewMode_;
            invalidateRestorableState();
        }
    }
    // Keeps the whole payload, in which countLine later looks for "selected"; a report without
    // counts leaves the last ones standing.
    if (report.counts) counts_ = payload;
    if (web_) web_->setMarkedText(report.composing);
}

void EditorController::outlineChanged(const BridgeMessage& message, MarkdownDocument& document) {
    // Numbered on arrival, in both forms. If message 1 is still being parsed aside when message 2
    // arrives, the result of 1 finds the number at 2 and is dropped.
    const std::int64_t seq = ++outlineSeq_;
    message.reply(std::nullopt);
    // Stores the headings before the signal goes out, so that listeners who read the page state
    // see the same outline they are handed.
    const auto apply = [](EditorController& self, MarkdownDocument& document, std::vector<OutlineHeading> headings,
                          std::optional<std::vector<std::uint64_t>> starts) {
        document.pageState().outline = std::move(headings);
        self.outline_.outlineChanged.emit(document.pageState().outline, starts);
    };
    const json* text = bridgeField(message.payload, "headingsJSON");
    // Without the JSON text the headings are read from the payload's list at once and have no
    // start positions; a missing list gives readHeadings a null value.
    if (!text || !text->is_string()) {
        const json* list = bridgeField(message.payload, "headings");
        apply(*this, document, readHeadings(list ? *list : json()), std::nullopt);
        return;
    }
    aside(*services_, [text = text->get<std::string>(), queue = &services_->mainQueue, weak = weak_from_this(),
                       weakDocument = std::weak_ptr(document.shared_from_this()), seq, apply] {
        auto read = readHeadingsJSON(text);
        // Text that cannot be read leaves the outline shown so far.
        if (!read) return;
        queue->post([weak, weakDocument, seq, apply, headings = std::move(read->first), starts = std::move(read->second)]() mutable {
            // Only the latest outline of the document the window still shows.
            const auto self = weak.lock();
            const auto document = weakDocument.lock();
            if (!self || !document || self->outlineSeq_ != seq || self->doc_.lock() != document) return;
            apply(*self, *document, std::move(headings), std::move(starts));
        });
    });
}

// Records the error, then takes the page back to source mode once its unsent text has been asked
// for, or once the wait for it runs out.
void EditorController::editorError(const BridgeMessage& message, MarkdownDocument& document) {
    const auto text = [&](const char* key) {
        const json* value = bridgeField(message.payload, key);
        return value && value->is_string() ? value->get<std::string>() : std::string();
    };
    g_message("editor page error in %s: %s\n%s", document.displayName().c_str(), text("message").c_str(),
              text("stack").c_str());
    if (auto* events = services_->offers->find<WindowEvents>()) events->editorError(text("message"), text("stack"));
    message.reply(std::nullopt);

    document.pageState().mode = "source";
    // From here on commandState ignores the mode in reports of this generation, so the "source"
    // set above is not overwritten by the failing page.
    failedGeneration_ = generation_;
    // With a limit of 3, the first and second errors attach the page again and the third does not.
    const bool again = ++editorErrors_ < services_->limits.maxEditorErrors;
    // What the failing page still holds reaches the mirror first, if it can within the limit.
    auto once = std::make_shared<bool>(false);
    // The timer and the flush each hold a copy of this function but share the flag, so the page is
    // attached again at most once per error. It also gives up if the web view has been replaced
    // meanwhile.
    auto next = [weak = weak_from_this(), view = std::weak_ptr(web_), again, once] {
        if (std::exchange(*once, true)) return;
        const auto self = weak.lock();
        if (!self || self->web_ != view.lock() || !again) return;
        self->attached_ = false;
        self->attach("source");
    };
    // The timer is set before the flush is asked for, so a page too broken to answer is still
    // reloaded after the limit. The flush's answer itself is not looked at: any answer ends the
    // wait.
    services_->scheduler.after(services_->limits.errorPull, next);
    flush("reload", [next](FlushAnswer) { next(); });
}

}  // namespace tovra
