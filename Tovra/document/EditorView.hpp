// EditorView.hpp - what the document needs of one editor view showing it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "document/PageSync.hpp"

namespace tovra {

/// An editor window's page as the document sees it. Main thread only.
class EditorView {
public:
    virtual ~EditorView() = default;

    /// True while the page has taken this document's current attachment and is live.
    virtual bool attached() const = 0;
    /// Asks the page to send every pending edit (`flush` {reason}); `done` runs exactly once,
    /// later, on the main thread.
    virtual void flush(const std::string& reason, std::function<void(FlushAnswer)> done) = 0;
    /// Tells the page whether it may edit (`doc.readOnly`).
    virtual void setReadOnly(bool readOnly) = 0;
    /// Relays another view's edits (`doc.remote`); `stale` runs, later, only when the page
    /// says it is behind them.
    virtual void remote(const PageDelta& delta, std::function<void()> stale) = 0;
    /// Hands the page the whole text at `revision` (`doc.pull`); `reset` after a conversion.
    virtual void pull(std::uint64_t revision, const std::string& text, bool reset) = 0;
    /// An input method is composing text in the page.
    virtual bool hasMarkedText() const { return false; }
    /// Sends the page a request about the file's outside change; `done` runs exactly once, later,
    /// on the main thread. A view without a page answers with an error.
    virtual void requestExternal(const ExternalRequest& request, std::function<void(ExternalReply)> done) {
        (void)request;
        done(ExternalReply::failure("no page"));
    }
    /// Forgets the page's attachment and attaches it again in `mode` with the document's text.
    virtual void reattach(const std::string& mode) { (void)mode; }
    /// The document's read-only state was pushed to the pages: what the window shows of it
    /// (its count line, its Window menu entry) follows, attached or not.
    virtual void readOnlyShown() {}
};

}  // namespace tovra
