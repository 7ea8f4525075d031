// ImagesAppFeature.hpp - the documents' images in the whole process: the one image store, web
// image downloader, uploader, preview window and folder of temporary copies every window
// shares, the images following their documents' saves, the windows' image parts and the Images
// settings pane.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "editor/AppFeature.hpp"
#include "editor/QuietFiles.hpp"
#include "editor/WindowOffers.hpp"
#include "images/ImagePage.hpp"

namespace tovra {

class AssetStore;
class FileOps;
class ImageUploader;
class PreviewPanel;
class SaveMoves;
class ScratchFolder;
class WebImageFetcher;

class ImagesAppFeature final : public AppFeature, private QuietFiles {
public:
    struct Hooks {
        /// The file operations whose undo a Trash and a quiet move join; null: none yet.
        std::function<FileOps*()> fileOps;
        /// The page showing a saved document, whose images follow it.
        ImagePageOf pageOf;
    };

    ImagesAppFeature(AppFeatureServices services, Hooks hooks);
    ~ImagesAppFeature() override;

    std::vector<WindowFeatureMaker> makeWindowFeatures() const override;
    void addServices(EditorServices& editors) override;
    /// The documents' images follow their first save and Save As.
    void addDocumentHooks(DocumentHooks& hooks) override;
    std::vector<SettingsPaneEntry> settingsPanes() override;

private:
    AssetStore& assetStore();
    // The Trash and quiet moves go through the application's file operations, offered to every
    // registry the windows are given.
    std::optional<std::string> moveQuietly(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::optional<std::string> trashFile(const std::filesystem::path& file, const std::string& actionName) override;
    /// Runs `work` on the file operations; the message of their absence or failure.
    std::optional<std::string> withFileOps(const std::function<void(FileOps&)>& work);

    AppFeatureServices services_;
    Hooks hooks_;
    // The one writer of the documents' images; the windows share it.
    std::shared_ptr<AssetStore> assets_;
    // The one downloader of web images and the uploader of images; the windows share them.
    std::shared_ptr<WebImageFetcher> webImages_;
    std::shared_ptr<ImageUploader> uploader_;
    // The one preview window, and the private folder of temporary copies; the windows share them.
    std::shared_ptr<PreviewPanel> previewPanel_;
    std::shared_ptr<const ScratchFolder> scratch_;
    std::shared_ptr<SaveMoves> saveMoves_;
    // Last, so the offers go first when the feature does.
    std::vector<WindowOffers::Offer> offers_;
};

}  // namespace tovra
