// ThemeTarget.hpp - what the themes need of one editor page: whether it holds its document,
// a request answered with JSON or a failure, and the push of the editor settings.
#pragma once

#include <functional>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

class ThemeTarget {
public:
    enum class Request { user, presets };
    /// The page's answer; nothing when the request failed (the page threw, the view or the
    /// document went away).
    using Answered = std::function<void(std::optional<nlohmann::json>)>;

    virtual ~ThemeTarget() = default;
    /// The page holds the current attachment of its document.
    virtual bool attached() const = 0;
    /// Sends `theme.user` or `theme.presets`; `answered` runs once, on the main thread.
    virtual void request(Request request, nlohmann::json payload, Answered answered) = 0;
    /// Repaints the page colour and sends the editor settings again.
    virtual void applySettings() = 0;
};

}  // namespace tovra
