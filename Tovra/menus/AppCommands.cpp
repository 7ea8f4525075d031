// AppCommands.cpp
#include "menus/AppCommands.hpp"

#include <algorithm>
#include <ranges>

#include <nlohmann/json.hpp>

#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"

namespace tovra::AppCommands {

namespace {

// Works out the values behind the app's commands: zoom steps, recently closed files, and the view
// and sort order of file lists. FilesSync writes the view and sort settings and tells its hooks,
// keeping the last known state in shown_ so that a settings change is passed on once. The zoom
// limits are the ends of kZoomSteps, which therefore has to be in ascending order.
constexpr double kMinZoom = kZoomSteps.front();
constexpr double kMaxZoom = kZoomSteps.back();

}  // namespace

double zoomIn(double stored) {
    // A stored value outside the steps is clamped first. One within the tolerance of a step counts
    // as being on it, so zooming moves on to the next step.
    const double current = std::clamp(stored, kMinZoom, kMaxZoom);
    for (const double step : kZoomSteps)
        if (step > current + kZoomTolerance) return step;
    return kMaxZoom;
}

double zoomOut(double stored) {
    const double current = std::clamp(stored, kMinZoom, kMaxZoom);
    for (const double step : kZoomSteps | std::views::reverse)
        if (step < current - kZoomTolerance) return step;
    return kMinZoom;
}

ZoomEnabled zoomEnabled(double stored) { return {stored != 1.0, stored < kMaxZoom, stored > kMinZoom}; }

double storedZoom(const Defaults& defaults) { return defaults.get(keys::pageZoom); }

void ClosedDocuments::note(const std::filesystem::path& file) {
    // Closing a file again moves it to the end, the newest place, instead of listing it twice.
    std::erase(paths_, file);
    paths_.push_back(file);
    if (paths_.size() > kClosedLimit) paths_.erase(paths_.begin());
}

std::optional<std::filesystem::path> ClosedDocuments::takeReopenable(
    const std::function<bool(const std::filesystem::path&)>& isOpen) {
    while (!paths_.empty()) {
        auto file = std::move(paths_.back());
        paths_.pop_back();
        std::error_code error;
        // Files that are open or gone are dropped for good. With an error code exists() does not
        // throw, and a failed check counts as gone.
        if (isOpen(file) || !std::filesystem::exists(file, error)) continue;
        return file;
    }
    return std::nullopt;
}

bool ClosedDocuments::canReopen(const std::function<bool(const std::filesystem::path&)>& isOpen) const {
    // Does not look at the disk, so takeReopenable may still find nothing.
    return std::ranges::any_of(paths_, [&](const auto& file) { return !isOpen(file); });
}

FilesKey filesKey(const Defaults& defaults) {
    // The view as stored, so that any outside edit of it reaches the windows.
    return {defaults.string(keys::fileView.name).value_or(fileViewName(keys::fileView.fallback)),
            defaults.get(keys::fileSort), defaults.get(keys::notesSort)};
}

const Key<SortOrder>& sortKey(const Defaults& defaults, std::optional<FileView> frontWindowView) {
    const FileView view = frontWindowView.value_or(defaults.get(keys::fileView));
    return view == FileView::list ? keys::notesSort : keys::fileSort;
}

std::string countUnit(const Defaults& defaults) { return settingText(defaults.get(keys::countUnit)); }

FilesSync::FilesSync(Defaults& defaults, Hooks hooks)
    : defaults_(defaults), hooks_(std::move(hooks)), shown_(filesKey(defaults)) {}

void FilesSync::setFileView(const std::string& view) {
    // Makes settingsChanged return at once if it is called during this object's own write.
    writing_ = true;
    defaults_.set(keys::fileView.name, view);
    writing_ = false;
    shown_ = filesKey(defaults_);
    if (hooks_.applyView) hooks_.applyView(view);
}

void FilesSync::chooseFileSort(const std::string& value, std::optional<FileView> frontWindowView) {
    const auto& key = sortKey(defaults_, frontWindowView);
    writing_ = true;
    // The items name an order; any other value goes back to the default.
    if (const auto order = SettingEnum<SortOrder>::parse(value))
        defaults_.set(key, *order);
    else
        defaults_.remove(key);
    writing_ = false;
    sortChanged();
}

void FilesSync::sortChanged() {
    shown_ = filesKey(defaults_);
    if (hooks_.sortChanged) hooks_.sortChanged();
}

void FilesSync::settingsChanged() {
    if (writing_) return;
    const auto key = filesKey(defaults_);
    if (key == shown_) return;
    // A copy is needed: setFileView refreshes shown_, which would hide a sort change that arrived
    // with the view.
    const auto before = shown_;
    if (key.view != before.view) setFileView(key.view);
    if (key.fileSort != before.fileSort || key.notesSort != before.notesSort) sortChanged();
}

}  // namespace tovra::AppCommands

