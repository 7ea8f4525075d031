// EditorWebView.cpp - a wrapper that owns one WebKitWebView; GObject data maps the widget back
// to the wrapper, and every GTK callback reaches the wrapper only through a weak reference.
#include "web/EditorWebView.hpp"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "platform/WeakClosure.hpp"
#include "web/WebLimits.hpp"

namespace tovra {

namespace {

constexpr const char* kWrapperKey = "tovra-editor-web-view";

using WeakView = WeakClosure<EditorWebView>;

}  // namespace

std::shared_ptr<EditorWebView> EditorWebView::create(WebKitWebContext* context, WebKitUserContentManager* contentManager,
                                                     WebKitWebView* related, WebKitSettings* settings) {
    // Construct-only where WebKit allows: a page's way of drawing changed after it started
    // crashes a web process that paints two pages.
    const char* names[3] = {related ? "related-view" : "web-context", "user-content-manager", "settings"};
    GValue values[3] = {G_VALUE_INIT, G_VALUE_INIT, G_VALUE_INIT};
    g_value_init(&values[0], related ? WEBKIT_TYPE_WEB_VIEW : WEBKIT_TYPE_WEB_CONTEXT);
    g_value_set_object(&values[0], related ? static_cast<gpointer>(related) : static_cast<gpointer>(context));
    g_value_init(&values[1], WEBKIT_TYPE_USER_CONTENT_MANAGER);
    g_value_set_object(&values[1], contentManager);
    g_value_init(&values[2], WEBKIT_TYPE_SETTINGS);
    g_value_set_object(&values[2], settings);
    const guint count = settings ? 3 : 2;
    auto* view = WEBKIT_WEB_VIEW(g_object_new_with_properties(WEBKIT_TYPE_WEB_VIEW, count, names, values));
    for (auto& value : values) g_value_unset(&value);
    g_object_ref_sink(view);
    auto self = std::make_shared<EditorWebView>(Passkey{}, view);
    g_object_set_data_full(G_OBJECT(view), kWrapperKey, WeakView::make(self), WeakView::free);
    self->installPinch();
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* changed, WebKitLoadEvent event, gpointer) {
                         if (event != WEBKIT_LOAD_STARTED) return;
                         if (const auto editor = from(changed)) editor->navigating_ = true;
                     }),
                     nullptr);
    return self;
}

std::shared_ptr<EditorWebView> EditorWebView::from(WebKitWebView* view) {
    if (!view) return nullptr;
    const auto data = g_object_get_data(G_OBJECT(view), kWrapperKey);
    return data ? WeakView::lock(data) : nullptr;
}

EditorWebView::EditorWebView(Passkey, WebKitWebView* view) : view_(view) {}

EditorWebView::~EditorWebView() {
    // The widget may live on in a container; it must no longer lead back to this wrapper.
    g_object_set_data(G_OBJECT(view_), kWrapperKey, nullptr);
    g_object_unref(view_);
}

GtkWidget* EditorWebView::widget() const noexcept { return GTK_WIDGET(view_); }

std::string EditorWebView::uri() const {
    const char* uri = webkit_web_view_get_uri(view_);
    return uri ? uri : "";
}

bool EditorWebView::showsEditorPage() const { return uri().starts_with(kEditorOrigin); }

void EditorWebView::whenReady(std::function<void()> work) {
    if (ready_) {
        work();
        return;
    }
    onReady_.push_back(std::move(work));
}

void EditorWebView::markReady() {
    ready_ = true;
    auto waiting = std::move(onReady_);
    onReady_.clear();
    for (auto& work : waiting) work();
}

void EditorWebView::magnify(double magnification, bool began) {
    // A copy: a step may replace the steps.
    const auto steps = zoomSteps_;
    if (!steps.zoomIn || !steps.zoomOut) return;
    if (began) pinch_ = 0;
    pinch_ += magnification;
    if (pinch_ > kPinchStep) {
        pinch_ = 0;
        steps.zoomIn();
    } else if (pinch_ < -kPinchStep) {
        pinch_ = 0;
        steps.zoomOut();
    }
}

void EditorWebView::installPinch() {
    // Captured before WebKit sees it, so that with the application's steps in place the page
    // itself is never magnified; without them the gesture is left to WebKit.
    GtkGesture* gesture = gtk_gesture_zoom_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_CAPTURE);
    g_signal_connect_data(
        gesture, "begin",
        G_CALLBACK(+[](GtkGesture* g, GdkEventSequence*, gpointer data) {
            const auto self = WeakView::lock(data);
            if (!self || !self->hasPageZoomSteps()) {
                gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_DENIED);
                return;
            }
            gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_CLAIMED);
            self->pinchScale_ = 1;
            self->magnify(0, true);
        }),
        WeakView::make(weak_from_this()), WeakView::freeClosure, GConnectFlags{});
    connectWeak(gesture, "scale-changed", weak_from_this(), [](EditorWebView& self, GtkGestureZoom*, double scale) {
        const double change = scale - self.pinchScale_;
        self.pinchScale_ = scale;
        self.magnify(change, false);
    });
    gtk_widget_add_controller(widget(), GTK_EVENT_CONTROLLER(gesture));
}

}  // namespace tovra
