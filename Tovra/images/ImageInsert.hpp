// ImageInsert.hpp - one use of the image form: the page's mark, always used up (by the image, or
// by empty text that only takes the mark away), and what each of the form's buttons, its open
// panel and its closing do with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "images/FileDrop.hpp"

namespace tovra {

class MarkdownDocument;

/// What the clipboard held when the form opened.
struct ClipboardSnapshot {
    std::optional<std::string> text;
    std::vector<std::filesystem::path> files;
    /// The first image type offered, and its bytes.
    std::string imageType;
    std::string imageBytes;
};

/// An image the clipboard offers: image files, or the bytes of one image and their file name.
struct ClipboardPicture {
    std::vector<std::filesystem::path> urls;
    std::optional<std::pair<std::string, std::string>> data;
};

/// The clipboard's image files, else its first image type's bytes (TIFF as PNG); nothing
/// without either.
std::optional<ClipboardPicture> pasteboardImage(const ClipboardSnapshot& snapshot);

class ImageInsert final : public std::enable_shared_from_this<ImageInsert> {
public:
    enum class Action { insert, choose, clipboard };

    /// What a form works with.
    struct Env {
        std::shared_ptr<ImagePage> page;
        /// Carries out a drop of files or image bytes at the mark.
        std::function<void(FileDrop::Material)> drop;
        /// Downloads a web image into the document's images folder: the reference of the stored
        /// file, or nothing. False, and no reply, while downloads are off.
        std::function<bool(const std::string& address, std::function<void(std::optional<std::string>)>)> download;
        /// Shows the open panel; the chosen images, empty when cancelled. Empty: the window has none.
        std::function<void(std::function<void(std::vector<std::filesystem::path>)>)> choose;
        std::filesystem::path home;
    };

    /// A form for the mark `mark` on the page's document as it is now.
    ImageInsert(Env env, std::int64_t mark, std::optional<ClipboardPicture> picture, std::optional<std::string> replaced);

    /// A button: the address as typed, the description, the size.
    void act(Action action, const std::string& address, const std::string& description, std::optional<int> size);
    /// The form went without acting: the mark goes.
    void closed();
    /// No form: straight to the open panel, with the page's text as the description.
    void skip(const std::string& description);
    bool acted() const noexcept { return acted_; }
    /// Whether the page still shows the document the form was opened for, attached as then.
    bool current() const;

private:
    void insert(std::string text);
    void choose(const std::string& description);

    Env env_;
    std::int64_t mark_;
    std::int64_t generation_;
    std::weak_ptr<MarkdownDocument> document_;
    std::optional<ClipboardPicture> picture_;
    std::optional<std::string> replaced_;
    bool acted_ = false;
};

}  // namespace tovra
