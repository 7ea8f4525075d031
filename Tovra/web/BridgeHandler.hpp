// BridgeHandler.hpp - every message an editor page posts: the envelope and its checks, and a
// table from each kind to the handler its subsystem registered.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "web/PageKindTypes.hpp"
#include "web/WebViewOwner.hpp"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tovra {

class EditorWebView;

class BridgeHandler : public std::enable_shared_from_this<BridgeHandler> {
public:
    using Message = BridgeMessage;
    /// Handles one message; it answers through `message.reply`, now or later.
    using KindHandler = std::function<void(const BridgeMessage& message)>;

    /// Whether a kind speaks for the document its view was last attached to.
    enum class Attachment { none, required };

    /// The platform's reply: a result, or an error text that rejects the page's request, or
    /// neither (the request resolves with nothing).
    using PlatformReply = std::function<void(std::optional<nlohmann::json> result, std::optional<std::string> error)>;

    /// Error texts and codes of the envelope.
    static constexpr const char* kBadEnvelope = "bad envelope";
    static constexpr const char* kProtocolMismatch = "protocol-mismatch";
    static constexpr const char* kStaleGeneration = "stale-generation";
    static constexpr const char* kUnknownKind = "unknown-kind";

    /// Makes `handler` the one handler of `kind`. Throws std::invalid_argument for a kind that
    /// has a handler already.
    void registerKind(FromPageKind kind, Attachment attachment, KindHandler handler);
    bool handles(FromPageKind kind) const;

    /// Makes the pages of `view`, whose messages arrive through `contentManager`, post here.
    void connect(WebKitUserContentManager* contentManager, std::weak_ptr<EditorWebView> view);

    /// One message: `body` is the posted value as JSON (nothing when it has no JSON form) and
    /// `view` the editor view that posted it (null when it is not one). Checks the envelope,
    /// routes the kind (the table first, then the window's own kinds) and answers through
    /// `reply` exactly once.
    void didReceive(const std::optional<nlohmann::json>& body, const std::shared_ptr<EditorWebView>& view,
                    PlatformReply reply);

private:
    struct Entry {
        Attachment attachment;
        KindHandler handle;
    };
    std::map<std::string, Entry, std::less<>> kinds_;
};

}  // namespace tovra
