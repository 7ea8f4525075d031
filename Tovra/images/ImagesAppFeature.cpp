// ImagesAppFeature.cpp
#include "images/ImagesAppFeature.hpp"

#include <glib.h>

#include "assets/AssetStore.hpp"
#include "assets/WebImageFetch.hpp"
#include "document/MarkdownDocument.hpp"
#include "editor/EditorServices.hpp"
#include "editor/PreviewPanel.hpp"
#include "folders/FileOps.hpp"
#include "images/ImageCleanupFeature.hpp"
#include "images/ImageUploader.hpp"
#include "images/ImagesFeature.hpp"
#include "images/ImagesSettingsPane.hpp"
#include "images/SaveMoves.hpp"
#include "platform/ScratchFolder.hpp"

namespace tovra {

// Builds the image parts that the windows share and hands them to each registry of editor
// services. A part is made on first need and kept, so a second registry gets the same store,
// downloader, uploader and preview panel. The document hooks lead adoption and relocation to one
// SaveMoves, which works on that same store. Trash and quiet moves are reached through the
// QuietFiles offer and end in withFileOps, which turns missing file operations or an exception
// into a message.
ImagesAppFeature::ImagesAppFeature(AppFeatureServices services, Hooks hooks)
    : services_(services), hooks_(std::move(hooks)) {}

ImagesAppFeature::~ImagesAppFeature() = default;

std::vector<WindowFeatureMaker> ImagesAppFeature::makeWindowFeatures() const { return {makeImages, makeImageCleanup}; }

AssetStore& ImagesAppFeature::assetStore() {
    if (!assets_) assets_ = std::make_shared<AssetStore>(services_.defaults, services_.mainQueue);
    return *assets_;
}

void ImagesAppFeature::addServices(EditorServices& editors) {
    assetStore();
    editors.assets = assets_;
    if (!webImages_) webImages_ = std::make_shared<WebImageFetcher>(services_.mainQueue);
    editors.webImages = webImages_;
    if (!uploader_) uploader_ = std::make_shared<ImageUploader>(services_.defaults, services_.mainQueue);
    editors.uploader = uploader_;
    if (!previewPanel_) previewPanel_ = std::make_shared<PreviewPanel>();
    editors.previewPanel = previewPanel_;
    // When opening fails, scratch_ stays null, the registry is given that null, and the next call
    // tries again.
    if (!scratch_) {
        int error = 0;
        scratch_ = ScratchFolder::open(&error);
        if (!scratch_) g_warning("no private folder for temporary copies: %s", g_strerror(error));
    }
    editors.scratch = scratch_;
    // A registry that already finds this feature gets no second offer, so calling this twice with
    // one registry adds one entry to offers_.
    if (editors.offers->find<QuietFiles>() != this) offers_.push_back(WindowOffers::hold<QuietFiles>(editors.offers, *this));
}

std::optional<std::string> ImagesAppFeature::moveQuietly(const std::filesystem::path& from, const std::filesystem::path& to) {
    return withFileOps([&](FileOps& ops) { ops.move(from, to, "Rename", false); });
}

std::optional<std::string> ImagesAppFeature::trashFile(const std::filesystem::path& file, const std::string& actionName) {
    return withFileOps([&](FileOps& ops) { ops.trash(file, actionName); });
}

// An empty result means success; only exceptions derived from std::exception become messages.
std::optional<std::string> ImagesAppFeature::withFileOps(const std::function<void(FileOps&)>& work) {
    auto* ops = hooks_.fileOps ? hooks_.fileOps() : nullptr;
    if (!ops) return "no file operations";
    try {
        work(*ops);
    } catch (const std::exception& error) {
        return error.what();
    }
    return std::nullopt;
}

void ImagesAppFeature::addDocumentHooks(DocumentHooks& hooks) {
    if (!saveMoves_) {
        saveMoves_ = SaveMoves::create({
            .store = assetStore(),
            .defaults = services_.defaults,
            .scheduler = services_.scheduler,
            .main = services_.mainQueue,
            .pageOf = hooks_.pageOf,
        });
    }
    // Both hooks hold saveMoves_ weakly, so they do nothing once it has gone with the feature.
    hooks.adoptAssets = [moves = std::weak_ptr(saveMoves_)](MarkdownDocument& document) {
        if (const auto held = moves.lock()) held->adopt(document);
    };
    hooks.relocateAssets = [moves = std::weak_ptr(saveMoves_)](MarkdownDocument& document, const std::filesystem::path& from,
                                                               const std::filesystem::path& to) {
        if (const auto held = moves.lock()) held->relocate(document, from, to);
    };
}

std::vector<SettingsPaneEntry> ImagesAppFeature::settingsPanes() {
    // The factory runs later, when a pane is wanted, and captures the defaults by reference, so
    // they must outlive this entry.
    return {{SettingsPane::images, [&defaults = services_.defaults](const SettingsPaneHost& host) {
                 ImagesSettingsPane::Hooks hooks;
                 hooks.parent = host.parent;
                 return std::make_unique<ImagesSettingsPane>(defaults, host.width, std::move(hooks));
             }}};
}

}  // namespace tovra
