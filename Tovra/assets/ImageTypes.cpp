// ImageTypes.cpp - the table; the first row of a MIME type gives its preferred extension.
#include "assets/ImageTypes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tovra::ImageTypes {
namespace {

using C = Category;
// Answers file-type questions from one fixed table, scanned from the top by extension or by MIME
// type, with the first matching row winning. Row order is therefore part of the behaviour: "jpeg"
// stands before "jpg", so image/jpeg yields "jpeg". The image tests build on the two lookups,
// turning a MIME type into its extension and that extension into a category. Lookups lower only
// the caller's text, so every key in the table has to be written in lower case.
constexpr std::array kTable{
    Entry{"png", "image/png", C::image},
    Entry{"jpeg", "image/jpeg", C::image},
    Entry{"jpg", "image/jpeg", C::image},
    Entry{"jpe", "image/jpeg", C::image},
    Entry{"gif", "image/gif", C::image},
    Entry{"webp", "image/webp", C::image},
    Entry{"svg", "image/svg+xml", C::image},
    Entry{"bmp", "image/bmp", C::image},
    Entry{"bmp", "image/x-ms-bmp", C::image},
    Entry{"ico", "image/vnd.microsoft.icon", C::image},
    Entry{"ico", "image/x-icon", C::image},
    Entry{"heic", "image/heic", C::image},
    Entry{"heif", "image/heif", C::image},
    Entry{"avif", "image/avif", C::image},
    Entry{"apng", "image/apng", C::image},
    Entry{"jxl", "image/jxl", C::image},
    Entry{"tiff", "image/tiff", C::tiff},
    Entry{"tif", "image/tiff", C::tiff},
    Entry{"mp4", "video/mp4", C::audiovisual},
    Entry{"m4v", "video/x-m4v", C::audiovisual},
    Entry{"mov", "video/quicktime", C::audiovisual},
    Entry{"webm", "video/webm", C::audiovisual},
    Entry{"mkv", "video/x-matroska", C::audiovisual},
    Entry{"avi", "video/x-msvideo", C::audiovisual},
    Entry{"mp3", "audio/mpeg", C::audiovisual},
    Entry{"m4a", "audio/mp4", C::audiovisual},
    Entry{"wav", "audio/wav", C::audiovisual},
    Entry{"ogg", "audio/ogg", C::audiovisual},
    Entry{"oga", "audio/ogg", C::audiovisual},
    Entry{"ogv", "video/ogg", C::audiovisual},
    Entry{"flac", "audio/flac", C::audiovisual},
    Entry{"aac", "audio/aac", C::audiovisual},
    Entry{"opus", "audio/opus", C::audiovisual},
    Entry{"zip", "application/zip", C::archive},
    Entry{"gz", "application/gzip", C::archive},
    Entry{"tgz", "application/gzip", C::archive},
    Entry{"bz2", "application/x-bzip2", C::archive},
    Entry{"xz", "application/x-xz", C::archive},
    Entry{"zst", "application/zstd", C::archive},
    Entry{"tar", "application/x-tar", C::archive},
    Entry{"7z", "application/x-7z-compressed", C::archive},
    Entry{"rar", "application/vnd.rar", C::archive},
    Entry{"pdf", "application/pdf", C::pdf},
    Entry{"ttf", "font/ttf", C::font},
    Entry{"otf", "font/otf", C::font},
    Entry{"woff", "font/woff", C::font},
    Entry{"woff2", "font/woff2", C::font},
    Entry{"ttc", "font/collection", C::font},
    Entry{"exe", "application/x-msdownload", C::executable},
    Entry{"msi", "application/x-msi", C::executable},
    Entry{"sh", "application/x-shellscript", C::executable},
    Entry{"bin", "application/x-executable", C::executable},
    Entry{"appimage", "application/vnd.appimage", C::executable},
    Entry{"deb", "application/vnd.debian.binary-package", C::executable},
    Entry{"rpm", "application/x-rpm", C::executable},
    Entry{"desktop", "application/x-desktop", C::executable},
    Entry{"app", "application/x-executable", C::executable},
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holding a non-ASCII byte can have.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// TIFF has a category of its own so that callers can tell it apart, and has to be named here to
// count as an image.
bool isImage(Category category) { return category == C::image || category == C::tiff; }

}  // namespace

// An extension listed twice gives its first row: "bmp" returns image/bmp, not image/x-ms-bmp. A
// leading dot matches nothing.
std::optional<Entry> byExtension(std::string_view extension) {
    const std::string key = lowered(extension);
    for (const auto& entry : kTable) {
        if (entry.extension == key) return entry;
    }
    return std::nullopt;
}

std::optional<std::string_view> preferredExtension(std::string_view mimeType) {
    // Without a ';' the whole text is the key. "IMAGE/JPEG ; q=1" becomes "image/jpeg " here, and
    // the loop below drops the blank left before the semicolon.
    std::string key = lowered(mimeType.substr(0, mimeType.find(';')));
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    for (const auto& entry : kTable) {
        // The view returned points at a string literal of the table, not at the local key, so it
        // stays valid after the call.
        if (entry.mimeType == key) return entry.extension;
    }
    return std::nullopt;
}

bool isImageExtension(std::string_view extension) {
    const auto entry = byExtension(extension);
    return entry && isImage(entry->category);
}

// The detour through the extension works because rows sharing an extension share a category:
// image/x-ms-bmp gives "bmp", whose first row is an image. Keep that so when adding rows.
bool isImageType(std::string_view mimeType) {
    const auto extension = preferredExtension(mimeType);
    return extension && isImageExtension(*extension);
}

}  // namespace tovra::ImageTypes
