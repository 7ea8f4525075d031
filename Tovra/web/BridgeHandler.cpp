// BridgeHandler.cpp - one user content manager per view lets a message name its sender; the
// message crosses as JSON both ways.
#include "web/BridgeHandler.hpp"

#include <webkit/webkit.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/CHandle.hpp"
#include "platform/Guarded.hpp"
#include "web/BridgeValues.hpp"
#include "web/EditorWebView.hpp"
#include "web/WebLimits.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// The integer value of a number, truncated toward zero; nothing for anything else (booleans
// included) or a number outside the 64-bit range.
std::optional<std::int64_t> integerValue(const json* value) {
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double d = std::trunc(value->get<double>());
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// A value as it reads in an error message: a string verbatim, anything else in JSON form.
std::string text(const json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string dumpJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The platform's reply object for one message, answered at most once. A message whose answer
// never came (its handler dropped it) resolves with nothing rather than hanging the page.
class PlatformReplier {
public:
    PlatformReplier(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PlatformReplier() {
        if (!answered_) returnValue(nullptr);
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    PlatformReplier(const PlatformReplier&) = delete;
    PlatformReplier& operator=(const PlatformReplier&) = delete;

    void answer(const std::optional<json>& result, const std::optional<std::string>& error) {
        if (answered_) return;
        if (error) {
            answered_ = true;
            webkit_script_message_reply_return_error_message(reply_, error->c_str());
            return;
        }
        returnValue(result ? &*result : nullptr);
    }

private:
    // `result` null resolves the page's request with undefined.
    void returnValue(const json* result) {
        answered_ = true;
        JSCValue* value = result ? jsc_value_new_from_json(context_, dumpJson(*result).c_str())
                                 : jsc_value_new_undefined(context_);
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    bool answered_ = false;
};

struct Connection {
    std::weak_ptr<BridgeHandler> handler;
    std::weak_ptr<EditorWebView> view;
};

std::optional<json> bodyOf(JSCValue* value) {
    CHandle<char, g_free> text(jsc_value_to_json(value, 0));
    if (!text) return std::nullopt;
    json body = json::parse(text.get(), nullptr, false);
    if (body.is_discarded()) return std::nullopt;
    return body;
}

gboolean messageReceived(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    const auto& connection = *static_cast<const Connection*>(data);
    auto replier = std::make_shared<PlatformReplier>(reply, jsc_value_get_context(value));
    const auto handler = connection.handler.lock();
    if (!handler) {
        replier->answer(std::nullopt, BridgeHandler::kBadEnvelope);
        return TRUE;
    }
    // A handler that throws leaves the page's request answered with nothing, by the replier.
    runGuarded(
        [&] {
            handler->didReceive(bodyOf(value), connection.view.lock(),
                                [replier](std::optional<json> result, std::optional<std::string> error) {
                                    replier->answer(result, error);
                                });
        },
        "page message");
    return TRUE;
}

}  // namespace

void BridgeHandler::registerKind(FromPageKind kind, Attachment attachment, KindHandler handler) {
    if (!kinds_.emplace(std::string(kind.name()), Entry{attachment, std::move(handler)}).second)
        throw std::invalid_argument("a second handler for " + std::string(kind.name()));
}

bool BridgeHandler::handles(FromPageKind kind) const { return kinds_.find(kind.name()) != kinds_.end(); }

void BridgeHandler::connect(WebKitUserContentManager* contentManager, std::weak_ptr<EditorWebView> view) {
    webkit_user_content_manager_register_script_message_handler_with_reply(contentManager, kBridgeHandlerName,
                                                                           nullptr);
    const std::string signal = std::string("script-message-with-reply-received::") + kBridgeHandlerName;
    g_signal_connect_data(contentManager, signal.c_str(), G_CALLBACK(messageReceived),
                          new Connection{weak_from_this(), std::move(view)},
                          [](gpointer data, GClosure*) { delete static_cast<Connection*>(data); }, GConnectFlags{});
}

void BridgeHandler::didReceive(const std::optional<json>& body, const std::shared_ptr<EditorWebView>& view,
                               PlatformReply platform) {
    // Only pages of the editor's own origin speak for a window; anything else that ended up
    // in an editor view is not heard at all.
    const json* kind = body && body->is_object() ? bridgeField(*body, "kind") : nullptr;
    if (!kind || !kind->is_string() || !view || !view->showsEditorPage()) {
        platform(std::nullopt, std::string(kBadEnvelope));
        return;
    }
    const std::string kindText = kind->get<std::string>();

    std::optional<json> requestId;
    if (const json* id = bridgeField(*body, "requestId"); id && id->is_number()) requestId = *id;
    const auto reply = [requestId, platform](std::optional<json> result) {
        if (!requestId) return platform(std::nullopt, std::nullopt);
        platform(json{{"protocolVersion", kBridgeProtocolVersion},
                      {"requestId", *requestId},
                      {"result", result && result->is_object() ? std::move(*result) : json::object()}},
                 std::nullopt);
    };
    const auto fail = [requestId, platform](const char* code, std::string message) {
        if (!requestId) return platform(std::nullopt, std::nullopt);
        platform(json{{"protocolVersion", kBridgeProtocolVersion},
                      {"requestId", *requestId},
                      {"error", {{"code", code}, {"message", std::move(message)}}}},
                 std::nullopt);
    };

    const json* version = bridgeField(*body, "protocolVersion");
    if (!version || !version->is_number() || integerValue(version) != kBridgeProtocolVersion) {
        fail(kProtocolMismatch, version ? text(*version) : std::string());
        return;
    }

    const json* payloadField = bridgeField(*body, "payload");
    const json payload = payloadField && payloadField->is_object() ? *payloadField : json::object();

    const auto entry = kinds_.find(kindText);
    if (entry != kinds_.end() && entry->second.attachment == Attachment::none) {
        entry->second.handle(Message{kindText, payload, view, nullptr, reply});
        return;
    }

    // The view speaks for a document only while its window still shows it through this very
    // view, at the generation and document the page was last attached with.
    const auto owner = view->controller();
    const auto documentId = owner ? owner->documentId() : std::nullopt;
    if (!owner || owner->installedWeb() != view.get() || !documentId ||
        integerValue(bridgeField(*body, "attachmentGeneration")) != owner->generation() ||
        integerValue(bridgeField(*body, "documentId")) != *documentId) {
        fail(kStaleGeneration, kindText);
        return;
    }

    Message message{kindText, payload, view, owner, reply};
    if (entry != kinds_.end()) {
        entry->second.handle(message);
        return;
    }
    if (!owner->handlePageMessage(message)) fail(kUnknownKind, kindText);
}

}  // namespace tovra
