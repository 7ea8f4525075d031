// EditorController+Attach.cpp - a web view in the pane, the document handed to its page, the
// window built ahead given its document, another document in the same view, and the view shown
// once the page has painted.
#include <glib.h>
#include <gtkmm/applicationwindow.h>
#include <webkit/webkit.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/DocumentSettings.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorPopovers.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/WindowFeature.hpp"
#include "platform/Guarded.hpp"
#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "TovraCore/RopeMirror.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/AbsentFonts.hpp"
#include "themes/ThemeServices.hpp"
#include "themes/UserThemes.hpp"
#include "web/BridgeHandler.hpp"
#include "editor/PageFrames.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowRestoration.hpp"
#include "editor/WindowTabs.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"
#include "web/WebPool.hpp"

using nlohmann::json;

namespace tovra {

namespace {

/// Runs `work` once, the first time `widget` is mapped (now when it is).
void whenMapped(GtkWidget* widget, std::function<void()> work) {
    if (gtk_widget_get_mapped(widget)) {
        work();
        return;
    }
    struct Waiting {
        std::function<void()> work;
        gulong handler = 0;
    };
    auto* waiting = new Waiting{std::move(work)};
    waiting->handler = g_signal_connect_data(
        widget, "map", G_CALLBACK(+[](GtkWidget* mapped, gpointer data) {
            auto* waiting = static_cast<Waiting*>(data);
            auto work = std::move(waiting->work);
            // Frees `waiting`: nothing of it is touched after this line.
            g_signal_handler_disconnect(mapped, waiting->handler);
            runGuarded(work, "view mapped");
        }),
        waiting, [](gpointer data, GClosure*) { delete static_cast<Waiting*>(data); }, GConnectFlags{});
}

// The three moments of the page's start, in milliseconds since 1970.
bool allNumbers(const json& steps) {
    return steps.is_array() && steps.size() == 3 &&
           std::all_of(steps.begin(), steps.end(), [](const json& step) { return step.is_number(); });
}

}  // namespace

double EditorController::pageZoom() const {
    return popoverZoom(services_->defaults.get(keys::pageZoom));
}

void EditorController::whenEditable(Step work) {
    if (attached_) {
        work();
        return;
    }
    editableWaiters_.push_back(std::move(work));
}

void EditorController::whenShown(Step work) { shownWaiters_.push_back(std::move(work)); }

void EditorController::install(std::shared_ptr<EditorWebView> web) {
    if (!built()) g_error("install needs a window whose build steps have all run");
    attached_ = false;
    closeEditorPopovers();
    editorErrors_ = 0;
    if (web_) web_->setController({});
    web_ = std::move(web);
    web_->setController(weak_from_this());
    // Hidden until the attached page has painted.
    pane_->setWeb(web_->widget());
    pane_->setWebCovered(true);
    firstScreenUncovered_ = false;
    for (const auto& feature : features_) feature->viewInstalled();
    web_->whenReady([weak = weak_from_this(), view = std::weak_ptr(web_)] {
        const auto self = weak.lock();
        const auto web = view.lock();
        if (self && web && self->web_ == web) self->attach();
    });
}

json EditorController::attachPayload(MarkdownDocument& document, const std::string& mode) const {
    auto& mirror = *document.mirror();
    const auto& state = document.pageState();
    auto& defaults = services_->defaults;
    const ThemeServices* themes = services_->themes;
    json payload{
        {"revision", mirror.revision()},
        {"text", mirror.text()},
        {"selection", {{"anchor", state.selection.anchor}, {"head", state.selection.head}}},
        {"scrollTop", state.scrollTop},
        {"mode", mode},
        {"readOnly", document.readOnly()},
        {"settings", documentSettings(defaults, &document, themes ? themes->library.lookup() : Prefs::ThemeLookup())},
        {"userThemes", themes ? themes->user.payload() : json::object()},
        {"strings", Localization::editorStrings()},
        {"language", Localization::language()},
        {"absentFonts", themes ? themes->absentFonts.found() : std::vector<std::string>()},
    };
    payload.update(location(document));
    return payload;
}

std::optional<json> EditorController::servedAttachment(const EditorWebView& view) {
    const auto document = doc_.lock();
    // Only a page loading for the first time in the window's view attaches as it starts: a
    // page that was ready once never asks again.
    if (!document || web_.get() != &view || view.ready() || attached_) return std::nullopt;
    services_->mark("attach start");
    const std::string chosen = viewMode_ ? *viewMode_ : document->pageState().mode;
    served_ = Served{++generation_, document->mirror().get(), document->mirror()->revision()};
    webkit_web_view_set_zoom_level(web_->webView(), pageZoom());
    auto envelope = caller_.envelope({documentId(), viewId_, generation_, web_}, std::string(PageKind::attach.name()),
                                     attachPayload(*document, chosen));
    services_->mark("attach sent");
    return envelope;
}

bool EditorController::takeServedAnswer(MarkdownDocument& document) {
    const auto served = std::exchange(served_, std::nullopt);
    json attached = web_->takeServedAttachment();
    if (!served || !attached.is_object()) return false;
    // Anything since the page was served (a newer attachment, another text) asks anew.
    const auto generation = attached.find("attachmentGeneration");
    const auto id = attached.find("documentId");
    if (generation == attached.end() || !generation->is_number_integer() ||
        generation->get<std::int64_t>() != served->generation || served->generation != generation_ ||
        id == attached.end() || !id->is_number_integer() || id->get<std::int64_t>() != documentId() ||
        document.mirror().get() != served->mirror || document.mirror()->revision() != served->revision)
        return false;
    auto answer = attached.find("answer");
    attachAnswered(served->revision, std::nullopt,
                   BridgeResult::fromAnswer(answer == attached.end() ? json() : std::move(*answer)), true);
    return true;
}

void EditorController::attach(std::optional<std::string> mode) {
    const auto document = doc_.lock();
    if (!document || !web_) return;
    if (!mode && takeServedAnswer(*document)) return;
    served_.reset();
    services_->mark("attach start");
    const std::int64_t generation = ++generation_;
    const std::string chosen = mode ? *mode : viewMode_ ? *viewMode_ : document->pageState().mode;
    const std::uint64_t revision = document->mirror()->revision();
    auto payload = attachPayload(*document, chosen);
    webkit_web_view_set_zoom_level(web_->webView(), pageZoom());
    services_->mark("attach sent");
    call(PageKind::attach, std::move(payload),
         [weak = weak_from_this(), attachedDocument = std::weak_ptr(document), generation, mode,
          revision](BridgeResult result) {
             // Only the latest attachment of the very document the window shows counts.
             const auto self = weak.lock();
             const auto document = attachedDocument.lock();
             if (!self || !document || self->doc_.lock() != document || self->generation_ != generation) return;
             self->attachAnswered(revision, mode, result);
         });
}

void EditorController::attachAnswered(std::uint64_t sentRevision, const std::optional<std::string>& mode,
                                      const BridgeResult& result, bool served) {
    const auto document = doc_.lock();
    if (!result.ok()) {
        const auto& error = result.error();
        if (error.kind == BridgeError::Kind::script && error.domain == g_quark_to_string(WEBKIT_JAVASCRIPT_ERROR) &&
            error.code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT) {
            // No answer at all: the page's process ended (a spare taken before its end was
            // heard). Its end, heard later, brings a new page; the document keeps its mode.
            g_message("attach unanswered (%s): %s", document->displayName().c_str(), error.message.c_str());
            return;
        }
        g_message("attach refused (%s, mode %s): %s", document->displayName().c_str(),
                  mode ? mode->c_str() : "as stored", error.message.c_str());
        if (mode == "source") {
            // Nothing more to try: the view is shown as the page left it.
            pane_->setWebCovered(false);
            tabs_->showPendingTab();
            return;
        }
        document->pageState().mode = "source";
        attach("source");
        return;
    }

    attached_ = true;
    validateActions();
    // Another view may have changed the text while this one attached.
    document->viewAttached(*this, sentRevision);
    if (const auto& answer = result.value(); answer.is_object()) {
        if (const auto steps = answer.find("steps"); steps != answer.end() && allNumbers(*steps)) {
            services_->markAt((*steps)[0].get<double>(), "attach received");
            services_->markAt((*steps)[1].get<double>(), "editor created");
            services_->markAt((*steps)[2].get<double>(), "first state published");
        }
    }
    services_->mark("editable");
    webkit_web_view_set_zoom_level(web_->webView(), pageZoom());
    if (mode) g_debug("attached in %s mode: %s", mode->c_str(), title_.c_str());
    for (const auto& feature : features_) feature->pageAttached();
    takeFocus();
    if (!served) reveal(web_, false);
    restoration_->applyRestoredMode();
    const auto web = web_;
    const std::int64_t generation = generation_;
    for (auto& work : std::exchange(editableWaiters_, {})) work();
    // Shown once the waiting work has run (a tab joins its window), as after a wait for frames.
    if (served && web_ == web && generation_ == generation) reveal(web_, true);
}

void EditorController::takeFocus() {
    // A tab not on screen, or behind another tab of its window, takes the focus when it is
    // presented: a page attaching behind the tab in front would take the keys typed there.
    if (!web_ || !visible() || window_->current().get() != this) return;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_->gtkWindow().gobj()));
    if (focus) {
        // A text field the user is filling in keeps the focus, except an empty one on the
        // window's first attachment; a list or table always does.
        if (GTK_IS_EDITABLE(focus)) {
            const char* text = gtk_editable_get_text(GTK_EDITABLE(focus));
            if (generation_ != 1 || (text && *text)) return;
        }
        for (const GType list : {GTK_TYPE_LIST_VIEW, GTK_TYPE_COLUMN_VIEW, GTK_TYPE_GRID_VIEW, GTK_TYPE_TREE_VIEW})
            if (gtk_widget_get_ancestor(focus, list)) return;
        // An open menu or popover keeps it too: taking the focus would close it under the user.
        if (gtk_widget_get_ancestor(focus, GTK_TYPE_POPOVER)) return;
    }
    gtk_widget_grab_focus(web_->widget());
}

void EditorController::firstScreenServed(const EditorWebView& view) {
    // Until that screen paints, the transparent view shows the window's background, just as the
    // cover does: uncovered now, the screen shows in the frame it arrives, without waiting for
    // the page to say it was drawn.
    if (web_.get() != &view || !served_ || attached_ || !pane_->webCovered()) return;
    firstScreenUncovered_ = true;
    pane_->setWebCovered(false);
    services_->mark("first screen uncovered");
}

void EditorController::reveal(const std::shared_ptr<EditorWebView>& web, bool firstFrameThemed) {
    if (!pane_->webCovered() && !std::exchange(firstScreenUncovered_, false)) return;
    const std::int64_t generation = generation_;
    // A page attached as it was served has painted nothing before its themed editor: until that
    // frame arrives the transparent view shows the window's background, just as the cover does.
    // A page that painted before (a spare's empty editor) stays covered until it has painted
    // the document.
    if (firstFrameThemed) {
        revealed(web, generation);
        return;
    }
    auto once = std::make_shared<bool>(false);
    auto finish = [weak = weak_from_this(), view = std::weak_ptr(web), generation, once] {
        if (std::exchange(*once, true)) return;
        const auto self = weak.lock();
        const auto web = view.lock();
        if (self && web) self->revealed(web, generation);
    };
    afterTwoFrames(web->webView(), finish);
    // Without frames (a view that is not on screen) the wait ends soon after it could paint.
    whenMapped(web->widget(), [weak = weak_from_this(), finish] {
        if (const auto self = weak.lock()) self->services_->scheduler.after(self->services_->limits.revealFallback, finish);
    });
}

void EditorController::revealed(const std::shared_ptr<EditorWebView>& web, std::int64_t generation) {
    // A newer attachment, or another view, shows itself with its own reveal.
    if (web_ != web || generation_ != generation) return;
    pane_->setWebCovered(false);
    g_debug("window revealed: %s", title_.c_str());
    for (auto& work : std::exchange(shownWaiters_, {})) work();
}

void EditorController::adopt(const std::shared_ptr<MarkdownDocument>& document) {
    doc_ = document;
    selection_ = document->pageState().selection;
    columns_->adopt();
    followDocument(document);
    g_debug("window made: %s (built ahead)", title_.c_str());
    services_->pool->take([weak = weak_from_this()](std::shared_ptr<EditorWebView> web) {
        if (const auto self = weak.lock()) self->install(std::move(web));
    });
}

void EditorController::retarget(std::shared_ptr<MarkdownDocument> document) {
    attached_ = false;
    closeEditorPopovers();
    closeDocumentTools();
    for (const auto& feature : features_) feature->retargeted();
    doc_ = document;
    viewMode_.reset();
    commands_.clear();
    // The old document's counts would show under the new one's title until the page reports.
    counts_ = nullptr;
    selection_ = document->pageState().selection;
    followDocument(document);
    g_debug("window now shows: %s", title_.c_str());
    // A page that is not ready yet attaches the new document when it is, through install.
    if (web_ && web_->ready()) attach();
}

}  // namespace tovra
