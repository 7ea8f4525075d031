// BridgeHandler.hpp - every message an editor page posts: the envelope and its checks, the kinds
// that need no attached document, and the hand-over of the others to the window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "web/DiagramHost.hpp"
#include "web/WebViewOwner.hpp"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tovra {

class EditorWebView;
class MainQueue;

class BridgeHandler : public std::enable_shared_from_this<BridgeHandler> {
public:
    using Message = BridgeMessage;

    /// What the unattached kinds reach outside the handler.
    struct Services {
        std::function<void()> refillPool;                // after the page's first painted frame
        std::function<void(DiagramJob)> renderDiagram;  // "diagram.render"
    };

    /// The platform's reply: a result, or an error text that rejects the page's request, or
    /// neither (the request resolves with nothing).
    using PlatformReply = std::function<void(std::optional<nlohmann::json> result, std::optional<std::string> error)>;

    /// Error texts and codes of the envelope.
    static constexpr const char* kBadEnvelope = "bad envelope";
    static constexpr const char* kProtocolMismatch = "protocol-mismatch";
    static constexpr const char* kStaleGeneration = "stale-generation";
    static constexpr const char* kUnknownKind = "unknown-kind";

    BridgeHandler(Services services, const MainQueue& mainQueue);

    /// Makes the pages of `view`, whose messages arrive through `contentManager`, post here.
    void connect(WebKitUserContentManager* contentManager, std::weak_ptr<EditorWebView> view);

    /// One message: `body` is the posted value as JSON (nothing when it has no JSON form) and
    /// `view` the editor view that posted it (null when it is not one). Checks the envelope,
    /// routes the kind and answers through `reply` exactly once.
    void didReceive(const std::optional<nlohmann::json>& body, const std::shared_ptr<EditorWebView>& view,
                    PlatformReply reply);

private:
    bool handleUnattached(const std::string& kind, const nlohmann::json& payload, EditorWebView& view,
                          const std::function<void(std::optional<nlohmann::json>)>& reply);

    Services services_;
    const MainQueue& mainQueue_;
};

}  // namespace tovra
