// WindowFacts.hpp - what a window knows of its page as it is now: the attachment, what the menu
// rules read, the zoom, the selection and the counts; and the call that enables its actions
// again after they changed.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace tovra {

struct CommandFacts;
struct PageSelection;

/// Main thread only.
class WindowFacts {
public:
    /// Whether the page has the window's document now.
    virtual bool attached() const = 0;
    /// The generation of the latest attachment: an answer from an older one is stale.
    virtual std::int64_t generation() const = 0;
    /// What the menu rules read, as it is now.
    virtual CommandFacts commandFacts() const = 0;
    /// Enables the window's actions again, after a change of what they read.
    virtual void validateActions() = 0;
    /// The page's zoom factor: view coordinates divided by it are page coordinates.
    virtual double pageZoom() const = 0;
    /// The selection this window's page last reported (UTF-16 offsets); another window of the
    /// same document may hold another.
    virtual PageSelection selection() const = 0;
    /// The page's last counts of the document (the `cmd.state` that carried them), whole; null
    /// before any came.
    virtual const nlohmann::json& counts() const noexcept = 0;

protected:
    ~WindowFacts() = default;
};

}  // namespace tovra
