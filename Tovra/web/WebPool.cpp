// WebPool.cpp - the pool is the navigation delegate of every view it makes; its signal
// handlers hold it weakly, since a taken view can outlive a pool made for a test.
#include "web/WebPool.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>

#include "platform/WeakClosure.hpp"
#include "shell/LaunchTrace.hpp"
#include "shell/Resources.hpp"
#include "web/BridgeHandler.hpp"
#include "web/EditorWebView.hpp"
#include "web/FirstScreen.hpp"
#include "web/HostKinds.hpp"
#include "web/PageScript.hpp"
#include "web/SchemeHandler.hpp"
#include "web/WebViewOwner.hpp"

namespace tovra {

namespace {

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri && std::string_view(uri).starts_with(kEditorOrigin)) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

std::shared_ptr<WebPool> WebPool::create(Config config) {
    auto pool = std::make_shared<WebPool>(Passkey{}, std::move(config));
    pool->start();
    return pool;
}

WebPool::WebPool(Passkey, Config config) : config_(std::move(config)) {
    if (config_.webDir.empty()) config_.webDir = Resources::webDir();
    if (!config_.scheduler) config_.scheduler = std::make_shared<GLibScheduler>();
}

WebPool::~WebPool() {
    spare_.reset();
    if (settings_) g_object_unref(settings_);
    if (pageScript_) webkit_user_script_unref(pageScript_);
    if (lookScript_) webkit_user_script_unref(lookScript_);
    if (context_) g_object_unref(context_);
}

bool WebPool::hasRenderNode(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("renderD")) return true;
    return false;
}

void WebPool::start() {
    // Without a GPU, WebKit's GL compositing runs in a software rasteriser, which costs the
    // first page most of a second more than painting on the CPU does.
    settings_ = webkit_settings_new();
    if (!hasRenderNode(config_.gpuDevices))
        webkit_settings_set_hardware_acceleration_policy(settings_, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    scheme_ = std::make_shared<SchemeHandler>(config_.webDir, config_.limits.imageByteLimit);
    context_ = webkit_web_context_new();
    if (config_.contextMade) config_.contextMade();
    scheme_->registerOn(context_);
    // The page's script travels with each view as it is made and runs once the page is parsed,
    // instead of being fetched through the main loop in small reads after the page arrives.
    if (const auto script = config_.pageScript ? config_.pageScript() : PageScript::read(config_.webDir / kEditorScript)) {
        scheme_->allowInlineScript(script->policySource);
        pageScript_ = webkit_user_script_new(script->userScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
        if (!script->lookScript.empty())
            lookScript_ = webkit_user_script_new(script->lookScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    }
    scheme_->setPageData([](WebKitWebView* web) {
        const auto view = EditorWebView::from(web);
        const auto owner = view ? view->controller() : nullptr;
        auto attachment = owner ? owner->servedAttachment(*view) : std::nullopt;
        if (!attachment) return SchemeHandler::Served{};
        const auto payload = attachment->find("payload");
        const bool hasPayload = payload != attachment->end() && payload->is_object();
        // The wiki links drawn found or missing go to the page with their answers, which its
        // editor then draws the same way instead of asking first.
        nlohmann::json known = nlohmann::json::object();
        const WikiNoteLookup exists = [&](std::string_view name) -> std::optional<bool> {
            auto ref = owner->wikiReferenceNow(name);
            if (!ref) return std::nullopt;
            const bool found = !ref->is_null();
            known[std::string(name)] = std::move(*ref);
            return found;
        };
        auto firstScreen = hasPayload ? firstScreenHtml(*payload, exists) : std::string();
        if (!known.empty()) (*payload)["wikiRefs"] = std::move(known);
        if (!firstScreen.empty()) owner->firstScreenServed(*view);
        return SchemeHandler::Served{attachment->dump(-1, ' ', true, nlohmann::json::error_handler_t::replace),
                                     std::move(firstScreen)};
    });
    bridge_ = std::make_shared<BridgeHandler>();
    registerHostKinds(*bridge_, mainQueue_,
                      {.refillPool =
                           [weak = weak_from_this()] {
                               if (const auto pool = weak.lock()) pool->pagePainted();
                           },
                       .renderDiagram = config_.renderDiagram});
}

void WebPool::restrictNavigation(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
}

WebKitWebView* WebPool::processPeer() {
    std::erase_if(sharing_, [](const std::weak_ptr<EditorWebView>& view) { return view.expired(); });
    return sharing_.empty() ? nullptr : sharing_.front().lock()->webView();
}

std::shared_ptr<EditorWebView> WebPool::make() {
    WebKitUserContentManager* contentManager = webkit_user_content_manager_new();
    if (lookScript_) webkit_user_content_manager_add_script(contentManager, lookScript_);
    if (pageScript_) webkit_user_content_manager_add_script(contentManager, pageScript_);
    // Every page joins one web process: a process per page would cost each window, the spare
    // among them, a whole engine's memory.
    auto view = EditorWebView::create(context_, contentManager, processPeer(), settings_);
    sharing_.push_back(view);
    view->setPageZoomSteps(config_.zoomSteps);
    bridge_->connect(contentManager, view);
    g_object_unref(contentManager);

    WebKitWebView* web = view->webView();
    // Transparent until the page paints, so the window's own background shows meanwhile.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web, &clear);
    restrictNavigation(web);
    g_signal_connect_data(
        web, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
            if (event == WEBKIT_LOAD_STARTED) LaunchTrace::mark("nav: started (native)");
            if (event == WEBKIT_LOAD_COMMITTED) LaunchTrace::mark("nav: committed (native)");
        }),
        nullptr, nullptr, GConnectFlags{});
    connectWeak(web, "web-process-terminated", weak_from_this(),
                [](WebPool& pool, WebKitWebView* ended, WebKitWebProcessTerminationReason) { pool.processEnded(ended); });

    webkit_web_view_load_uri(web, kEditorPageUri);
    return view;
}

void WebPool::take(const std::function<void(std::shared_ptr<EditorWebView>)>& handover) {
    std::shared_ptr<EditorWebView> view;
    if (config_.prewarm && spare_) {
        view = std::move(spare_);
        spare_.reset();
    } else {
        view = make();
    }
    awaitingPaint_ = true;
    handover(std::move(view));
    refillDue(config_.limits.poolRefillWaits + 1);
}

void WebPool::refill() { refillStep(); }

void WebPool::refillDue(int waits) {
    config_.scheduler->after(config_.limits.poolRefillDelay, [weak = weak_from_this(), waits] {
        const auto pool = weak.lock();
        if (!pool) return;
        if (pool->awaitingPaint_ && waits > 1) {
            pool->refillDue(waits - 1);
            return;
        }
        // A page that never paints (a tab kept in the background) holds nothing back for longer.
        pool->awaitingPaint_ = false;
        pool->refillStep();
    });
}

void WebPool::pagePainted() {
    awaitingPaint_ = false;
    // Not at once: the painted window is still being revealed.
    if (config_.prewarm && !spare_) refillDue(1);
    if (config_.pagePainted) config_.pagePainted();
}

void WebPool::refillStep() {
    if (!config_.prewarm || spare_ || refilling_) return;
    refilling_ = true;
    spare_ = make();
    refilling_ = false;
}

void WebPool::processEnded(WebKitWebView* view) {
    // The shared process took every page in it along, the spare's too: views made from now on
    // start a new one, and a window replacing its page never gets the dead spare.
    const auto shared = std::find_if(sharing_.begin(), sharing_.end(), [view](const auto& member) {
        const auto live = member.lock();
        return live && live->webView() == view;
    });
    if (shared != sharing_.end()) {
        sharing_.clear();
        if (spare_ && spare_->webView() != view) {
            mainQueue_.post([dead = std::move(spare_)] {});
            spare_.reset();
        }
    }
    if (const auto editor = EditorWebView::from(view)) {
        if (const auto owner = editor->controller()) {
            owner->webContentDied(*editor);
            return;
        }
    }
    if (spare_ && spare_->webView() == view) {
        // Released on the next turn of the main loop, not inside the view's own signal.
        mainQueue_.post([dead = std::move(spare_)] {});
        spare_.reset();
    }
    refillStep();
}

}  // namespace tovra
