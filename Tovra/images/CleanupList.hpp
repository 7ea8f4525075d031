// CleanupList.hpp - the images offered by the clean-up, one check box each with a small picture,
// the name and the size, in a scrolled list that the clean-up's alert holds.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

namespace Gtk {
class Widget;
}  // namespace Gtk

namespace tovra {

/// The images offered and those still ticked; shared by the list and the command.
struct CleanupChoice {
    /// In the scan's order; fixed.
    std::vector<std::filesystem::path> files;
    /// Starts as all of `files`.
    std::set<std::filesystem::path> chosen;

    explicit CleanupChoice(std::vector<std::filesystem::path> offered)
        : files(std::move(offered)), chosen(files.begin(), files.end()) {}
};

namespace CleanupList {

inline constexpr int kWidth = 320;
inline constexpr int kRowHeight = 40;
inline constexpr int kMaxHeight = 240;
inline constexpr int kThumbnail = 32;

/// The list's height for `count` rows: 40 each and 8 more, at most 240.
constexpr int height(std::size_t count) {
    const auto wanted = static_cast<std::size_t>(kRowHeight) * count + 8;
    return wanted < static_cast<std::size_t>(kMaxHeight) ? static_cast<int>(wanted) : kMaxHeight;
}

/// A new scrolled list over `choice` (managed: it goes with the widget it is put in). Main thread.
Gtk::Widget* make(const std::shared_ptr<CleanupChoice>& choice);

}  // namespace CleanupList
}  // namespace tovra
