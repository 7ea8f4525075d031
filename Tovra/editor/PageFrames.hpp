// PageFrames.hpp - waiting for the page to draw.
#pragma once

#include <functional>

typedef struct _WebKitWebView WebKitWebView;

namespace tovra {

/// Runs `done` once the page in `view` has drawn two frames, or its script failed. A view GTK
/// does not draw (not mapped) makes no frames: callers bound the wait themselves.
void afterTwoFrames(WebKitWebView* view, std::function<void()> done);

}  // namespace tovra
