// ImagesFeature.hpp - the images of a window's document: image data the page pastes is stored in
// the document's images folder (and uploaded, when the user asks for that), web images are
// downloaded into it, and the window's Paste hands the page an image the clipboard holds
// without text.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <filesystem>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "editor/DropRequest.hpp"
#include "editor/EditorLimits.hpp"
#include "editor/FileDrops.hpp"
#include "editor/ImageMenuSource.hpp"
#include "editor/WindowFeature.hpp"
#include "images/FileDrop.hpp"
#include "images/ImageFileActions.hpp"
#include "images/ImageInsert.hpp"
#include "images/ImageMenu.hpp"
#include "images/ImagePage.hpp"

namespace tovra {

struct AppError;
struct BridgeMessage;

class ImagesFeature final : public WindowFeature, public FileDrops, public ImageMenuSource {
public:
    /// The most image bytes one `asset.write` stores.
    static constexpr std::size_t kMaxImageBytes = tovra::kMaxImageBytes;
    /// How long the image form waits for the clipboard's owner before it opens without the
    /// clipboard's text and picture.
    static constexpr std::chrono::seconds kClipboardWait{3};
    /// What the page is answered when it sent no image.
    static constexpr const char* kNoImageData = "no image data";

    explicit ImagesFeature(WindowContext& context);
    ~ImagesFeature() override;

    /// The page's image writes.
    void install(WindowKinds& kinds, Gio::ActionMap& actions) override;
    /// Takes Paste when the clipboard holds an image and no text: the page then gets the image's
    /// bytes to store and link.
    bool paste() override;
    void validate(const CommandFacts& facts) override;
    /// Its actions and when the window's facts enable them.
    static std::span<const ActionRule> rules();

    /// Download All Web Images: the document's web images stored in its images folder, one at a
    /// time, and linked there; `done` gets the counts of stored links and failures. A read-only
    /// document is left alone.
    void downloadAllImages(std::function<void(int downloaded, int failed)> done = {});

    /// Rewrites the links `from` → `to` in the window's document through its page; `changed`
    /// gets how many were replaced. With the record of the rename of the image file that the
    /// rewrite follows, the page's undo and redo of it move the file, and the rename is taken
    /// back when the page cannot take the rewrite.
    void rewriteImage(const std::string& from, const std::string& to, std::optional<RenameRecord> rename = std::nullopt,
                      std::function<void(std::optional<int> changed)> changed = {});
    /// Takes a rename back at once, as a refused rewrite does.
    void takeBackRename(const RenameRecord& record);

    /// Stores the image of an `asset.write` payload for the window's document; replies {src},
    /// or {error} (after the alert, when storing failed). With upload on paste, {src} is the
    /// uploaded image's address, or the local file's when the upload fails or takes too long.
    void writeAsset(const BridgeMessage& message);
    /// Downloads the web image of an `asset.fetch` payload into the document's images folder;
    /// replies {src, path} or {error}.
    void fetchAsset(const BridgeMessage& message);

    /// A drop on the page: the notes among it asked about first when the drop asks that, then
    /// carried out; `makeRoot` makes a dropped folder the sidebar's root.
    void drop(DropRequest request, std::function<void(const std::filesystem::path&)> makeRoot);
    /// The same, a dropped folder opening in the tab's sidebar.
    void dropOnPage(DropRequest request) override;
    /// Insert Image…: a mark at the caret, then the image form there (or, with forms off, the
    /// open panel).
    void insertImage();
    /// The image form for the page's mark `mark`; `replacing` is the address of the image the
    /// caret is on.
    void showImageForm(std::int64_t mark, const std::string& alt, const nlohmann::json& rect,
                       const std::optional<std::string>& replacing);
    /// Asks whether to open the dropped notes or link them: "open", "link", or nothing.
    void askAboutMarkdown(const std::vector<std::filesystem::path>& notes,
                          std::function<void(std::optional<DropMarkdown>)> done);
    /// The image items of the context menu for the last right click (ImageMenu::items).
    std::vector<MenuEntry> imageMenuItems(std::optional<std::pair<std::string, Clock::TimePoint>> image,
                                          std::optional<ImageMenu::Facts::Click> click,
                                          std::vector<ImageMenu::AiAction> ai = {},
                                          std::function<bool(const std::filesystem::path&)> aiAllowed = {});
    /// The same with the AI item that describes the image: the first action that writes alt
    /// text, offered when AI may read the image.
    std::vector<MenuEntry> contextImageItems(const std::optional<std::pair<std::string, Clock::TimePoint>>& image,
                                             const std::optional<ImageMenuSource::Click>& click) override;
    /// The image items' actions, each for the image reference `src`.
    void showImage(const std::string& src);
    void openImage(const std::string& src);
    void copyImage(const std::string& src, std::function<void()> done = {});
    void downloadImage(const std::string& src, std::function<void(std::optional<std::string>)> done = {});
    /// Rename Image File…: asks for the new name in a dialog on the window.
    void renameImageFile(const std::string& src);
    ImageFileActions::Renamed renameImage(const std::string& src, const std::string& name);
    /// Move Image File To…: asks for the folder.
    void moveImageFile(const std::string& src);
    void moveImage(const std::string& src, const std::filesystem::path& folder);
    void trashImage(const std::string& src);
    void uploadImage(const std::string& src);
    /// The page's size and syntax of the image under the last right click.
    void zoomImage(int percent);
    void switchImageSyntax();
    /// image.preview and images.list.
    void previewImage(const BridgeMessage& message);
    void listImages(const BridgeMessage& message);
    /// Stands in for the folder chooser of Move Image File To… (tests).
    void setFolderChooser(std::function<void(const std::filesystem::path& start, std::function<void(std::optional<std::filesystem::path>)>)> choose) {
        chooseFolder_ = std::move(choose);
    }
    /// Stands in for the open panel of the image form (tests).
    void setImageChooser(std::function<void(std::function<void(std::vector<std::filesystem::path>)>)> choose) {
        chooseImages_ = std::move(choose);
    }

private:
    Gio::ActionMap* actions_ = nullptr;
    std::function<void(const std::filesystem::path&, std::function<void(std::optional<std::filesystem::path>)>)> chooseFolder_;
    void installImageActions(WindowKinds& kinds, Gio::ActionMap& actions);
    ImageFileActions::Env fileEnv();
    std::function<void(std::function<void(std::vector<std::filesystem::path>)>)> chooseImages_;
    void performDrop(FileDrop::Material material, std::function<void(const std::filesystem::path&)> makeRoot);
    ImageInsert::Env imageEnv();
    void openImageForm(std::int64_t mark, const std::string& alt, const nlohmann::json& rect,
                       const std::optional<std::string>& replacing, ClipboardSnapshot snapshot);
    void pasteClipboardImage(const std::string& type);
    /// Shows why a pasted image was not uploaded, unless the window shows another dialog.
    void showUploadFailure(const AppError& error);
};

std::shared_ptr<WindowFeature> makeImages(WindowContext& context);

}  // namespace tovra
