// ImageInsert.cpp - the image form's actions on its mark.
#include "images/ImageInsert.hpp"

#include <nlohmann/json.hpp>

#include "assets/ImageTypes.hpp"
#include "document/MarkdownDocument.hpp"
#include "images/DropText.hpp"
#include "images/ImagePage.hpp"
#include "web/PageKind.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Turns one use of the image form into one insertion at the page's mark: a drop of files or bytes,
// a downloaded image or plain Markdown. pasteboardImage reduces the clipboard to a picture, which
// an ImageInsert keeps along with the document and page generation seen at construction. act, skip
// and closed are the ways in; the first two set acted_, so a later closed does nothing. Panel and
// download replies keep the object alive through shared_from_this, so a shared_ptr must own it.
bool webAddress(std::string_view address) {
    const auto starts = [&](std::string_view prefix) {
        if (address.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

bool imageFile(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // extension() includes the dot, and the lookup gets the name without it: ".png" becomes "png".
    if (!extension.empty()) extension.erase(0, 1);
    return ImageTypes::isImageExtension(extension);
}

}  // namespace

std::optional<ClipboardPicture> pasteboardImage(const ClipboardSnapshot& snapshot) {
    ClipboardPicture picture;
    // Image files win over image bytes; other files are passed over, and the bytes count only when
    // no image file is found.
    for (const auto& file : snapshot.files)
        if (imageFile(file)) picture.urls.push_back(file);
    if (!picture.urls.empty()) return picture;
    if (snapshot.imageType.empty() || snapshot.imageBytes.empty()) return std::nullopt;
    picture.data = FileDrop::storedImage(snapshot.imageBytes, snapshot.imageType);
    if (!picture.data) return std::nullopt;
    return picture;
}

// generation_ and document_ read env_.page, so env_ must stay declared before them in the class,
// and the page must not be null.
ImageInsert::ImageInsert(Env env, std::int64_t mark, std::optional<ClipboardPicture> picture,
                         std::optional<std::string> replaced)
    : env_(std::move(env)),
      mark_(mark),
      generation_(env_.page->generation()),
      document_(env_.page->document()),
      picture_(std::move(picture)),
      replaced_(std::move(replaced)) {}

bool ImageInsert::current() const {
    const auto document = document_.lock();
    // The null test matters: a document that is gone would otherwise equal a page showing none.
    return document && env_.page->attached() && env_.page->generation() == generation_ &&
           env_.page->document() == document;
}

void ImageInsert::insert(std::string text) {
    acted_ = true;
    // Passes the document and generation remembered from construction, not the page's present
    // ones, because replies can arrive late.
    FileDrop::insertAtMark(env_.page, mark_, std::move(text), document_, generation_);
}

void ImageInsert::act(Action action, const std::string& address, const std::string& description, std::optional<int> size) {
    // Set before the check below, so the form's closing does not insert a second time even when
    // the page has moved on.
    acted_ = true;
    if (!current()) return;
    // Sent before any insertion, since that uses up the mark. An empty size or 100 sends nothing;
    // 50 sends zoom 50.
    if (size && *size != 100) env_.page->call(PageKind::dropSize, json{{"mark", mark_}, {"zoom", *size}}, [](const BridgeResult&) {});
    const auto drop = [&](std::vector<std::filesystem::path> files, std::optional<std::pair<std::string, std::string>> image) {
        FileDrop::Material material;
        material.files = std::move(files);
        material.image = std::move(image);
        material.alt = description;
        material.mark = mark_;
        env_.drop(std::move(material));
    };
    switch (action) {
        case Action::clipboard:
            // Empty text still has to go in, to take the mark away.
            if (!picture_) return insert({});
            return drop(picture_->urls, picture_->data);
        case Action::choose:
            if (!env_.choose) return insert({});
            return choose(description);
        case Action::insert:
            break;
    }
    const std::string typed = DropText::trimmed(address);
    // Tested before the file and web cases, so an unchanged address takes the new description
    // without a new drop or download.
    if (replaced_ && typed == *replaced_) return insert(DropText::keptImageMarkdown(typed, description));
    if (const auto file = DropText::localFile(typed, env_.home)) {
        // The error_code overloads do not throw; a path that cannot be examined counts as missing
        // and is inserted as typed.
        std::error_code error;
        // A folder typed here is no image: it goes in as the typed reference.
        if (std::filesystem::exists(*file, error) && !std::filesystem::is_directory(*file, error)) return drop({*file}, std::nullopt);
    }
    if (env_.download && webAddress(typed)) {
        const auto document = document_.lock();
        // Every enter needs one leave: the reply makes it after inserting, or the line after the
        // `started` test does when no download began. The callback holds the document, so the
        // count still exists when the reply comes.
        document->assets().drops.enter();
        const bool started = env_.download(typed, [self = shared_from_this(), typed, description, document](std::optional<std::string> src) {
            // A failed download falls back to the typed web address.
            self->insert(DropText::imageMarkdown(src.value_or(typed), description));
            document->assets().drops.leave();
        });
        if (started) return;
        document->assets().drops.leave();
    }
    insert(typed.empty() ? std::string() : DropText::imageMarkdown(typed, description));
}

void ImageInsert::choose(const std::string& description) {
    env_.choose([self = shared_from_this(), description](std::vector<std::filesystem::path> files) {
        // A cancelled panel and a page that has changed meanwhile both end in empty text, not in a
        // drop.
        if (files.empty() || !self->current()) return self->insert({});
        FileDrop::Material material;
        material.files = std::move(files);
        material.alt = description;
        material.mark = self->mark_;
        self->env_.drop(std::move(material));
    });
}

void ImageInsert::closed() {
    if (!acted_) insert({});
}

void ImageInsert::skip(const std::string& description) {
    // No form is involved here, but the flag still keeps a later closed from inserting.
    acted_ = true;
    if (!current()) return;
    if (!env_.choose) return insert({});
    choose(description);
}

}  // namespace tovra
