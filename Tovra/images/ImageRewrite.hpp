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

/// One image's links: `from` → `to`; `changed` gets how many the page replaced (none when it
/// refused or did not answer).
void rewriteImage(const std::shared_ptr<ImagePage>& page, const std::string& from, const std::string& to,
                  const std::shared_ptr<MarkdownDocument>& document, std::function<void(std::optional<int>)> changed = {});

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
