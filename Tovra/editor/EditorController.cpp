// EditorController.cpp - construction, the staged build, and requests to the page.
#include "editor/EditorController.hpp"

#include <glib.h>
#include <gtkmm.h>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/EditorList.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/WindowToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowFeature.hpp"
#include "editor/WindowRestoration.hpp"
#include "editor/WindowTabs.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "ui/Alert.hpp"
#include "web/DocumentMessages.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"
#include "web/WebPool.hpp"

namespace tovra {

std::shared_ptr<EditorController> EditorController::create(std::shared_ptr<const EditorServices> services,
                                                           const std::shared_ptr<MarkdownDocument>& document,
                                                           std::shared_ptr<EditorWindow> host) {
    // Passkey is private, so although make_shared needs a public constructor, only the class
    // itself can supply the argument.
    auto controller = std::make_shared<EditorController>(Passkey{}, std::move(services), std::move(host));
    EditorList::add(controller);
    // A window built ahead stops here, listed but without widgets; its build steps can then be run
    // one at a time.
    if (!document) return controller;
    controller->doc_ = document;
    // The caret comes from the document's stored page state before the page has reported one, so
    // what reads the selection during the build has a value.
    controller->selection_ = document->pageState().selection;
    for (const auto& step : controller->buildSteps()) step();
    controller->followDocument(document);
    g_debug("window made: %s", controller->title_.c_str());
    // The pool's callback holds the controller weakly: a tab closed before its view arrives is not
    // kept alive by the wait, and the view is not installed.
    controller->services_->pool->take([weak = controller->weak_from_this()](std::shared_ptr<EditorWebView> web) {
        if (const auto self = weak.lock()) self->install(std::move(web));
    });
    return controller;
}

// Members are initialized in the order the header declares them. services_ must stay ahead of
// viewId_, which reads it. The collaborators receive this object while later members, such as the
// popover slots and the tools, do not exist yet, so their constructors may keep the host but not
// rely on it.
EditorController::EditorController(Passkey, std::shared_ptr<const EditorServices> services,
                                   std::shared_ptr<EditorWindow> host)
    : services_(std::move(services)), viewId_(services_->viewIds->next()), window_(std::move(host)),
      // The hosts are private bases: the conversions are made here, where they are reachable.
      columns_(std::make_unique<WindowColumns>(static_cast<WindowColumnsHost&>(*this))),
      toolbar_(std::make_unique<WindowToolbar>(static_cast<WindowToolbarHost&>(*this))),
      tabs_(std::make_unique<WindowTabs>(static_cast<WindowTabsHost&>(*this))),
      restoration_(std::make_unique<WindowRestoration>(static_cast<WindowRestorationHost&>(*this))) {}

EditorController::~EditorController() {
    // Disconnected first, so no page edit of the document reaches a controller that is being taken
    // apart.
    pageEdits_.disconnect();
    // The view is shared and may outlive the controller, so its reference back is cleared.
    if (web_) web_->setController({});
    // The features go while the window they hang widgets on is still there; what they offered
    // goes first.
    offered_.clear();
    // The columns let go of the sidebar before the features are cleared, because the sidebar is a
    // service that a feature offers.
    columns_->dropSidebar();
    features_.clear();
    // The tab's widgets, the web view's place among them included, go with the controller.
    if (window_ && page_) window_->removeTab(*page_);
}

std::optional<std::int64_t> EditorController::documentId() const {
    if (const auto doc = doc_.lock()) return doc->docId();
    return std::nullopt;
}

// Build.

std::vector<EditorController::Step> EditorController::buildSteps() {
    const auto step = [self = shared_from_this()](int index, void (EditorController::*make)()) -> Step {
        return [self, index, make] {
            // Repeating a finished step does nothing, while skipping ahead ends the process
            // through g_error. With one step built, index 0 returns, index 1 runs and raises the
            // count to 2, and index 3 aborts.
            if (self->builtSteps_ > index) return;
            if (self->builtSteps_ < index) g_error("window build step %d before step %d", index + 1, self->builtSteps_ + 1);
            (self.get()->*make)();
            // Counted only after the step returns, so that a step that throws does not pass as
            // built.
            self->builtSteps_ = index + 1;
        };
    };
    // Each index must match its place in the list, and their number must match the 4 that built()
    // tests.
    return {step(0, &EditorController::makeWindow), step(1, &EditorController::makeSplit),
            step(2, &EditorController::makeToolbar), step(3, &EditorController::finishBuild)};
}

void EditorController::requireWindow(const char* step) const {
    // g_error aborts, so code after this check can use both pointers without testing them.
    if (!window_ || !page_) g_error("%s needs the window that makeWindow builds", step);
}

void EditorController::makeWindow() {
    // A window is already here when the tab joins an existing one; otherwise the tab gets its own.
    if (!window_) window_ = EditorWindow::create(services_);
    installWindowActions(*window_);
    // A managed box belongs to its parent widget, so page_ is a plain pointer that must not be
    // deleted here.
    page_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    page_->set_size_request(kWindowMinWidth, kWindowMinHeight);
    // Diagnostics, and what the launch tests wait for.
    page_->signal_map().connect([weak = weak_from_this()] {
        if (const auto self = weak.lock()) g_debug("window shown: %s", self->title_.c_str());
    });
    // weak_from_this works only once a shared_ptr owns the controller, which is one reason the
    // build runs in steps outside the constructor.
    window_->addTab(*page_, weak_from_this());
    registerKinds();
    makeFeatures();
    services_->mark("w: window");
}

void EditorController::makeToolbar() {
    requireWindow("makeToolbar");
    toolbar_->build();
    services_->mark("w: toolbar");
}

void EditorController::finishBuild() {
    requireWindow("finishBuild");
    pane_->makeFindBarSlot();
    services_->mark("w: find bar, observers");
}

// Requests to the page.

void EditorController::call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) {
    // Document, view, generation and web view are read at the moment of sending, so the request
    // stays tied to the attachment current then, even if the page is attached again before the
    // answer.
    caller_.call({documentId(), viewId_, generation_, web_}, std::string(kind.name()), std::move(payload),
                 std::move(done));
}

void EditorController::flush(const std::string& reason, std::function<void(FlushAnswer)> done) {
    // Answered on a later turn even when nothing could be sent.
    call(PageKind::flush, {{"reason", reason}},
         [queue = &services_->mainQueue, view = std::weak_ptr(web_), done = std::move(done)](BridgeResult result) {
             // A failed request becomes a failure answer and is not dropped, so done runs either
             // way.
             auto answer = result.ok() ? readFlushAnswer(result.value()) : FlushAnswer::failure(result.error().message);
             // The composing state is stored before done is posted, so hasMarkedText already
             // agrees with the answer when done runs. A failed request leaves the state as it was.
             if (const auto web = view.lock(); web && result.ok()) web->setMarkedText(answer.composing);
             queue->post([done, answer = std::move(answer)] { done(answer); });
         });
}

void EditorController::requestExternal(const ExternalRequest& request, std::function<void(ExternalReply)> done) {
    call(externalRequestKind(request.kind), externalRequestJSON(request),
         [queue = &services_->mainQueue, done = std::move(done)](BridgeResult result) {
             auto reply = result.ok() ? readExternalReply(result.value()) : ExternalReply::failure(result.error().message);
             // Posted for the same reason as in flush: the caller never gets its reply from inside
             // its own request.
             queue->post([done, reply = std::move(reply)] { done(reply); });
         });
}

void EditorController::reattach(const std::string& mode) {
    // Cleared first, so the tab counts as not attached while the new attachment is under way, and
    // setReadOnly sends nothing meanwhile.
    attached_ = false;
    attach(mode);
}

void EditorController::setReadOnly(bool readOnly) {
    if (!attached_) return;
    call(PageKind::docReadOnly, {{"readOnly", readOnly}}, [](BridgeResult) {});
}

void EditorController::readOnlyShown() {
    // The actions' states refresh the count line, which carries the read-only mark.
    validateActions();
    for (const auto& feature : features_) feature->documentStateChanged();
    windowsItem();
}

bool EditorController::hasMarkedText() const { return web_ && web_->hasMarkedText(); }

void EditorController::showFolder(const std::filesystem::path& folder) {
    g_debug("window folder: %s", displayPath(folder).c_str());
    // Without a sidebar the folder is only logged.
    if (!sidebar()) return;
    sidebar()->setExplicitRoot(true);
    sidebar()->setRoot(folder, true);
    sidebar()->show(SidebarMode::files, true);
    if (sidebarSlot_) sidebarSlot_->set_visible(true);
}

void EditorController::presentError(const std::string& message, const std::string& detail,
                                    std::function<void()> dismissed) {
    // A window not on screen is not used as parent; the alert then stands alone.
    showAlert({.message = message, .detail = detail,
               .parent = window_ && window_->visible() ? &window_->gtkWindow() : nullptr},
              [dismissed = std::move(dismissed)](int) {
                  // The response is ignored: any way of closing the alert counts as dismissal, and
                  // the callback may be empty.
                  if (dismissed) dismissed();
              });
}

}  // namespace tovra
