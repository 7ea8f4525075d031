// PandocExport.hpp - an export through pandoc: the document's Markdown, rewritten so that pandoc
// finds local files, on its standard input, and the target written by pandoc beside itself and
// moved into place only when the run succeeded.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/Pandoc.hpp"
#include "platform/AppError.hpp"

namespace tovra::PandocExport {

/// File URLs of link and image destinations as angle-bracketed paths, and with `obsidian`
/// the "%%" comments removed. Main thread.
std::string rewritten(std::string_view text, bool obsidian);
/// Every angle-bracketed absolute destination percent-decoded; one whose escapes are invalid
/// stays as it is.
std::string decodingPaths(std::string_view text);

/// Every `<img>` resized by a "zoom:N%" style given the width and height in pixels it is drawn
/// at: its picture's (a file, relative to `folder`) natural size times the zoom. A tag whose
/// picture cannot be read, or that has a width or height already, stays as it is.
std::string sizedPictures(std::string_view text, const std::optional<std::filesystem::path>& folder);

struct Job {
    /// The row of Pandoc::exports.
    std::size_t row = 0;
    std::filesystem::path target{};
    /// The document's folder; none for an untitled document.
    std::optional<std::filesystem::path> folder{};
    /// The text after rewritten().
    std::string text{};
    bool highlight = false;
    /// The EPUB title to add: the export title when the front matter names none.
    std::optional<std::string> title{};
    /// A profile's own arguments, last.
    std::vector<std::string> extra{};
    Pandoc::ReaderSettings settings{};
};

/// The command line: `output` in place of the target, `mark` the filter when highlighting,
/// `pictures` the one for resized pictures when the text has some.
std::vector<std::string> arguments(const Job& job, const std::string& reader, const std::filesystem::path& output,
                                   const std::optional<std::filesystem::path>& mark,
                                   const std::optional<std::filesystem::path>& pictures = std::nullopt);

/// The whole export, on the calling thread (never the main one): `exe` as `installed` knows
/// it, filters written into `scratch`. Returns the failure, if any.
std::optional<AppError> run(const Job& job, const std::filesystem::path& exe, const Pandoc::Capabilities& installed,
                            const std::optional<std::filesystem::path>& scratch);

/// The error of an export that found no pandoc.
AppError missingError();

}  // namespace tovra::PandocExport
