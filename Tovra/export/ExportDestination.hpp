// ExportDestination.hpp - where an export goes without asking: beside the document or into a
// profile's folder, replacing only our own earlier exports and never the document itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "export/ExportFormat.hpp"

namespace tovra {

/// An export profile: its settings by key ("destination", "folder", "theme", "head", …).
using ExportProfile = std::map<std::string, std::string>;

/// The export Export Again repeats: of which document, in which format, to which file.
struct LastExport {
    std::int64_t doc = 0;
    ExportFormat format;
    std::filesystem::path url;
    std::optional<ExportProfile> profile;
};

struct DestinationQuery {
    ExportFormat format;
    /// The document's file; none when untitled or gone.
    std::optional<std::filesystem::path> source;
    /// The exported file's name without its extension.
    std::string name;
    std::optional<ExportProfile> profile;
    /// The setting for exports without a profile's own destination.
    std::string defaultDestination;
    /// The document's id; none when the document is gone.
    std::optional<std::int64_t> docId;
    std::optional<LastExport> last;
};

namespace ExportDestination {

/// The file to write without a question, or nothing: the save panel asks.
std::optional<std::filesystem::path> automaticTarget(const DestinationQuery& query);

/// True when `target` is the file `source` (the same path once links are resolved, or the same
/// device and inode): an export must never replace its own document.
bool sameFile(const std::filesystem::path& target, const std::filesystem::path& source);

/// True when the file at `file` is one we exported: an HTML file whose first 4,096 bytes hold
/// our generator element, or a PDF whose creator is us. Word and rich-text files carry no mark.
bool isTovraExport(const std::filesystem::path& file);

}  // namespace ExportDestination
}  // namespace tovra
