// DropText.hpp - the Markdown that drops, pastes and the image form write: web links, image
// references and their descriptions, and the image form's size and address prefill.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::DropText {

/// One Markdown link to `address` titled `title` (whitespace runs collapsed), or the autolink
/// "<address>" when there is no title (or it repeats the address) and the address may be one.
std::string link(std::string_view address, std::optional<std::string_view> title = std::nullopt);

/// A description as image alt text: one line (each line break one space), with "\", "[" and
/// "]" escaped.
std::string altText(std::string_view description);

/// A file name as link text: composed (NFC), with "[" and "]" escaped.
std::string linkName(std::string_view name);

/// The image form's reference to `address`: its spaces, parentheses and angle brackets
/// percent-encoded, every other character as it is.
std::string imageMarkdown(std::string_view address, std::string_view description);

/// The reference to an unchanged replaced address: as it is, in angle brackets when it holds
/// whitespace, a parenthesis or an angle bracket.
std::string keptImageMarkdown(std::string_view address, std::string_view description);

/// The size field's percent: a whole number with an optional sign, clamped to 10…300; nothing
/// for empty or other text.
std::optional<int> percent(std::string_view text);

/// The image form's address prefill from the clipboard's text: the trimmed text when it names
/// one image (a web address with an image extension, or an existing image file by path, "~"
/// path or file: address); else empty.
std::string prefill(std::string_view clipboard, const std::filesystem::path& home);

/// The file an address of the image form names on this computer: a "/" or "~" path, or a
/// file: address. Nothing for any other address (it need not exist).
std::optional<std::filesystem::path> localFile(std::string_view address, const std::filesystem::path& home);

/// `text` without whitespace and line breaks at both ends.
std::string trimmed(std::string_view text);

}  // namespace tovra::DropText
