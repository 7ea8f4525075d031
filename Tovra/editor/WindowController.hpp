// WindowController.hpp - a document window as the document controller sees it, and the maker
// and front-to-back order of those windows.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "document/EditorView.hpp"

namespace tovra {

class MarkdownDocument;

/// The controller of one editor window. Its document owns it (as one of its views) and it
/// refers back to the document weakly. Main thread only.
class WindowController : public EditorView {
public:
    /// The document shown, or null once it went away.
    virtual std::shared_ptr<MarkdownDocument> document() const = 0;

    /// Whether the window has an editor surface that can show another document.
    virtual bool hasEditorSurface() const = 0;
    /// An input method is composing text in the editor surface.
    bool hasMarkedText() const override = 0;

    /// Makes `folder` the sidebar's root, chosen by the user, with the current document
    /// selected again, and shows the sidebar in files mode, storing that as the default.
    virtual void showFolder(const std::filesystem::path& folder) = 0;
    /// Runs `change` while the window's columns may move; `presented` (may be empty) after
    /// the window has drawn the result. `forcePaint` waits for a fresh frame even when the
    /// editor's size did not change.
    virtual void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) = 0;
    /// Shows `document` in this window and its editor, in place of the one shown now.
    virtual void retarget(std::shared_ptr<MarkdownDocument> document) = 0;
    /// The window's restorable state changed.
    virtual void invalidateRestorableState() = 0;
    /// Shows the window, brings it to the front and makes it the key window.
    virtual void present() = 0;
};

/// Makes document windows and knows their order on screen.
class DocumentWindows {
public:
    virtual ~DocumentWindows() = default;
    /// Gives `document` its window controller and adds it to the document: the window built
    /// ahead when there is one, else a new one. Its tab goes into the window of `tabOf` when
    /// given, else into the front window on screen, else into a window of its own.
    virtual void makeWindowControllers(const std::shared_ptr<MarkdownDocument>& document,
                                       const WindowController* tabOf = nullptr) = 0;
    /// As makeWindowControllers, but in a window of its own even where tabs are preferred.
    virtual void makeOwnWindowControllers(const std::shared_ptr<MarkdownDocument>& document) {
        makeWindowControllers(document);
    }
    /// Shows the document's windows: a tab waiting in a window on screen is presented there,
    /// every other window comes to the front.
    virtual void showWindows(const std::shared_ptr<MarkdownDocument>& document) = 0;
    /// Every editor window, frontmost first.
    virtual std::vector<std::shared_ptr<WindowController>> frontToBack() const = 0;
    /// The window that is `view`, one of a document's views; null when none of these windows
    /// is. By default looked up among frontToBack().
    virtual std::shared_ptr<WindowController> windowOf(const EditorView* view) const {
        for (auto& window : frontToBack())
            if (window.get() == view) return window;
        return nullptr;
    }
};

}  // namespace tovra
