// LocalURL.hpp - the file behind an image address of a document, as exports and the image
// actions find it: relative to the document's folder, absolute ones under the image root the
// front matter may name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::Assets {

/// The front-matter key that names the folder image addresses starting with "/" live under.
inline constexpr std::string_view kRootKey = "typora-root-url";

/// `text` with its "%XX" escapes decoded; nothing when an escape is not "%" and two hexadecimal
/// digits, or decodes to NUL.
std::optional<std::string> percentDecoded(std::string_view text);

/// The local file an image `address` names, or nothing for a web, data or protocol-relative
/// address. "file://" addresses are taken as they are; others are percent-decoded first (an
/// invalid escape keeps the address as written). "/" starts under `root` when there is one,
/// "~" under `home` (the user's home folder when empty), anything else under `base`, the
/// document's folder; without a base a relative address names nothing.
std::optional<std::filesystem::path> localURL(std::string_view address, const std::optional<std::filesystem::path>& base,
                                              const std::optional<std::filesystem::path>& root,
                                              const std::filesystem::path& home = {});

/// The image root a document stored at `document` names with the value `value` of kRootKey:
/// "${filename}" becomes the document's name without its extension, a leading "~" the home
/// folder, and a relative value is taken from the document's folder; normalised.
std::filesystem::path imageRoot(std::string value, const std::filesystem::path& document,
                                const std::filesystem::path& home = {});

}  // namespace tovra::Assets
