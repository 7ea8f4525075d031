// BridgeCaller.cpp - the envelope crosses as one JSON string and the page parses it: the
// script call's arguments carry no booleans, arrays or nulls. The string is ASCII, every other
// character escaped: the script engine then holds it in one byte a character and takes it over
// without decoding, where one "é" in a note folder's texts would double and decode all of it.
#include "web/BridgeCaller.hpp"

#include <webkit/webkit.h>

#include <mutex>

#include "platform/CHandle.hpp"
#include "platform/Guarded.hpp"
#include "web/AsciiJson.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKinds.hpp"
#include "web/WebLimits.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// A part of a page error's description: a string verbatim, a number in decimal, nothing for a
// missing or null value.
std::string describe(const json& error, const char* key) {
    const auto found = error.find(key);
    if (found == error.end() || found->is_null()) return {};
    return found->is_string() ? found->get<std::string>() : found->dump();
}

struct Pending {
    BridgeCaller::Completion done;
};

/// A request's text is written into memory the previous one used and gave back: the first
/// touch of a fresh page costs more than writing it, and a job's megabyte was mostly fresh
/// pages. One spare is kept, if not too large.
class MessageBuffers {
public:
    std::string* take() {
        auto* text = new std::string;
        std::lock_guard lock(mutex_);
        text->swap(spare_);
        return text;
    }
    /// Any thread: the script engine lets go of the text where it pleases.
    void give(std::string* text) {
        text->clear();
        if (text->capacity() <= kKeptBytes) {
            std::lock_guard lock(mutex_);
            if (text->capacity() > spare_.capacity()) spare_.swap(*text);
        }
        delete text;
    }

private:
    static constexpr std::size_t kKeptBytes = 4u << 20;
    std::mutex mutex_;
    std::string spare_;
};

MessageBuffers& messageBuffers() {
    static auto* buffers = new MessageBuffers;  // never destroyed: a text may be let go of at exit
    return *buffers;
}

void requestFinished(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error) {
        BridgeError failure{BridgeError::Kind::script, g_quark_to_string(error->domain), error->code, error->message};
        g_error_free(error);
        runGuarded([&] { pending->done(BridgeResult::failure(std::move(failure))); }, "page answer");
        return;
    }
    CHandle<char, g_free> text(jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0));
    g_object_unref(value);
    json answer = text ? json::parse(text.get(), nullptr, false) : json();
    text.reset();
    if (answer.is_discarded()) answer = json();
    runGuarded([&] { pending->done(BridgeResult::fromAnswer(std::move(answer))); }, "page answer");
}

}  // namespace

BridgeResult BridgeResult::fromAnswer(json answer) {
    if (!answer.is_object()) return success(nullptr);
    if (const auto error = answer.find("error"); error != answer.end() && error->is_object()) {
        return failure({BridgeError::Kind::page, std::string(kBridgeErrorDomain), kBridgePageErrorCode,
                        describe(*error, "code") + ": " + describe(*error, "message")});
    }
    if (const auto result = answer.find("result"); result != answer.end()) return success(std::move(*result));
    return success(nullptr);
}

json BridgeCaller::envelope(const BridgeTarget& target, const std::string& kind, json payload) {
    json message{
        {"protocolVersion", kBridgeProtocolVersion},
        {"documentId", target.documentId ? json(*target.documentId) : json()},
        {"viewId", target.viewId},
        {"attachmentGeneration", target.generation},
        {"requestId", nextRequest_},
        {"kind", kind},
        {"payload", payload.is_null() ? json::object() : std::move(payload)},
    };
    ++nextRequest_;
    return message;
}

void BridgeCaller::call(const BridgeTarget& target, const std::string& kind, json payload, Completion done) {
    if (!PageKinds::isToPage(kind)) {
        done(BridgeResult::failure({BridgeError::Kind::unknownKind, {}, 0, "Pages answer no request “" + kind + "”."}));
        return;
    }
    if (!target.documentId) {
        done(BridgeResult::failure(
            {BridgeError::Kind::documentMissing, {}, 0, "The file is no longer at its location."}));
        return;
    }
    if (!target.web) {
        done(BridgeResult::failure({BridgeError::Kind::noWebView, {}, 0, "The window has no editor view."}));
        return;
    }
    const json message = envelope(target, kind, std::move(payload));

    // The text moves into the argument as it is: ASCII without NUL, so no copy and no check.
    auto* text = messageBuffers().take();
    appendAsciiJson(*text, message);
    GBytes* bytes = g_bytes_new_with_free_func(text->c_str(), text->size() + 1,
                                               [](gpointer data) { messageBuffers().give(static_cast<std::string*>(data)); }, text);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "m", g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE));
    g_bytes_unref(bytes);
    webkit_web_view_call_async_javascript_function(target.web->webView(), kRequestScript, -1,
                                                   g_variant_dict_end(&arguments), nullptr, nullptr, nullptr,
                                                   requestFinished, new Pending{std::move(done)});
}

}  // namespace tovra
