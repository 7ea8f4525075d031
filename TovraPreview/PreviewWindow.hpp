// PreviewWindow.hpp - the preview page in a window of its own, for file managers' Open With.
#pragma once

#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace tovra::preview {

/// The window's size, as the preview is laid out for it.
inline constexpr int kPreviewWidth = 900;
inline constexpr int kPreviewHeight = 1100;

/// Opens a window titled `title` showing `page` in a locked web view without JavaScript.
/// `loaded` is told the view once the page has loaded; `closed(true)` runs when the window goes.
/// Without a view (its filter could not be made) no window opens and `closed(false)` runs.
void showPreviewWindow(const std::string& title, const std::string& page, std::function<void(bool)> closed,
                       std::function<void(WebKitWebView*)> loaded = {});

}  // namespace tovra::preview
