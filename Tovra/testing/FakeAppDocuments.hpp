// FakeAppDocuments.hpp - the application's documents as a test plays them: each call goes to
// the test's function, or does nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "editor/AppDocuments.hpp"
#include "testing/OfferedFake.hpp"

namespace tovra::test {

/// Offered on the given registry while it lives.
class FakeAppDocuments final : public OfferedFake<AppDocuments> {
public:
    using OfferedFake::OfferedFake;

    // Each handler is empty until a test assigns it, and calling an empty std::function throws
    // std::bad_function_call, so every override checks its handler before the call.
    std::function<std::vector<std::shared_ptr<MarkdownDocument>>()> onOpenDocuments;
    std::function<void(const std::filesystem::path&)> onOpenDocument;
    std::function<void(const std::filesystem::path&, std::function<void(WindowContext&)>)> onOpenNote;
    std::function<void(const std::shared_ptr<MarkdownDocument>&)> onShowNewDocument;
    std::function<std::shared_ptr<MarkdownDocument>()> onMakeUntitledDocument;
    std::function<void(const std::shared_ptr<EditorController>&)> onNewTab;

    std::vector<std::shared_ptr<MarkdownDocument>> openDocuments() override {
        // With no handler the caller sees an application with no open documents.
        return onOpenDocuments ? onOpenDocuments() : std::vector<std::shared_ptr<MarkdownDocument>>{};
    }
    void openDocument(const std::filesystem::path& note) override {
        if (onOpenDocument) onOpenDocument(note);
    }
    void openNote(const std::filesystem::path& note, std::function<void(WindowContext&)> opened) override {
        // The handler receives `opened` and decides whether and when to run it. With no handler it
        // is dropped uncalled, so code that continues in that callback goes no further.
        if (onOpenNote) onOpenNote(note, std::move(opened));
    }
    void showNewDocument(const std::shared_ptr<MarkdownDocument>& document) override {
        if (onShowNewDocument) onShowNewDocument(document);
    }
    std::shared_ptr<MarkdownDocument> makeUntitledDocument() override {
        // Without a handler this is an empty pointer, so a test whose code goes on to use the new
        // document has to set `onMakeUntitledDocument`.
        return onMakeUntitledDocument ? onMakeUntitledDocument() : nullptr;
    }
    void newTab(const std::shared_ptr<EditorController>& window) override {
        if (onNewTab) onNewTab(window);
    }
};

}  // namespace tovra::test
