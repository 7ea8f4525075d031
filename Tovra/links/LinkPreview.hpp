// LinkPreview.hpp - the preview of a link: a web address as a small view of its page in a
// popover, on a network session of its own that keeps nothing, with the address and an Open
// button; a local file in the preview panel.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtkmm/popover.h>

#include "editor/EditorPopovers.hpp"
#include "platform/Scheduler.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace tovra {

class WindowContext;

/// How long a previewed page may load before its loading is stopped.
inline constexpr std::chrono::seconds kLinkPreviewTimeout{60};

/// Main thread only. Shares nothing with the editor's views: no bridge, no app: scheme, no
/// cookies or storage of other previews, and it opens no windows.
class LinkPreview final : public Gtk::Popover {
public:
    /// Runs for the Open button and for Return, with the preview.
    using Open = std::function<void(LinkPreview& preview)>;

    /// Starts loading `address`, stopped after kLinkPreviewTimeout on `scheduler`.
    LinkPreview(const std::string& address, Scheduler& scheduler, Open open);
    ~LinkPreview() override;

    /// The page's view; null once the preview closed.
    WebKitWebView* webView() const noexcept { return web_; }
    const std::string& address() const noexcept { return address_; }

private:
    WebKitWebView* web_ = nullptr;
    std::string address_;
    Open open_;
    ScopedTimer stop_;
};

/// Previews `href`, a link of `context`'s document shown at `rect` of its web view: a web
/// address in a LinkPreview held in the window's preview slot, an existing local file that is
/// not a folder in the
/// preview panel. Returns false, previewing nothing, for an anchor in the document, a link that
/// leads nowhere or elsewhere (mail), a missing file or a folder, or without a web view in a
/// window. `open` is the popover's Open.
bool previewLink(WindowContext& context, const std::string& href, const ViewRect& rect, LinkPreview::Open open);

}  // namespace tovra
