// AppMenus+Help.cpp - the help documents open from read-only copies in the user's data folder, in
// a window of their own or as a tab of a help window already open.
#include "app/AppEditors.hpp"
#include "app/AppMenus.hpp"
#include "app/ApplicationWindows.hpp"
#include "app/TovraDocumentController.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowTabs.hpp"
#include "menus/HelpDocuments.hpp"
#include "shell/Resources.hpp"

namespace tovra {

namespace fs = std::filesystem;

namespace {

fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto out = fs::weakly_canonical(path, error);
    return error ? path : out;
}

}  // namespace

void AppMenus::openBundledDocument(const std::string& name) {
    const auto folder = HelpDocuments::defaultFolder();
    const auto target = folder / (name + ".md");
    if (const auto open = services_.documents.documentForPath(target)) {
        services_.documents.showDocument(open);
        return;
    }
    const auto extra = Resources::path(name + ".md");
    std::error_code error;
    const auto file = HelpDocuments::refresh(Resources::path("Help"), folder, name,
                                             fs::is_regular_file(extra, error) ? extra : fs::path());
    if (!file) return;
    services_.documents.openDocument(*file, false, [this, folder](TovraDocumentController::Document document, bool,
                                                                  std::optional<OpenError>) {
        if (!document) return;
        if (!document->views().empty()) {
            services_.documents.showDocument(document);
            return;
        }
        // Another help document on show takes this one as a tab; otherwise it gets a window of
        // its own, never a tab of a working document.
        const auto helpFolder = resolved(folder);
        std::shared_ptr<WindowController> helpWindow;
        for (const auto& window : services_.windows.frontToBack()) {
            const auto other = window->document();
            const auto* editor = editorOf(window.get());
            if (other && other != document && editor && editor->visible() && other->filePath() &&
                resolved(other->filePath()->parent_path()) == helpFolder) {
                helpWindow = window;
                break;
            }
        }
        if (helpWindow)
            services_.windows.makeWindowControllers(document, helpWindow.get());
        else
            services_.windows.makeOwnWindowControllers(document);
        // The first time the help window is key its sidebar shows the help files, without
        // changing the user's saved sidebar setting.
        if (const auto editor = document->views().empty() ? nullptr : editorOf(document->views().front()))
            editor->windowTabs().whenKey([weak = std::weak_ptr(editor)] {
                if (const auto editor = weak.lock()) editor->windowColumns().setSidebar(true, SidebarMode::files, false, false);
            });
        document->windowTaken();
        services_.documents.showDocument(document);
    });
}

}  // namespace tovra
