// AppCommands.hpp - the logic of the application's own menu commands, without a window: page
// zoom steps, the Reopen Closed list and the file-list settings every window follows.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "settings/Choices.hpp"
#include "settings/ViewModes.hpp"

namespace tovra {

class Defaults;

namespace AppCommands {

/// The page-zoom levels; the first and last bound every zoom.
inline constexpr std::array<double, 13> kZoomSteps{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                   1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
/// Stored levels this close to a step count as that step.
inline constexpr double kZoomTolerance = 0.001;

/// The next step above `stored` (clamped to the bounds first); the top bound when there is none.
double zoomIn(double stored);
/// The next step below `stored` (clamped to the bounds first); the bottom bound when there is none.
double zoomOut(double stored);

/// Which zoom commands apply at the stored level.
struct ZoomEnabled {
    bool actual = false;  // unless exactly 1.0
    bool in = false;      // below the top bound
    bool out = false;     // above the bottom bound
};
ZoomEnabled zoomEnabled(double stored);

/// The stored `pageZoom`, 1.0 when absent.
double storedZoom(const Defaults& defaults);

/// How many closed documents Reopen Closed Document remembers.
inline constexpr std::size_t kClosedLimit = 5;

/// Recently closed files, oldest first, none twice. Not kept across runs. Main thread only.
class ClosedDocuments {
public:
    /// Moves `file` to the newest place, dropping the oldest beyond the limit.
    void note(const std::filesystem::path& file);
    /// Takes entries from the newest down, dropping those that are open or gone, and answers
    /// the first that is neither (also dropped: it is about to open).
    std::optional<std::filesystem::path> takeReopenable(
        const std::function<bool(const std::filesystem::path&)>& isOpen);
    /// Some remembered file has no open document (whether it still exists is not asked).
    bool canReopen(const std::function<bool(const std::filesystem::path&)>& isOpen) const;
    const std::vector<std::filesystem::path>& paths() const noexcept { return paths_; }

private:
    std::vector<std::filesystem::path> paths_;
};

/// The three file-list settings, with their defaults filled in.
struct FilesKey {
    std::string view;       // fileView, "tree"
    SortOrder fileSort;
    SortOrder notesSort;
    bool operator==(const FilesKey&) const = default;
};
FilesKey filesKey(const Defaults& defaults);

/// The sort setting the sort items act on: `notesSort` while the document list is in use (in
/// the front window when there is one, else by the stored view), else `fileSort`.
const Key<SortOrder>& sortKey(const Defaults& defaults, std::optional<FileView> frontWindowView);

/// The stored text of the window subtitles' count unit, as the count items name it.
std::string countUnit(const Defaults& defaults);

/// Keeps every window on the stored file-list settings. A change made behind the windows'
/// back (a restored settings backup) reaches them once; the delegate's own writes are not
/// handled a second time.
class FilesSync {
public:
    struct Hooks {
        /// Every window's sidebar takes the view.
        std::function<void(const std::string& view)> applyView;
        /// Every window's file list and shown notes list re-sort.
        std::function<void()> sortChanged;
    };

    FilesSync(Defaults& defaults, Hooks hooks);

    /// Stores the view and hands it to every window.
    void setFileView(const std::string& view);
    /// Stores `value` (removes the key when empty) under the sort key in use, then re-sorts.
    void chooseFileSort(const std::string& value, std::optional<FileView> frontWindowView);
    /// Re-sorts every window.
    void sortChanged();
    /// Called on every change of the settings.
    void settingsChanged();

private:
    Defaults& defaults_;
    Hooks hooks_;
    FilesKey shown_;
    bool writing_ = false;
};

}  // namespace AppCommands
}  // namespace tovra
