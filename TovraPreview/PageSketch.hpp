// PageSketch.hpp - the note's first page drawn with Pango and Cairo straight from its Markdown:
// the thumbnail where there is no display and no web process, as thumbnail services run
// thumbnailers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::preview {

struct SketchBlock {
    enum class Kind { Heading, Paragraph, Item, Code, Rule, Picture };
    Kind kind = Kind::Paragraph;
    /// A heading's level.
    int level = 0;
    /// Lists and quotes the block lies in.
    int indent = 0;
    bool quoted = false;
    /// An item's bullet or number.
    std::string marker;
    /// Pango markup; for the picture, its source as written.
    std::string markup;
};

/// The blocks of `markdown` that can reach the first page, in order, with only the first
/// picture; a leading front matter is left out.
std::vector<SketchBlock> sketchBlocks(std::string_view markdown);

/// Draws the first page of `markdown` to a PNG at `out` whose longer side is `size` pixels, its
/// picture found from `folder` and `root` as the page finds it; returns an error message, empty
/// on success. Needs no display.
std::string drawPageSketch(std::string_view markdown, const std::filesystem::path& folder,
                           const std::optional<std::filesystem::path>& root, int size,
                           const std::filesystem::path& out);

}  // namespace tovra::preview
