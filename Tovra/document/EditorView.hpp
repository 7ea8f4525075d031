// EditorView.hpp - what the document needs of one editor view showing it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tovra {

/// The answer to one request to a page: its `result`, or a description of why there is none
/// (a bridge error, an error the page answered, or the document being gone).
struct EditorReply {
    std::optional<nlohmann::json> result;
    std::string error;

    static EditorReply success(nlohmann::json value) { return {std::move(value), {}}; }
    static EditorReply failure(std::string description) { return {std::nullopt, std::move(description)}; }
    bool ok() const noexcept { return result.has_value(); }
};

/// An editor window's page as the document sees it. Main thread only.
class EditorView {
public:
    virtual ~EditorView() = default;

    /// True while the page has taken this document's current attachment and is live.
    virtual bool attached() const = 0;
    /// Sends one request to the page; `done` runs exactly once, later, on the main thread.
    virtual void call(const std::string& kind, nlohmann::json payload, std::function<void(EditorReply)> done) = 0;
};

}  // namespace tovra
