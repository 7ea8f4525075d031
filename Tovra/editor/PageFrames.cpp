// PageFrames.cpp
#include "editor/PageFrames.hpp"

#include <webkit/webkit.h>

#include <memory>

#include "platform/Guarded.hpp"

namespace tovra {

namespace {

// Waits by a script whose promise resolves in the second of two nested animation frame callbacks,
// then runs the caller's function from WebKit's completion callback.
constexpr const char* kTwoFramesScript =
    "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))";

}  // namespace

void afterTwoFrames(WebKitWebView* view, std::function<void()> done) {
    webkit_web_view_call_async_javascript_function(
        view, kTwoFramesScript, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // The callback captures nothing, so the function travels as a heap copy in `data`;
            // taking it back first frees it on every way out, after it has run.
            const std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
            // Whatever the script came to: an error still means the wait is over.
            if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                         result, nullptr))
                g_object_unref(value);
            runGuarded(*done, "two-frame wait");
        },
        new std::function<void()>(std::move(done)));
}

}  // namespace tovra
