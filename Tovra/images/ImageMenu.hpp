// ImageMenu.hpp - the image items at the top of the editor's context menu, from what the last
// right click hit: file items for a local image, the download for a web image, the Size submenu
// and the syntax switch where the document may change, and the AI item that describes it.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/MenuEntry.hpp"
#include "platform/Clock.hpp"

namespace tovra {

class Defaults;
class MarkdownDocument;

namespace ImageMenu {

/// The percentages of the Size submenu, in order.
inline constexpr std::array<int, 8> kZoomSteps{25, 33, 50, 67, 80, 100, 150, 200};

/// The window actions of the items (each takes the image reference as its string target; the
/// zoom its percentage, the syntax switch none, the AI item the action's name).
namespace actions {
inline constexpr const char* show = "win.showImageInFileManager";
inline constexpr const char* open = "win.openImage";
inline constexpr const char* copy = "win.copyImageIntoFolder";
inline constexpr const char* rename = "win.renameImageFile";
inline constexpr const char* move = "win.moveImageFile";
inline constexpr const char* upload = "win.uploadImage";
inline constexpr const char* trash = "win.trashImageFile";
inline constexpr const char* download = "win.downloadImage";
inline constexpr const char* zoom = "win.zoomImage";
inline constexpr const char* syntax = "win.switchImageSyntax";
inline constexpr const char* describe = "win.describeContextImage";
}  // namespace actions

/// An AI action as the menu sees it: its name, the name it is shown by (empty: the name) and
/// the kind of change it makes ("alt" describes an image).
struct AiAction {
    std::string name, shownName, change;
};

struct Facts {
    const Clock& clock;
    const Defaults& defaults;
    /// The image reference the last right click reported, and when.
    std::optional<std::pair<std::string, Clock::TimePoint>> image;
    /// When the last right click came, whether its image has no alt text, and whether it fell
    /// inside an embedded note.
    struct Click {
        Clock::TimePoint at;
        bool alt = false, embed = false;
    };
    std::optional<Click> click;
    bool attached = false;
    /// The window's document; null: none.
    MarkdownDocument* document = nullptr;
    /// The AI actions, in order, and whether AI may read a document stored at a path.
    std::vector<AiAction> ai;
    std::function<bool(const std::filesystem::path&)> aiAllowed;
};

/// The image items for `facts`, with no trailing separator; none when no image was reported in
/// the last two seconds, the page is not attached or there is no document.
std::vector<MenuEntry> items(const Facts& facts);

/// The move and upload items of a local image: Move Image File To…, then Upload Image when the
/// user chose an uploader.
std::vector<MenuEntry> uploadItems(const Defaults& defaults, const std::string& src);

}  // namespace ImageMenu
}  // namespace tovra
