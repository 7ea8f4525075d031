// ImageFileActions.hpp - what the image items of the context menu do with the image's file:
// rename it, move it to another folder, copy it or a web image into the images folder, upload
// it, and each time point the document's reference at the result through its page.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "images/ImagePage.hpp"
#include "images/ImageRewrite.hpp"

namespace tovra {

class AssetStore;
class Defaults;
class MarkdownDocument;
class WebImageFetcher;
struct AppError;

namespace ImageFileActions {

/// What the actions need of the window. Main thread only.
struct Env {
    std::shared_ptr<MarkdownDocument> document;
    const Defaults& defaults;
    /// The page the references are rewritten in.
    std::shared_ptr<ImagePage> page;
    /// Moves a file with no undo step and no link update, never over another file (a change of
    /// letter case of one file is no collision) and not while link work is pending; the message
    /// of a refusal or failure.
    std::function<std::optional<std::string>(const std::filesystem::path& from, const std::filesystem::path& to)> move;
    /// Shows an error on the window.
    std::function<void(const std::string& message, const std::string& detail)> present;
};

/// The image file the reference `src` names in `document`: an existing image, by extension
/// and first bytes; none for anything else.
std::optional<std::filesystem::path> imageOf(MarkdownDocument& document, const std::string& src);

/// The outcome of a rename.
enum class Renamed { renamed, unchanged, failed };

/// Renames the image file of `src` to `name` (white space trimmed; the file's extension added
/// when the name has none) in its folder and points the document's reference at it; a rename
/// the page cannot follow is taken back. An empty name, one with "/" or ":" or the file's own
/// name change nothing, silently; a refused or failed move is shown.
Renamed renameImage(const Env& env, const std::string& src, const std::string& name);

/// Moves the image file `file` of `src` into `folder`, keeping its name, and points the
/// reference there; a move the page cannot follow is taken back. Nothing for the file's own
/// folder; a refused or failed move is shown.
void moveImage(const Env& env, const std::string& src, const std::filesystem::path& file,
               const std::filesystem::path& folder);

/// Copies the image file of `src` into the document's images folder (an identical file there is
/// reused) and points the reference at the copy; `done` runs at the end, also after a failure,
/// which the store's error shows.
void copyImage(const Env& env, AssetStore& store, const std::string& src, std::function<void()> done = {});

/// Downloads the web image of `src` into the images folder and points the reference at it; a
/// failure is shown and handed to `done`.
void downloadImage(const Env& env, WebImageFetcher& fetcher, AssetStore& store, const std::string& src,
                   std::function<void(std::optional<std::string> error)> done = {});

/// Uploads a file; answers the web address or why there is none.
using Upload = std::function<void(const std::filesystem::path& file, std::function<void(std::string address, std::optional<AppError>)>)>;

/// Uploads the image file of `src` and puts the address in place of the reference, when the
/// page still shows the document; a failure is shown.
void uploadImage(const Env& env, const Upload& upload, const std::string& src);

}  // namespace ImageFileActions
}  // namespace tovra
