// JobHost.hpp - the editor window as the document tools see it: its document and attachment,
// the folder its tools work in, the open documents, and the request to its page. A window's
// host is made from its context; tests stand in a fake.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/BridgeCaller.hpp"
#include "web/PageKindTypes.hpp"

namespace tovra {

class MainQueue;
class MarkdownDocument;
class WindowContext;

/// Main thread only.
class JobHost {
public:
    virtual ~JobHost() = default;

    /// The window's document; null once it is gone.
    virtual std::shared_ptr<MarkdownDocument> document() const = 0;
    /// Counts the attachments of a document to the window's page.
    virtual std::int64_t generation() const = 0;
    /// Whether the page holds the current attachment of the document.
    virtual bool attached() const = 0;
    /// The folder the window's document-wide tools work in: the sidebar's root folder, else the
    /// folder of the document's file, else none.
    virtual std::optional<std::filesystem::path> noteSearchRoot() const = 0;
    /// The open documents of the application, in order.
    virtual std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() const = 0;
    /// The Markdown switches the page applies (the settings' "markdown" group).
    virtual std::map<std::string, bool> markdownFlags() const = 0;
    /// Sends one request to the window's page; `done` runs once, on the main thread.
    virtual void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) = 0;
    /// Where results of other threads come back.
    virtual const MainQueue& mainQueue() const = 0;
};

/// The host of the window behind `context`; it must not outlive that window.
std::shared_ptr<JobHost> makeJobHost(WindowContext& context);

/// The host of the window behind `context` until `gone()` says its owner went; from then on a
/// window without a document, whose page requests fail on the main queue, so that work still
/// under way never reaches a window that is gone.
std::shared_ptr<JobHost> makeJobHost(WindowContext& context, std::function<bool()> gone);

}  // namespace tovra
