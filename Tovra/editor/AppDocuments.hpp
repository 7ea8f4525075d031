// AppDocuments.hpp - the application's open documents as the windows and their features use
// them: the list, opening a note, showing a new document and a new tab.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "editor/WindowOffers.hpp"

namespace tovra {

class EditorController;
class MarkdownDocument;
class WindowContext;

/// Main thread only; offered through the editor services' WindowOffers.
class AppDocuments {
public:
    /// The open documents in order: a note read prefers their unsaved text to the file.
    virtual std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() = 0;
    /// Opens a note through the document controller and shows it; a failure is shown.
    virtual void openDocument(const std::filesystem::path& note) = 0;
    /// Opens a note the same way, then runs `opened` with the first window of the document that
    /// came back; not when the open failed.
    virtual void openNote(const std::filesystem::path& note, std::function<void(WindowContext&)> opened) = 0;
    /// Adds a new document (a duplicate) to the open ones and shows it in a window.
    virtual void showNewDocument(const std::shared_ptr<MarkdownDocument>& document) = 0;
    /// A new empty untitled document of the document controller, neither added nor shown; null
    /// when none could be made.
    virtual std::shared_ptr<MarkdownDocument> makeUntitledDocument() = 0;
    /// A new untitled document, as a tab of `window`.
    virtual void newTab(const std::shared_ptr<EditorController>& window) = 0;

protected:
    ~AppDocuments() = default;
};

/// The open documents that `offers` has at each call; none while no AppDocuments is offered.
inline std::function<std::vector<std::shared_ptr<MarkdownDocument>>()> openDocumentsOf(
    std::shared_ptr<const WindowOffers> offers) {
    return [offers = std::move(offers)] {
        auto* documents = offers ? offers->find<AppDocuments>() : nullptr;
        return documents ? documents->openDocuments() : std::vector<std::shared_ptr<MarkdownDocument>>{};
    };
}

}  // namespace tovra
