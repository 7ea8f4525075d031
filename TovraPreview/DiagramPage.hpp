// DiagramPage.hpp - the note's diagrams drawn by the editor's diagram page (diagram.html with
// mermaid.js inlined) in a web view that is never shown, once light and once dark.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PreviewProvider.hpp"

namespace tovra::preview {

struct DiagramLimits {
    /// For the page to load.
    std::chrono::milliseconds load{10000};
    /// For one drawing; a drawing that takes longer ends all drawing.
    std::chrono::milliseconds draw{5000};
};

class DiagramPage {
public:
    using Limits = DiagramLimits;
    /// Sources after these many are not drawn.
    static constexpr std::size_t kMostDiagrams = 50;

    /// Draws `sources` with the page of `webDir` and calls `done` once, from the main loop or
    /// at once, with one element per source. Without a display (GTK not set up on one), or when
    /// the page's files are missing or it does not load, every element is nothing. Runs on the
    /// main thread; never blocks it.
    static void render(std::vector<std::string> sources, const std::filesystem::path& webDir,
                       std::function<void(DrawnDiagrams)> done, Limits limits = {});

    /// diagram.html with every script tag naming mermaid.js replaced by the library itself.
    static std::string pageText(std::string_view html, std::string_view library);
};

}  // namespace tovra::preview
