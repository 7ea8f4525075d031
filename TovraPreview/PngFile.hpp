// PngFile.hpp - a drawn thumbnail written as a PNG file, whole or not at all.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <string>

namespace tovra::preview {

/// Writes `surface` as a PNG to `out` through a temporary sibling and a rename; returns an
/// error message, empty on success.
std::string writePng(cairo_surface_t* surface, const std::filesystem::path& out);

}  // namespace tovra::preview
