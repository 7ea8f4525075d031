// ImageRewrite.hpp - image links changed through the page, which holds the text: it names the
// text it reports the links of, and takes a change only to that same text.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "images/ImagePage.hpp"

namespace tovra {

class Defaults;
class MarkdownDocument;

namespace ImageRewrite {

/// Replaces the destinations of `map` (as the page wrote them → what to write instead) in the
/// page's text, if the page still shows `document` when it reports its links. Main thread.
void rewriteAll(const std::shared_ptr<ImagePage>& page, const nlohmann::json& map,
                const std::shared_ptr<MarkdownDocument>& document);

/// Moves a file with no undo step, never over another file; false when it refused or failed.
using MoveFile = std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)>;

/// The rename of the image file that a rewrite follows, and how to take it back.
struct Rename {
    RenameRecord record;
    MoveFile move;
};

/// Moves the renamed file back to `record.from`, but only while the file at `record.to` is
/// still the one that was renamed (its identity): a file that took the name meanwhile stays.
/// Any refusal or failure leaves the file where it is, silently.
void takeBack(const RenameRecord& record, const MoveFile& move);

/// One image's links: `from` → `to`; `changed` gets how many the page replaced (none when it
/// refused or did not answer). With a rename, the rewrite carries it to the page (whose undo
/// and redo then move the file), and it is taken back when the page no longer shows the
/// document, finds its text changed, or replaces nothing.
void rewriteImage(const std::shared_ptr<ImagePage>& page, const std::string& from, const std::string& to,
                  const std::shared_ptr<MarkdownDocument>& document, std::optional<Rename> rename = std::nullopt,
                  std::function<void(std::optional<int>)> changed = {});

/// Downloads the image at an address for the document; answers the stored file, or none.
using Fetch = std::function<void(const std::string& address, std::function<void(std::optional<std::filesystem::path>)>)>;

struct Download {
    const Defaults& defaults;
    Fetch fetch;
    /// Tells the user that `failed` of `total` web images could not be downloaded.
    std::function<void(int failed, int total)> failed;
};

/// Downloads the web images the document's page links, one at a time, and links the stored
/// files instead; `done` gets the count of downloaded links and of failures.
void downloadAllImages(const std::shared_ptr<ImagePage>& page, const std::shared_ptr<MarkdownDocument>& document,
                       Download download, std::function<void(int downloaded, int failed)> done);

}  // namespace ImageRewrite
}  // namespace tovra
