// SidebarOpening.hpp - a note chosen in a sidebar: it takes the place of the window's document
// (asking the old one first), or only of this tab's when the old one has other windows, or gets
// a window of its own that inherits the sidebar's folder. Of overlapping requests the latest
// wins; a note opened for an abandoned one is closed again unless it was chosen meanwhile.
#pragma once

#include "platform/AliveToken.hpp"
#include <functional>
#include <memory>
#include <vector>

namespace tovra {

class EditorController;
class MarkdownDocument;
class TovraDocumentController;
struct OpenError;
struct OpenRequest;

class SidebarOpening {
public:
    struct Services {
        TovraDocumentController& controller;
        std::function<void(const OpenError&)> presentError;
        /// A document was closed to make room: empty quick notes may go.
        std::function<void()> documentClosed;
    };

    explicit SidebarOpening(Services services);
    ~SidebarOpening();
    SidebarOpening(const SidebarOpening&) = delete;
    SidebarOpening& operator=(const SidebarOpening&) = delete;

    /// Opens the request's note from the sidebar of `from`.
    void open(const std::shared_ptr<EditorController>& from, const OpenRequest& request);
    /// The user chose this already open document in a sidebar.
    bool chosenAgain(const MarkdownDocument& document) const;

private:
    struct Opening;
    using Document = std::shared_ptr<MarkdownDocument>;

    void opened(Opening opening, Document document, Document current, bool replaceable);
    void replaceDocument(Document old, Document document, Opening opening);
    void replaceLinked(Document old, Document document, Opening opening);
    void showElsewhere(const Document& document, const Opening& opening);
    /// The new document has no window yet and is still wanted; otherwise it is dropped.
    bool stillWanted(const Document& document, const Opening& opening);
    void choose(const Document& document, const Opening& opening);

    Services services_;
    std::vector<std::weak_ptr<MarkdownDocument>> chosen_;
    AliveToken alive_;
};

}  // namespace tovra
