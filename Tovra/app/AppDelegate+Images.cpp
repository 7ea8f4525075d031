// AppDelegate+Images.cpp - the one image store, web image downloader, uploader and preview
// window of the process, handed to every window, the documents' images following their saves,
// and the moves of renamed images.
#include "app/AppDelegate.hpp"

#include <glib.h>

#include "ai/AIActionItem.hpp"
#include "ai/AIProvider.hpp"
#include "app/AppEditors.hpp"
#include "app/FileServices.hpp"
#include "assets/AssetStore.hpp"
#include "assets/FileIdentity.hpp"
#include "assets/WebImageFetch.hpp"
#include "contextmenu/ContextMenuFeature.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/PreviewPanel.hpp"
#include "export/ExportServices.hpp"
#include "folders/FileOps.hpp"
#include "editor/WindowColumns.hpp"
#include "images/ImageUploader.hpp"
#include "images/ImagesFeature.hpp"
#include "images/SaveMoves.hpp"
#include "links/FormsFeature.hpp"
#include "platform/ScratchFolder.hpp"

namespace tovra {

AssetStore& AppDelegate::assetStore() {
    if (!assets_) assets_ = std::make_shared<AssetStore>(*defaults_, *mainQueue_);
    return *assets_;
}

void AppDelegate::addImages(EditorServices& editors) {
    assetStore();
    editors.assets = assets_;
    if (!webImages_) webImages_ = std::make_shared<WebImageFetcher>(*mainQueue_);
    editors.webImages = webImages_;
    if (!uploader_) uploader_ = std::make_shared<ImageUploader>(*defaults_, *mainQueue_);
    editors.uploader = uploader_;
    if (!exports_) exports_ = ExportServices::make(*defaults_, *scheduler_, webImages_);
    editors.exports = exports_;
    if (!previewPanel_) previewPanel_ = std::make_shared<PreviewPanel>();
    editors.previewPanel = previewPanel_;
    if (!scratch_) {
        int error = 0;
        scratch_ = ScratchFolder::open(&error);
        if (!scratch_) g_warning("no private folder for temporary copies: %s", g_strerror(error));
    }
    editors.scratch = scratch_;
    editors.hooks.previewLink = [](WindowContext& context, const std::string& href, const std::array<double, 4>& rect) {
        auto* editor = dynamic_cast<EditorController*>(&context);
        if (auto* forms = editor ? editor->feature<FormsFeature>() : nullptr)
            forms->previewLink(href, ViewRect{rect[0], rect[1], rect[2], rect[3]});
    };
    // A renamed image's rewrite: the page may move the file back and forth with its undo, and a
    // refused rewrite moves it back; neither is a step of the file operations' undo.
    editors.hooks.offerRename = [](WindowContext& context, const std::filesystem::path& from,
                                   const std::filesystem::path& to, const FileIdentity& identity) {
        auto* editor = dynamic_cast<EditorController*>(&context);
        if (auto* menu = editor ? editor->feature<ContextMenuFeature>() : nullptr) menu->offerRename(from, to, identity);
    };
    // Drops of files, links and images on a page; a dropped folder opens in the window's sidebar.
    editors.hooks.fileDrop = [](WindowContext& context, DropRequest request) {
        auto* editor = dynamic_cast<EditorController*>(&context);
        auto* images = editor ? editor->feature<ImagesFeature>() : nullptr;
        if (!images) return;
        images->drop(std::move(request), [weak = editor->weak_from_this()](const std::filesystem::path& folder) {
            if (const auto held = weak.lock()) held->windowColumns().openFolderAt(folder);
        });
    };
    // The image items of the context menu, for the image the last right click reported.
    editors.hooks.imageMenuItems = [](WindowContext& context) -> std::vector<MenuEntry> {
        auto* editor = dynamic_cast<EditorController*>(&context);
        auto* menu = editor ? editor->feature<ContextMenuFeature>() : nullptr;
        auto* images = editor ? editor->feature<ImagesFeature>() : nullptr;
        if (!menu || !images) return {};
        std::optional<ImageMenu::Facts::Click> click;
        if (const auto& c = menu->contextClick()) click = ImageMenu::Facts::Click{c->at, c->alt, c->embed};
        // The AI item describes the image with the first action that writes alt text.
        std::vector<ImageMenu::AiAction> ai;
        for (const auto& action : AIActionItem::all())
            if (action.change == "alt") {
                ai.push_back({action.name, AIActionItem::shownName(action.name), action.change});
                break;
            }
        const auto& defaults = editor->services().defaults;
        return images->imageMenuItems(menu->contextImage(), click, std::move(ai),
                                      [&defaults](const std::filesystem::path& file) { return AIProvider::allowed(defaults, file); });
    };
    editors.hooks.trashFile = [this](const std::filesystem::path& file,
                                     const std::string& actionName) -> std::optional<std::string> {
        if (!files_) return "no file operations";
        try {
            files_->fileOps().trash(file, actionName);
        } catch (const std::exception& error) {
            return error.what();
        }
        return std::nullopt;
    };
    editors.hooks.moveQuietly = [this](const std::filesystem::path& from,
                                       const std::filesystem::path& to) -> std::optional<std::string> {
        if (!files_) return "no file operations";
        try {
            files_->fileOps().move(from, to, "Rename", false);
        } catch (const std::exception& error) {
            return error.what();
        }
        return std::nullopt;
    };
}

void AppDelegate::addImageHooks(DocumentHooks& hooks) {
    if (!saveMoves_) {
        saveMoves_ = SaveMoves::create({
            .store = assetStore(),
            .defaults = *defaults_,
            .scheduler = *scheduler_,
            .main = *mainQueue_,
            .pageOf = [](MarkdownDocument& document) -> std::shared_ptr<ImagePage> {
                const auto editor = firstEditorOf(document);
                return editor ? windowPage(editor, *editor) : nullptr;
            },
        });
    }
    hooks.adoptAssets = [moves = std::weak_ptr(saveMoves_)](MarkdownDocument& document) {
        if (const auto held = moves.lock()) held->adopt(document);
    };
    hooks.relocateAssets = [moves = std::weak_ptr(saveMoves_)](MarkdownDocument& document, const std::filesystem::path& from,
                                                               const std::filesystem::path& to) {
        if (const auto held = moves.lock()) held->relocate(document, from, to);
    };
}

}  // namespace tovra
