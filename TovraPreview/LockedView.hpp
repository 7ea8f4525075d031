// LockedView.hpp - the previewer's web views: its pages come without the editor page's content
// policy, so each view refuses everything a page could reach for on its own.
#pragma once

#include <functional>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace tovra::preview {

/// Sets WebKit up. Call it after GTK's set-up and before the first script context of the process
/// (the renderer's): a context made earlier leaves WebKit's asynchronous answers undelivered.
void prepareWebViews();

/// Makes a web view that is in no window yet: an ephemeral network session, every subresource
/// but data: blocked by a content filter, every navigation but its first load refused, and
/// JavaScript only when `script` is set. Calls `ready` once, at once or from the main loop, with
/// the view (a reference the callee owns) or with null when the filter could not be made.
/// GTK must be initialised.
void makeLockedView(bool script, std::function<void(WebKitWebView*)> ready);

/// Loads `html` with no base address, as the one navigation the view allows.
void loadLockedPage(WebKitWebView* view, std::string_view html);

}  // namespace tovra::preview
