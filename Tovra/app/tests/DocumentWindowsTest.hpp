// DocumentWindowsTest.hpp - a fixture for documents opened into real windows: the windows, the
// document controller over them, and waits for a document's window on screen.
#pragma once

#include <gtkmm.h>

#include <optional>

#include "app/ApplicationWindows.hpp"
#include "app/RecentDocuments.hpp"
#include "app/TovraDocumentController.hpp"
#include "editor/tests/EditorTestSupport.hpp"
#include "folders/WikiRename.hpp"

namespace tovra::test {

class DocumentWindowsTest : public EditorTest {
protected:
    /// The windows and the document controller, the windows made with `editors`; closing a
    /// document waits for the link service when `links` is given.
    void startWindows(EditorServices editors, WikiRename* links = nullptr) {
        windows = std::make_unique<ApplicationWindows>(Glib::RefPtr<Gtk::Application>(), queue);
        windows->start(std::move(editors));
        recent = std::make_unique<RecentDocuments>(settingsDir / "recent.json");
        controller = std::make_unique<TovraDocumentController>(TovraDocumentController::Services{
            .mainQueue = queue,
            .documentServices = [this] { return documentServices(); },
            .windows = *windows,
            .recent = *recent,
            .linksBusy = [links] { return links && links->busy(); },
            .whenLinksIdle =
                [links](std::function<void()> go) {
                    if (links)
                        links->whenIdle(std::move(go));
                    else
                        go();
                },
            .askToSave =
                [this](const std::shared_ptr<MarkdownDocument>& document, std::function<void(bool)> answer) {
                    if (askToSave)
                        askToSave(document, std::move(answer));
                    else
                        answer(false);
                },
        });
        windows->setCloseHandler([this](std::vector<std::shared_ptr<WindowController>> closing,
                                        std::function<void(bool)> done) {
            controller->closeWindows(std::move(closing), std::move(done));
        });
    }

    void TearDown() override {
        controller.reset();
        windows.reset();
    }

    /// Opens `path` for display and returns its document once the open completed.
    std::shared_ptr<MarkdownDocument> openFile(const std::filesystem::path& path) {
        std::optional<std::shared_ptr<MarkdownDocument>> opened;
        controller->openDocument(path, true, [&](auto document, bool, auto error) {
            EXPECT_FALSE(error) << error->description;
            opened = document;
        });
        EXPECT_TRUE(pumpUntil([&] { return opened.has_value(); }));
        return opened.value_or(nullptr);
    }

    static std::shared_ptr<EditorController> windowOf(const std::shared_ptr<MarkdownDocument>& document) {
        if (!document || document->views().empty()) return nullptr;
        return std::dynamic_pointer_cast<EditorController>(document->views().front());
    }

    /// Waits until the document's first window shows its attached page.
    std::shared_ptr<EditorController> onScreen(const std::shared_ptr<MarkdownDocument>& document) {
        const auto window = windowOf(document);
        EXPECT_NE(window, nullptr);
        if (!window) return nullptr;
        EXPECT_TRUE(pumpUntil([&] { return window->visible() && window->attached() && window->webShown(); }))
            << "never on screen: " << window->title();
        return window;
    }

    /// The Save / Don't Save / Cancel question about an edited untitled document: the answer is
    /// whether it may close. Unset: it stays open.
    std::function<void(const std::shared_ptr<MarkdownDocument>&, std::function<void(bool)>)> askToSave;
    std::unique_ptr<ApplicationWindows> windows;
    std::unique_ptr<RecentDocuments> recent;
    std::unique_ptr<TovraDocumentController> controller;
};

}  // namespace tovra::test
