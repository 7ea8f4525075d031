// PageFrames.hpp - waiting for the page to draw.
#pragma once

#include <functional>

typedef struct _WebKitWebView WebKitWebView;

namespace tovra {

/// Runs `done` once the page in `view` has drawn two frames, or its script failed. A view GTK
/// does not draw (not mapped) makes no frames: callers bound the wait themselves.
void afterTwoFrames(WebKitWebView* view, std::function<void()> done);

/// Runs `done` once the page in `view` has painted what its document holds now and handed the
/// frame to the view, or its script failed. Same bound as above for a view that is not drawn.
void afterFramePainted(WebKitWebView* view, std::function<void()> done);

}  // namespace tovra
