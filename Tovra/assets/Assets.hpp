// Assets.hpp - the rules every image feature shares: which folder holds a document's images,
// how a document refers to an image file, and the names stored images get. No state of their
// own: settings and front matter are read at every call, from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tovra {

class Defaults;
class MarkdownDocument;
}  // namespace tovra
namespace TovraCore {
class RopeMirror;
}
namespace tovra {

namespace Assets {

/// The front-matter key that names a document's images folder, above every setting.
inline constexpr std::string_view kFolderKey = "typora-copy-images-to";
/// How much of a document's text is searched for that key, in characters.
inline constexpr std::uint64_t kFrontMatterHead = 65536;

/// The images folder the settings give for the document file `document`.
std::filesystem::path folderOf(const Defaults& defaults, const std::filesystem::path& document);
/// The images folder of a document stored at `document` whose text begins with `head`: the
/// front-matter key first, then the settings.
std::filesystem::path folderFor(const Defaults& defaults, std::string_view head,
                                const std::filesystem::path& document);
/// The same for a text whose first kFrontMatterHead characters are read from `text`.
std::filesystem::path folderFor(const Defaults& defaults, TovraCore::RopeMirror& text,
                                const std::filesystem::path& document);
/// The same for an open document about to be stored at `at`.
std::filesystem::path folderFor(const Defaults& defaults, MarkdownDocument& document,
                                const std::filesystem::path& at);

/// `path` as a link destination: composed (NFC), with everything but letters, digits, a few
/// safe marks and characters beyond ASCII percent-escaped.
std::string markdownPath(std::string_view path);
/// The file:// address of `file`, lexically normalised and encoded by markdownPath.
std::string fileAddress(const std::filesystem::path& file);
/// The path from the folder `base` to `target` with ".." where needed; `target`'s absolute
/// normalised path when the two share nothing below the root.
std::string relativePath(const std::filesystem::path& base, const std::filesystem::path& target);
/// The link destination by which the document stored at `document` (none: not stored yet)
/// refers to the image file `image`.
std::string reference(const Defaults& defaults, const std::filesystem::path& image,
                      const std::optional<std::filesystem::path>& document);

/// A safe file name for image data suggested as `name` with the MIME type `type` (either may
/// be empty): one path component, never hidden, "." or "..", free of control characters,
/// composed (NFC), at most 255 bytes, and always ending in an image's extension.
std::string fileName(std::string_view name, std::string_view type);

/// The character reference (such as "&amp;") that begins at byte `start` of `text`: its
/// decoded text and the byte position just behind it; nothing when none begins there.
std::optional<std::pair<std::string, std::size_t>> entity(std::string_view text, std::size_t start);

}  // namespace Assets
}  // namespace tovra
