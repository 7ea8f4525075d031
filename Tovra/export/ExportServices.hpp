// ExportServices.hpp - what every window's exports share, made once by the application: the
// settings, the timer, the web image downloads, the save panel and the desktop's open and
// reveal. Tests put their own pieces in.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "export/ExportFormat.hpp"
#include "export/ImageInlining.hpp"

namespace tovra {

class Defaults;
class Scheduler;
class WebImageFetcher;
class WindowContext;

namespace Pandoc {
class Finder;
}

/// What the save panel of an export is opened with.
struct ExportPanel {
    ExportFormat format;
    /// The suggested file name, extension included.
    std::string name;
    /// Where the panel opens; none: the chooser's own choice.
    std::optional<std::filesystem::path> folder;
};

struct ExportServices {
    Defaults& defaults;
    Scheduler& scheduler;
    /// Downloads web images for the rich-text formats; empty: they keep their addresses.
    ImageInlining::Fetch fetch = {};
    std::chrono::milliseconds webDeadline = ImageInlining::kWebDeadline;
    std::uint64_t maxLocalImageBytes = ImageInlining::kMaxLocalBytes;
    /// Asks where to write; `chosen` gets the file, or nothing when cancelled. Empty: the desktop's
    /// save chooser on the window.
    std::function<void(WindowContext&, const ExportPanel&, std::function<void(std::optional<std::filesystem::path>)>)>
        choose = {};
    /// After a successful export, as the settings ask: open the file, or show it in the file
    /// manager.
    std::function<void(const std::filesystem::path&)> open;
    std::function<void(const std::filesystem::path&)> reveal;
    /// Where pandoc is and what it knows, learnt once for the process; null: a finder of the
    /// window's own.
    std::shared_ptr<Pandoc::Finder> pandoc = {};

    /// The application's pieces: the desktop's handlers, downloads by `fetcher` (may be null).
    static std::shared_ptr<ExportServices> make(Defaults& defaults, Scheduler& scheduler,
                                                std::shared_ptr<WebImageFetcher> fetcher);
};

}  // namespace tovra
