// EditorWebView.hpp - the web view that shows the editor page of one window: the link to its
// window, whether the page said it is ready, the work waiting for that, and the pinch zoom.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitSettings WebKitSettings;

namespace tovra {

class WebViewOwner;

class EditorWebView : public std::enable_shared_from_this<EditorWebView> {
    struct Passkey {};

public:
    /// The application's zoom steps; without them a pinch zooms the page the web view's own way.
    struct PageZoomSteps {
        std::function<void()> zoomIn;
        std::function<void()> zoomOut;
    };
    /// Accumulated pinch magnification beyond which the page zoom moves one step.
    static constexpr double kPinchStep = 0.15;

    /// A new view in `context` whose page messages arrive through `contentManager`. It loads
    /// nothing yet and belongs to no window. With `related`, its page runs in that view's web
    /// process instead of one of its own. With `settings`, the view starts with them (how a page
    /// draws can only be chosen before it starts).
    static std::shared_ptr<EditorWebView> create(WebKitWebContext* context, WebKitUserContentManager* contentManager,
                                                 WebKitWebView* related = nullptr, WebKitSettings* settings = nullptr);
    /// The editor view that wraps `view`, or null for any other web view or one whose wrapper
    /// is gone.
    static std::shared_ptr<EditorWebView> from(WebKitWebView* view);

    EditorWebView(Passkey, WebKitWebView* view);
    ~EditorWebView();
    EditorWebView(const EditorWebView&) = delete;
    EditorWebView& operator=(const EditorWebView&) = delete;

    WebKitWebView* webView() const noexcept { return view_; }
    GtkWidget* widget() const noexcept;
    /// The address of the page shown now (empty before the first load).
    std::string uri() const;
    /// Whether the view shows a page of the editor's own origin.
    bool showsEditorPage() const;

    /// The window that installed this view; null while it waits in the pool or after another
    /// view replaced it.
    std::shared_ptr<WebViewOwner> controller() const { return controller_.lock(); }
    void setController(std::weak_ptr<WebViewOwner> controller) { controller_ = std::move(controller); }

    /// The page has reported that it is ready. Set once, never cleared.
    bool ready() const noexcept { return ready_; }
    /// The page's process has begun its first navigation. Until then the page is still far from
    /// ready: its process is starting. Set once, never cleared.
    bool navigating() const noexcept { return navigating_; }
    /// Runs `work` now when the page is ready, else once when it becomes ready, in order.
    void whenReady(std::function<void()> work);
    /// Marks the page ready and runs the waiting work in the order it was added.
    void markReady();
    /// What the page said with its ready about the attachment it was served with: {documentId,
    /// attachmentGeneration, answer}, the answer as an attach request's. Taken once; null when
    /// it was served none.
    void setServedAttachment(nlohmann::json attached) { servedAttachment_ = std::move(attached); }
    nlohmann::json takeServedAttachment() { return std::exchange(servedAttachment_, nullptr); }

    /// An input method is composing text on the page.
    bool hasMarkedText() const noexcept { return hasMarkedText_; }
    /// The page tells whether its input method composes, in its state and its flush answers.
    void setMarkedText(bool composing) noexcept { hasMarkedText_ = composing; }

    /// One pinch event: `magnification` is the change since the previous event and `began`
    /// starts a new gesture. Moves the page zoom a step past +-kPinchStep.
    void magnify(double magnification, bool began);
    void setPageZoomSteps(PageZoomSteps steps) { zoomSteps_ = std::move(steps); }
    bool hasPageZoomSteps() const { return zoomSteps_.zoomIn && zoomSteps_.zoomOut; }

private:
    void installPinch();

    WebKitWebView* view_;  // one strong reference, released with the wrapper
    std::weak_ptr<WebViewOwner> controller_;
    bool ready_ = false;
    bool navigating_ = false;
    std::vector<std::function<void()>> onReady_;
    nlohmann::json servedAttachment_;
    double pinch_ = 0;
    double pinchScale_ = 1;  // the gesture's last absolute scale
    bool hasMarkedText_ = false;
    PageZoomSteps zoomSteps_;
};

}  // namespace tovra
