// DocumentWindow.hpp - a plain window showing one document's text, read-only: what a document
// gets until the editor window takes its place.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <glibmm/refptr.h>

#include "editor/WindowController.hpp"

namespace Gtk {
class Application;
}

namespace tovra {

class MainQueue;

class DocumentWindow final : public WindowController, public std::enable_shared_from_this<DocumentWindow> {
    struct Passkey {};

public:
    struct Hooks {
        /// The user closed the window; runs later, on the main queue.
        std::function<void(const std::shared_ptr<WindowController>&)> closed;
        /// The window came to the front.
        std::function<void(const std::shared_ptr<WindowController>&)> raised;
    };

    static std::shared_ptr<DocumentWindow> create(const Glib::RefPtr<Gtk::Application>& application,
                                                  const std::shared_ptr<MarkdownDocument>& document,
                                                  const MainQueue& mainQueue, Hooks hooks);
    DocumentWindow(Passkey, const MainQueue& mainQueue, Hooks hooks);
    ~DocumentWindow() override;

    /// The window's title: the document's display name.
    std::string title() const;

    // EditorView: there is no page, so nothing is attached and every request fails.
    bool attached() const override { return false; }
    void flush(const std::string& reason, std::function<void(FlushAnswer)> done) override;
    void setReadOnly(bool) override {}

    // WindowController.
    std::shared_ptr<MarkdownDocument> document() const override { return document_.lock(); }
    bool hasEditorSurface() const override { return true; }
    bool hasMarkedText() const override { return false; }
    void showFolder(const std::filesystem::path& folder) override;
    void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) override;
    void retarget(std::shared_ptr<MarkdownDocument> document) override;
    void invalidateRestorableState() override {}
    void present() override;

private:
    struct Widgets;  // defined in DocumentWindow.cpp

    void build(const Glib::RefPtr<Gtk::Application>& application);
    void showDocument();
    void showTitle(const MarkdownDocument& document);

    const MainQueue& mainQueue_;
    Hooks hooks_;
    std::weak_ptr<MarkdownDocument> document_;
    std::unique_ptr<Widgets> widgets_;
};

}  // namespace tovra
