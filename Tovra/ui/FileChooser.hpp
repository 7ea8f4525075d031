// FileChooser.hpp - the one way to ask for files to open, a folder, or where to save: the
// desktop's own chooser where it has one (the portal's on a sandboxed desktop), GTK's otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Window;
}

namespace tovra {

/// A kind of file the chooser offers, alone.
struct ChooserFilter {
    std::string name{};
    std::vector<std::string> mimeTypes{};
    std::vector<std::string> suffixes{};
};

/// JSON files.
ChooserFilter jsonFilter();

struct FileChooserOptions {
    std::string title{};
    /// Modal on this window when set.
    Gtk::Window* parent = nullptr;
    /// The accept and cancel buttons' titles; GTK's own when empty.
    std::string accept{};
    std::string cancel{};
    /// Offers only these files, when set.
    std::optional<ChooserFilter> filter{};
    /// Where the chooser opens, when that is a folder.
    std::optional<std::filesystem::path> startFolder{};
};

struct SaveChooserOptions : FileChooserOptions {
    /// The name the chooser suggests.
    std::string name{};
    /// Where the chooser opens, when that is a folder.
    std::optional<std::filesystem::path> folder{};
    /// Offers Markdown files only.
    bool markdownOnly = false;
    /// Offers only files of this type (its name, MIME types and extensions), when named.
    std::string filterName{};
    std::vector<std::string> filterMimeTypes{};
    std::vector<std::string> filterSuffixes{};
};

/// Asks for files to open; `chosen` gets the local files chosen, none when cancelled.
void chooseFilesToOpen(const FileChooserOptions& options, std::function<void(std::vector<std::filesystem::path>)> chosen);
/// Asks for one file to open; `chosen` gets it, or nothing when cancelled.
void chooseFileToOpen(const FileChooserOptions& options, std::function<void(std::optional<std::filesystem::path>)> chosen);
/// Asks for one or more folders; `chosen` gets the local folders chosen, none when cancelled.
void chooseFolders(const FileChooserOptions& options, std::function<void(std::vector<std::filesystem::path>)> chosen);
/// Asks for a folder; `chosen` gets it, or nothing when cancelled.
void chooseFolder(const FileChooserOptions& options, std::function<void(std::optional<std::filesystem::path>)> chosen);
/// Asks where to save; `chosen` gets the local file chosen, or nothing when cancelled.
void chooseSaveLocation(const SaveChooserOptions& options,
                        std::function<void(std::optional<std::filesystem::path>)> chosen);

}  // namespace tovra
