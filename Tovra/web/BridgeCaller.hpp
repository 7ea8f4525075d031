// BridgeCaller.hpp - the one way to ask something of a window's editor page: a versioned
// envelope into the page's `tovra.receive`, and the mapping of whatever it returns. One per
// window, which owns it and numbers its requests with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace tovra {

class EditorWebView;

/// The domain of errors that a page answered with `error`.
inline constexpr std::string_view kBridgeErrorDomain = "org.tovra.Tovra.bridge";
/// The code of every such error.
inline constexpr int kBridgePageErrorCode = 1;

/// Why a request has no result.
struct BridgeError {
    enum class Kind {
        documentMissing,  // the window's document is gone; nothing was sent
        noWebView,        // the window has no view; nothing was sent
        script,           // the script call failed (the page threw, is not loaded, or its process ended)
        page,             // the page answered with an `error` dictionary
        unknownKind,      // pages answer no such kind; nothing was sent
    };
    Kind kind;
    std::string domain;  // the platform's error domain, or kBridgeErrorDomain for page errors
    int code = 0;
    std::string message;  // for page errors: "<code>: <message>"
};

/// A request's outcome: the page's `result` (null when the answer held none), or an error.
class BridgeResult {
public:
    static BridgeResult success(nlohmann::json value) { return BridgeResult(std::move(value)); }
    static BridgeResult failure(BridgeError error) { return BridgeResult(std::move(error)); }

    bool ok() const noexcept { return std::holds_alternative<nlohmann::json>(value_); }
    const nlohmann::json& value() const& { return std::get<nlohmann::json>(value_); }
    /// The value moved out: a large answer is not copied once more.
    nlohmann::json value() && { return std::move(std::get<nlohmann::json>(value_)); }
    const BridgeError& error() const { return std::get<BridgeError>(value_); }

    /// Maps a page's answer: a dictionary `error` is a failure, else `result` is the value;
    /// anything else, or an answer that is no dictionary, is a success with null.
    static BridgeResult fromAnswer(nlohmann::json answer);

private:
    explicit BridgeResult(nlohmann::json value) : value_(std::move(value)) {}
    explicit BridgeResult(BridgeError error) : value_(std::move(error)) {}
    std::variant<nlohmann::json, BridgeError> value_;
};

/// Where one request goes, with the values of the moment it is made.
struct BridgeTarget {
    std::optional<std::int64_t> documentId;  // nothing: the document is gone
    std::int64_t viewId = 0;
    std::int64_t generation = 0;
    std::shared_ptr<EditorWebView> web;
};

class BridgeCaller {
public:
    using Completion = std::function<void(BridgeResult)>;

    /// The function body that carries a request; `m` is the envelope as JSON text. The answer
    /// crosses back as JSON text too: handing a large answer over as an object cost far more
    /// than the page's own stringify.
    static constexpr const char* kRequestScript = "return JSON.stringify(await tovra.receive(m)) ?? null";

    /// Sends `kind` with `payload` to the target's page. `done` runs exactly once on the main
    /// thread: before call returns when the kind is not one pages answer, or the document or the
    /// view is missing (nothing is sent and no request number is used), else with the page's
    /// mapped answer.
    void call(const BridgeTarget& target, const std::string& kind, nlohmann::json payload, Completion done);

    /// The envelope of a request of `kind` to the target, numbered as call numbers it, for a
    /// page that takes it otherwise than through call.
    nlohmann::json envelope(const BridgeTarget& target, const std::string& kind, nlohmann::json payload);

    /// The number the next request will carry; starts at 1 and is never reset.
    std::int64_t nextRequest() const noexcept { return nextRequest_; }

private:
    std::int64_t nextRequest_ = 1;
};

}  // namespace tovra
