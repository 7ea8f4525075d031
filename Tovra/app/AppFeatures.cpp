// AppFeatures.cpp - the one list of the subsystems: a subsystem is a folder of its own and one
// line here.
#include "app/AppFeatures.hpp"

#include "aiactions/AIAppFeature.hpp"
#include "app/AppEditors.hpp"
#include "appearance/AppThemes.hpp"
#include "appearance/AppearanceAppFeature.hpp"
#include "editor/EditorController.hpp"
#include "export/ExportAppFeature.hpp"
#include "files/FilesAppFeature.hpp"
#include "images/ImagesAppFeature.hpp"

namespace tovra {

// Builds the features in a fixed order, giving each the common services and just the hooks it
// needs, and hands ownership of them to the caller. The image feature finds a document's page
// through the document's first editor window. That lookup runs when the hook is called, so no
// window has to exist while the list is built.
std::vector<std::unique_ptr<AppFeature>> appFeatures(const AppFeatureServices& services, const AppFeatureHooks& hooks) {
    std::vector<std::unique_ptr<AppFeature>> list;
    list.push_back(std::make_unique<AppearanceAppFeature>(services, hooks.themes));
    list.push_back(std::make_unique<ImagesAppFeature>(
        services, ImagesAppFeature::Hooks{
                      .fileOps = hooks.fileOps,
                      .pageOf = [](MarkdownDocument& document) -> std::shared_ptr<ImagePage> {
                          const auto editor = firstEditorOf(document);
                          // Null for a document that no editor window shows, so a user of the hook
                          // must be ready for having no page.
                          return editor ? windowPage(editor, *editor) : nullptr;
                      },
                  }));
    list.push_back(std::make_unique<ExportAppFeature>(services, hooks.themes.library()));
    list.push_back(std::make_unique<FilesAppFeature>(services, FilesAppFeature::Hooks{.quickNoteFolder = hooks.quickNoteFolder}));
    list.push_back(std::make_unique<AIAppFeature>(
        services, AIAppFeature::Hooks{.showSettings = hooks.showAISettings, .showToolbarItems = hooks.showAiToolbarItems}));
    return list;
}

}  // namespace tovra
