// ExportFiles.hpp - how exported files reach the disk: whole or not at all, an earlier file at
// the target intact on any failure; the head and body texts a user adds to HTML exports; and
// the opening of a note that export settings are read from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/AppError.hpp"

namespace tovra {
class MarkdownDocument;
}

namespace tovra::ExportFiles {

/// The opening of `document`'s text, enough to hold its front matter: empty before it has text.
std::string documentHead(const MarkdownDocument& document);

/// The domain of export errors, and their codes.
inline constexpr const char* kDomain = "org.tovra.Tovra.export";
inline constexpr int kNotRendered = 2;
inline constexpr int kNotWritten = 3;

/// "The editor did not render the document." (code 2) and "The editor did not write the
/// document." (code 3).
AppError notRendered();
AppError notWritten();

/// `html` with `head` and a line feed before its first "</head>" and `body` and a line feed
/// before its last "</body>"; an empty text, or a missing tag, adds nothing.
std::string withHeadAndBody(std::string html, std::string_view head, std::string_view body);

/// Writes `bytes` to `file` atomically.
std::optional<AppError> write(const std::filesystem::path& file, std::string_view bytes);

/// One file of a package folder.
struct PackageEntry {
    std::string name;
    std::string bytes;
};

/// The files of a rich-text package from the page's reply: "TXT.rtf" with the decoded `data`,
/// then each entry of `files` with a usable name and Base64 data, a later one replacing an
/// earlier one of the same name. Nothing when `data` is missing or not Base64.
std::optional<std::vector<PackageEntry>> packageEntries(const nlohmann::json& reply);

/// Writes the package folder `folder` holding `entries`: built as a hidden sibling, then swapped
/// in for an earlier package (or moved into place when there is none) and the earlier one
/// removed. A failure leaves the earlier package whole and removes the sibling.
std::optional<AppError> writePackage(const std::filesystem::path& folder, const std::vector<PackageEntry>& entries);

}  // namespace tovra::ExportFiles
