// FileDrop.hpp - what the user drags or pastes into the editor, or chooses in the image form,
// turned into Markdown that the page puts in place of one mark: images copied into the
// document's images folder first, notes opened or linked, a folder made the sidebar's root,
// everything else linked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/DropRequest.hpp"
#include "settings/Choices.hpp"

namespace tovra {

class AssetStore;
class Defaults;
class ImagePage;
class MarkdownDocument;
struct AppError;

namespace FileDrop {

/// What one drop hands over.
struct Material {
    /// Files and folders, in the drag's order.
    std::vector<std::filesystem::path> files;
    /// Finished Markdown for web links, inserted first.
    std::vector<std::string> links;
    /// Image bytes and the file name to store them under.
    std::optional<std::pair<std::string, std::string>> image;
    /// Every file becomes a link: nothing is copied, opened or made the root.
    bool link = false;
    /// Where to insert, in page coordinates; none: at the page's selection.
    std::optional<std::pair<double, double>> at;
    /// Alt text of inserted images.
    std::string alt;
    /// A mark the caller holds already; none: one is asked for.
    std::optional<std::int64_t> mark;
    /// In place of the setting dropMarkdown.
    std::optional<DropMarkdown> markdown;
};

/// What a drop does beyond its text.
struct Effects {
    /// Opens a note as a document.
    std::function<void(const std::filesystem::path&)> open;
    /// Makes a folder the sidebar's root and shows the sidebar.
    std::function<void(const std::filesystem::path&)> makeRoot;
    /// Shows why an image could not be stored.
    std::function<void(const AppError&)> failed;
};

/// The decisions of a drop, taken at once.
struct Plan {
    struct Copy {
        std::size_t item;
        /// The file to read when the copy runs; none: `bytes`.
        std::optional<std::filesystem::path> file;
        std::string bytes;
        std::string name;
    };
    /// One entry per place in the text, in order; empty ones are left out.
    std::vector<std::optional<std::string>> items;
    std::vector<Copy> copies;
    std::vector<std::filesystem::path> open;
    std::vector<std::filesystem::path> roots;
};

/// The settings a plan reads.
struct Settings {
    bool copyImages = true;
    /// dropMarkdown, unless the drop overrides it.
    DropMarkdown markdown = DropMarkdown::open;
    /// Note extensions (lower case, no dot).
    std::set<std::string> notes;
};

/// Plans `material` for a document stored at `document` (none: untitled). `reference` gives the
/// link destination of a file.
Plan plan(const Material& material, const Settings& settings, bool readOnly,
          const std::function<std::string(const std::filesystem::path&)>& reference);

/// Plans and carries out a drop on `page`'s document: copies through `store`, one mark (unless
/// given), one `drop.insert` of the items joined by line feeds, the document's drops group held
/// until the page answers it.
void perform(const std::shared_ptr<ImagePage>& page, AssetStore& store, const Defaults& defaults, Material material,
             Effects effects);

/// Inserts `text` at `mark` for `page` with the drops group held until the answer, when the
/// page still shows `document` at `generation`.
void insertAtMark(const std::shared_ptr<ImagePage>& page, std::int64_t mark, std::string text,
                  const std::weak_ptr<MarkdownDocument>& document, std::int64_t generation);

/// Image bytes of MIME type `type` as stored: TIFF converted to PNG ("image.png"), any other
/// type as it is named "image." and its extension; nothing when TIFF cannot be converted.
std::optional<std::pair<std::string, std::string>> storedImage(std::string bytes, const std::string& type);

/// The Markdown of a drop request's web links ("address" or "address\ntitle"), in order; file
/// addresses are skipped.
std::vector<std::string> webLinks(const DropContent& content);

/// The material of a drop request.
Material material(const DropRequest& request);

}  // namespace FileDrop

}  // namespace tovra
