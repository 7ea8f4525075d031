// EditorServices.hpp - what the editor windows are given instead of reaching for process-wide
// objects; the application fills it once its settings and web pool exist.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glibmm/refptr.h>

#include "document/PageSync.hpp"
#include "editor/ColumnDisplayUpdates.hpp"
#include "editor/DropRequest.hpp"
#include "editor/EditorLimits.hpp"
#include "editor/MenuEntry.hpp"
#include "editor/ViewIds.hpp"
#include "editor/WindowFeature.hpp"
#include "editor/WindowOffers.hpp"

namespace Gio {
class MenuModel;
}
namespace Gtk {
class Application;
}

namespace tovra {

class AssetStore;
struct AiServices;
class ImageUploader;
class WebImageFetcher;
class Clock;
class Comparisons;
class Defaults;
class EditorController;
struct ExportServices;
class InputWatch;
class LinkPort;
class MarkdownDocument;
class MainQueue;
class PreviewPanel;
class Scheduler;
class ScratchFolder;
class SerialQueue;
class SidebarSupply;
struct ThemeServices;
class WebPool;
class WindowContext;

struct EditorServices {
    const MainQueue& mainQueue;
    Scheduler& scheduler;
    const Clock& clock;
    Defaults& defaults;
    std::shared_ptr<WebPool> pool;
    /// The application the windows belong to; null: none (tests).
    Glib::RefPtr<Gtk::Application> application;
    std::shared_ptr<InputWatch> input;
    /// Where whole-text work runs (hashes, outlines, note reads); none: on the main thread.
    SerialQueue* background = nullptr;
    /// Where the documents' images are written; null: nowhere (image data is refused).
    std::shared_ptr<AssetStore> assets = {};
    /// The themes and the appearance; null: the built-in look without user themes.
    const ThemeServices* themes = nullptr;
    /// Where the windows' wiki indexes scan their notes, one at a time at low priority; none:
    /// on the main thread.
    SerialQueue* wikiScans = nullptr;
    /// Downloads web images for the documents; null: none (downloads are refused).
    std::shared_ptr<WebImageFetcher> webImages = {};
    /// Hands images to the user's uploader; null: none (pasted images stay local).
    std::shared_ptr<ImageUploader> uploader = {};
    /// What the windows' exports share; null: each window uses its own settings and timer.
    std::shared_ptr<ExportServices> exports = {};
    /// What every window's comparisons share; null: windows compare nothing.
    std::shared_ptr<Comparisons> comparisons = {};
    /// The API keys and the AI providers' client; null: none (AI actions are refused).
    AiServices* ai = nullptr;
    /// The preview window of the process; null: previews show nothing.
    std::shared_ptr<PreviewPanel> previewPanel = {};
    /// The user's private folder for temporary copies; null: none are made or deleted.
    std::shared_ptr<const ScratchFolder> scratch = {};
    EditorLimits limits = {};
    /// Launch-trace points: now, and at a moment in milliseconds since 1970. Empty: none.
    std::function<void(std::string_view)> traceMark = {};
    std::function<void(double epochMs, std::string_view)> traceAt = {};
    /// What the application and its features offer every window (editor/AppDocuments.hpp,
    /// WindowOrder.hpp, WindowEvents.hpp, NoteCommands.hpp, TypographyPanel.hpp,
    /// folders/NoteFiles.hpp, ai/AICommands.hpp), shared by every copy of the services.
    std::shared_ptr<WindowOffers> offers = std::make_shared<WindowOffers>();
    /// The application's menus: each window makes one action per editor command they name
    /// ("win.cmd-<id>"), and the toolbar's menus copy their items. Null: no command actions.
    Glib::RefPtr<Gio::MenuModel> menus = {};
    /// The column changes open in any window.
    std::shared_ptr<ColumnDisplayUpdates> displayUpdates = std::make_shared<ColumnDisplayUpdates>();
    /// The numbers of the windows' views, shared by every copy of the services.
    std::shared_ptr<ViewIds> viewIds = std::make_shared<ViewIds>();
    /// The number of the latest rich copy in any window: the passes of an older one do nothing.
    std::shared_ptr<std::uint64_t> richCopies = std::make_shared<std::uint64_t>(0);
    /// What each window's sidebar feature makes its sidebar with; null: windows have no sidebar
    /// and their side columns stay empty.
    SidebarSupply* sidebars = nullptr;
    /// What the link-rewriting service tells a window, made at its first use; empty: nothing.
    std::function<std::unique_ptr<LinkPort>(WindowContext&)> makeLinkPort = {};
    /// What every window gets besides its own controller, made with each tab in this order.
    std::vector<WindowFeatureMaker> features = {};

    void mark(std::string_view label) const {
        if (traceMark) traceMark(label);
    }
    void markAt(double epochMs, std::string_view label) const {
        if (traceAt) traceAt(epochMs, label);
    }
};

}  // namespace tovra
