// AppCommands.cpp
#include "menus/AppCommands.hpp"

#include <algorithm>
#include <ranges>

#include <nlohmann/json.hpp>

#include "settings/Defaults.hpp"

namespace tovra::AppCommands {

namespace {

constexpr double kMinZoom = kZoomSteps.front();
constexpr double kMaxZoom = kZoomSteps.back();

}  // namespace

double zoomIn(double stored) {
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

double storedZoom(const Defaults& defaults) { return defaults.number("pageZoom").value_or(1.0); }

void ClosedDocuments::note(const std::filesystem::path& file) {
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
        if (isOpen(file) || !std::filesystem::exists(file, error)) continue;
        return file;
    }
    return std::nullopt;
}

bool ClosedDocuments::canReopen(const std::function<bool(const std::filesystem::path&)>& isOpen) const {
    return std::ranges::any_of(paths_, [&](const auto& file) { return !isOpen(file); });
}

FilesKey filesKey(const Defaults& defaults) {
    return {defaults.string("fileView").value_or("tree"), defaults.string("fileSort").value_or("name"),
            defaults.string("notesSort").value_or("modified")};
}

SortKey sortKey(const Defaults& defaults, const std::optional<std::string>& frontWindowView) {
    const auto view = frontWindowView ? *frontWindowView : defaults.string("fileView").value_or("tree");
    if (view == "list") return {"notesSort", "modified"};
    return {"fileSort", "name"};
}

std::string countUnit(const Defaults& defaults) { return defaults.string("countUnit").value_or("words"); }

FilesSync::FilesSync(Defaults& defaults, Hooks hooks)
    : defaults_(defaults), hooks_(std::move(hooks)), shown_(filesKey(defaults)) {}

void FilesSync::setFileView(const std::string& view) {
    writing_ = true;
    defaults_.set("fileView", view);
    writing_ = false;
    shown_ = filesKey(defaults_);
    if (hooks_.applyView) hooks_.applyView(view);
}

void FilesSync::chooseFileSort(const std::string& value, const std::optional<std::string>& frontWindowView) {
    const auto key = sortKey(defaults_, frontWindowView).key;
    writing_ = true;
    if (value.empty())
        defaults_.remove(key);
    else
        defaults_.set(key, value);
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
    const auto before = shown_;
    if (key.view != before.view) setFileView(key.view);
    if (key.fileSort != before.fileSort || key.notesSort != before.notesSort) sortChanged();
}

}  // namespace tovra::AppCommands

