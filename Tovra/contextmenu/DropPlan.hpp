// DropPlan.hpp - what a drop on the editor page inserts, and where: display-free, so the
// window's drop target stays a thin layer over GTK.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/DropRequest.hpp"
#include "settings/Choices.hpp"

namespace tovra {

namespace DropPlan {

/// The MIME types a drop on the page may carry to be taken from WebKit; text stays WebKit's.
bool takes(const std::vector<std::string>& mimeTypes);

/// Whether a drop carries files of this computer by their native formats: a drag from our own
/// windows or through the desktop portal. Read without the drop's data.
bool carriesLocalFiles(const std::vector<std::string>& mimeTypes);

/// The private format of a drag from the sidebar, offered beside its file list: GTK does not
/// name a drag's source.
inline constexpr const char* kSidebarFormat = "application/x-tovra-sidebar";

/// Whether a drop only links: the drag offers the link action alone, or comes from the sidebar.
bool linking(bool linkActionOnly, const std::vector<std::string>& mimeTypes);

/// The type to read image bytes from: none while a rich-text type (which hides its images) is
/// offered; else the first image type.
std::optional<std::string> imageType(const std::vector<std::string>& mimeTypes);

/// The type to read web links from: titled links first, then a URI list. None while an image
/// type is offered: a dragged image's address is no link.
std::optional<std::string> linkType(const std::vector<std::string>& mimeTypes);

/// Links read from `bytes` of `mimeType` (a type linkType names): file addresses become files,
/// others links, each "address" or "address\ntitle" (no address holds a line break).
DropContent readLinks(const std::string& mimeType, const std::string& bytes);

/// The point in page coordinates of the view point (`x`, `y`), y from the top: divided by the
/// page zoom, which counts as 0.5 below 0.5 and at most 3.0.
std::pair<double, double> pagePoint(double x, double y, double zoom);

/// Only the strongest kind present: files, else links, else the image.
DropContent choose(std::vector<std::filesystem::path> files, std::vector<std::string> links,
                   std::optional<std::pair<std::string, std::string>> image);

/// The dropped files that are Markdown documents: not folders, with one of `extensions` (lower
/// case, without the dot), and not typed as images.
std::vector<std::filesystem::path> markdownAmong(const std::vector<std::filesystem::path>& files,
                                                 const std::set<std::string>& extensions);

/// The whole request: `mode` is the setting `dropMarkdown`; with `ask` and no link-only drag,
/// the Markdown documents among the files are asked about.
DropRequest plan(DropContent content, bool link, std::pair<double, double> at, DropMarkdown mode,
                 const std::set<std::string>& extensions);

}  // namespace DropPlan

}  // namespace tovra
