// WebViewOwner.hpp - what the web host needs of the window that shows an editor view: whether
// the view may speak for a document, and its recovery.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovra {

class EditorWebView;
class WebViewOwner;

/// One page message that passed the envelope checks, and for a kind that needs an attachment
/// also the attachment checks.
struct BridgeMessage {
    std::string kind;
    nlohmann::json payload;  // always an object
    std::shared_ptr<EditorWebView> view;
    /// The window whose current attachment the message belongs to; null for kinds that need none.
    std::shared_ptr<WebViewOwner> controller;
    /// Answers the page once, now or later; nothing, or anything but an object, answers {}.
    std::function<void(std::optional<nlohmann::json>)> reply;
};

/// The window controller as the web host sees it. Main thread only; views hold it weakly.
class WebViewOwner {
public:
    virtual ~WebViewOwner() = default;

    /// The view installed in the window now, or null.
    virtual const EditorWebView* installedWeb() const = 0;
    /// The shown document's identifier, or nothing when the document is gone.
    virtual std::optional<std::int64_t> documentId() const = 0;
    /// The generation of the latest attachment.
    virtual std::int64_t generation() const = 0;
    /// The attach request that `view`'s editor page carries as it is served, so that the page
    /// attaches without asking; nothing when the window has none for it.
    virtual std::optional<nlohmann::json> servedAttachment(const EditorWebView&) { return std::nullopt; }
    /// What the page's wiki.resolve would be answered for `name` (a reference, or null for no
    /// note), when that is known at once; nothing otherwise.
    virtual std::optional<nlohmann::json> wikiReferenceNow(std::string_view) { return std::nullopt; }
    /// `view`'s page goes out with the static first screen of its note, the first thing it
    /// paints, themed: nothing unthemed shows before it.
    virtual void firstScreenServed(const EditorWebView&) {}
    /// `view`'s page painted the static first screen it was served with, before its editor.
    virtual void firstScreenShown(const EditorWebView&) {}
    /// The web content process of `view` ended; the window replaces the view itself.
    virtual void webContentDied(EditorWebView& view) = 0;
    /// A message of the window's attachment that no subsystem registered: true when the window
    /// answers it itself (through `message.reply`).
    virtual bool handlePageMessage(const BridgeMessage&) { return false; }
};

}  // namespace tovra
