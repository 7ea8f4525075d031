// AppDelegate+Images.cpp - the one image store, web image downloader, uploader and preview
// window of the process, handed to every window, the documents' images following their saves,
// and the moves of renamed images.
#include "app/AppDelegate.hpp"

#include <glib.h>

#include "app/AppEditors.hpp"
#include "app/FileServices.hpp"
#include "assets/AssetStore.hpp"
#include "assets/WebImageFetch.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorServices.hpp"
#include "editor/PreviewPanel.hpp"
#include "export/ExportServices.hpp"
#include "folders/FileOps.hpp"
#include "images/ImageUploader.hpp"
#include "images/SaveMoves.hpp"
#include "platform/ScratchFolder.hpp"

namespace tovra {

// Creates the image services on first request, hands the same objects to each set of editor
// services, and ties a document's images to its saves. They are kept in shared pointers, so a
// repeated call passes out what already exists. The order of creation matters where one service is
// built from another, as the exports are from the web image fetcher. The file hooks turn
// exceptions into an error text, and an empty optional means success.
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
    // Takes webImages_, so the fetcher has to be made before this line.
    if (!exports_) exports_ = ExportServices::make(*defaults_, *scheduler_, webImages_);
    editors.exports = exports_;
    if (!previewPanel_) previewPanel_ = std::make_shared<PreviewPanel>();
    editors.previewPanel = previewPanel_;
    if (!scratch_) {
        int error = 0;
        // A failed open leaves scratch_ empty: the editors get none, and the next call tries
        // again.
        scratch_ = ScratchFolder::open(&error);
        if (!scratch_) g_warning("no private folder for temporary copies: %s", g_strerror(error));
    }
    editors.scratch = scratch_;
    // files_ is looked up when the hook runs, not when it is installed, so the hook can be set
    // before the file services exist. Until then it returns an error text and touches no file.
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
                // The editor is looked up at each call, as the document's views may have changed;
                // a document without an editor has no page.
                const auto editor = firstEditorOf(document);
                return editor ? windowPage(editor, *editor) : nullptr;
            },
        });
    }
    // The hooks hold the mover weakly: a document that outlives it finds nothing to call, and the
    // hook does not keep it alive.
    hooks.adoptAssets = [moves = std::weak_ptr(saveMoves_)](MarkdownDocument& document) {
        if (const auto held = moves.lock()) held->adopt(document);
    };
    hooks.relocateAssets = [moves = std::weak_ptr(saveMoves_)](MarkdownDocument& document, const std::filesystem::path& from,
                                                               const std::filesystem::path& to) {
        if (const auto held = moves.lock()) held->relocate(document, from, to);
    };
}

}  // namespace tovra
