// WebPool.hpp - makes every editor web view, keeps one pre-loaded spare ready for the next
// window, and owns what all of them share: the web context with the "app:" scheme, the page
// message handler and one web process.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/MainQueue.hpp"
#include "platform/Scheduler.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageScript.hpp"
#include "web/DiagramHost.hpp"
#include "web/WebLimits.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserScript WebKitUserScript;
typedef struct _WebKitSettings WebKitSettings;

namespace tovra {

class BridgeHandler;
class SchemeHandler;

class WebPool : public std::enable_shared_from_this<WebPool> {
    struct Passkey {};

public:
    static constexpr const char* kGpuDevices = "/dev/dri";

    struct Config {
        std::filesystem::path webDir;  // empty: the application's web folder
        WebLimits limits = {};
        std::shared_ptr<Scheduler> scheduler;  // none: timers on the default main context
        std::function<void(DiagramJob)> renderDiagram;  // none: diagram requests answer {}
        EditorWebView::PageZoomSteps zoomSteps;  // what a pinch on any of the pool's views does
        bool prewarm = true;  // false: every take makes a new view and no spare is kept
        std::function<void()> pagePainted;  // after any page's first painted frame, on the main loop
        std::function<void()> contextMade;  // once the web context exists, before any view is made
        /// The page's script, asked once as the pool starts; none: read from webDir then.
        std::function<std::optional<PageScript>()> pageScript;
        /// Where the machine's GPU render nodes would be; without one the views paint on the CPU.
        std::filesystem::path gpuDevices = kGpuDevices;
    };

    static std::shared_ptr<WebPool> create(Config config);

    WebPool(Passkey, Config config);
    ~WebPool();
    WebPool(const WebPool&) = delete;
    WebPool& operator=(const WebPool&) = delete;

    WebKitWebContext* context() const noexcept { return context_; }
    const std::shared_ptr<SchemeHandler>& scheme() const noexcept { return scheme_; }
    const std::shared_ptr<BridgeHandler>& bridge() const noexcept { return bridge_; }
    bool prewarm() const noexcept { return config_.prewarm; }
    /// The pre-loaded view waiting for a window, or null.
    const std::shared_ptr<EditorWebView>& spare() const noexcept { return spare_; }

    /// A new editor view whose page has started to load.
    std::shared_ptr<EditorWebView> make();
    /// Hands the spare (or, without one, a new view) to `handover`, then schedules the refill.
    void take(const std::function<void(std::shared_ptr<EditorWebView>)>& handover);
    /// Makes the spare now when pre-loading is on and there is none.
    void refill();
    /// A page has painted its first frame: the refill no longer waits for it.
    void pagePainted();
    /// Whether a taken page has yet to paint (within the refill's waits).
    bool awaitingPaint() const noexcept { return awaitingPaint_; }
    /// A live view of the pool whose web process new views join, or null when there is none
    /// (the next view starts a process of its own).
    WebKitWebView* processPeer();

    /// Keeps `view` on the editor's own pages: every other navigation and every new window is
    /// refused.
    static void restrictNavigation(WebKitWebView* view);
    /// Whether `folder` holds a GPU render node ("renderD…").
    static bool hasRenderNode(const std::filesystem::path& folder);

private:
    void start();
    void refillStep();
    void refillDue(int waits);
    void processEnded(WebKitWebView* view);

    Config config_;
    MainQueue mainQueue_;
    std::shared_ptr<SchemeHandler> scheme_;
    std::shared_ptr<BridgeHandler> bridge_;
    WebKitWebContext* context_ = nullptr;  // one strong reference
    WebKitUserScript* pageScript_ = nullptr;  // one reference; null without the page's script
    WebKitUserScript* lookScript_ = nullptr;  // one reference; null without the look script
    WebKitSettings* settings_ = nullptr;  // one reference, shared by every view the pool makes
    std::shared_ptr<EditorWebView> spare_;
    // The views that share the current web process; when it ends they all end with it.
    std::vector<std::weak_ptr<EditorWebView>> sharing_;
    bool refilling_ = false;
    bool awaitingPaint_ = false;
};

}  // namespace tovra
