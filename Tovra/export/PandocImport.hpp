// PandocImport.hpp - File ▸ Import…: a document of another format turned into a new untitled
// Markdown document by pandoc, its pictures moved into the folder where the pictures of
// untitled documents wait, and the links pointed at them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "export/Pandoc.hpp"
#include "platform/AppError.hpp"

namespace tovra {

class MainQueue;
class MarkdownDocument;

namespace Pandoc {

/// What the conversion gives: the Markdown text, or why there is none.
struct Converted {
    std::string text;
    std::optional<AppError> error;
};

/// Converts `file` with `reader` on the calling thread (never the main one), pandoc extracting
/// the pictures into `media`, which is removed afterwards whatever happened; each picture moves
/// into `images` under a free name and the text links to it there.
Converted convert(const std::filesystem::path& file, const std::string& reader, const std::filesystem::path& exe,
                  const Capabilities& installed, const std::filesystem::path& script, const std::filesystem::path& media,
                  const std::filesystem::path& images);

/// What an import needs of the application.
struct ImportHost {
    std::shared_ptr<Finder> finder;
    const MainQueue& main;
    /// Where the pictures of untitled documents wait, each document in its own folder.
    std::filesystem::path holdRoot;
    /// A new untitled document, not yet shown; null when none could be made.
    std::function<std::shared_ptr<MarkdownDocument>()> makeUntitled;
    /// Adds the document and shows it in a window.
    std::function<void(const std::shared_ptr<MarkdownDocument>&)> show;
    /// Tells the user of a failed conversion.
    std::function<void(const AppError&)> alert;
};

using ImportDone = std::function<void(std::shared_ptr<MarkdownDocument>, std::optional<AppError>)>;

/// Imports `file` into a new untitled document in a window of its own, converting off the main
/// thread. `done`, when given, runs once on the main thread. A file no reader takes, no pandoc or
/// no document fail at once and quietly; a failed conversion is shown through `host.alert`.
/// Main thread.
void importFile(const std::filesystem::path& file, const std::shared_ptr<ImportHost>& host, ImportDone done = {});

/// The error of an import refused before it started.
inline constexpr const char* kUnsupportedDomain = "org.tovra.Tovra.import";
inline constexpr int kFileReadUnsupportedScheme = 262;

}  // namespace Pandoc
}  // namespace tovra
