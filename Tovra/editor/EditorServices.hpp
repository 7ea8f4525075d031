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

/// Where a window's events go beyond the window itself. Each may be left empty.
struct EditorHooks {
    /// The user closed these tabs of one window (its current tab, or every tab with the window);
    /// runs later, on the main queue. `done` hears whether they all go (true) or all stay.
    std::function<void(const std::vector<std::shared_ptr<EditorController>>& tabs, std::function<void(bool)> done)>
        close;
    /// The controller's window came to the front, or its tab became the current one.
    std::function<void(const std::shared_ptr<EditorController>&)> raised;
    /// A new untitled document, as a tab of the controller's window.
    std::function<void(const std::shared_ptr<EditorController>&)> newTab;
    /// The open documents in order: a note read prefers their unsaved text to the file.
    std::function<std::vector<std::shared_ptr<MarkdownDocument>>()> openDocuments;
    /// A window's title or subtitle changed: its entry in the Window menu follows.
    std::function<void(const std::shared_ptr<EditorController>&)> windowsItem;
    /// Adds the rich text of the page's copied `html` to our own clipboard content that holds
    /// its HTML but no rich text yet.
    std::function<void(const std::string& html)> addRichText;
    /// Folder Settings… for the sidebar's root folder (it acts, and is enabled, only with one);
    /// Open Today’s Note and New Quick Note from the window.
    std::function<void(const std::filesystem::path& root)> showFolderSettings;
    std::function<void(WindowContext&)> openTodaysNote;
    std::function<void(WindowContext&)> newQuickNote;
    /// Opens a note through the document controller and shows it; a failure is shown.
    std::function<void(const std::filesystem::path& note)> openDocument;
    /// Opens a note the same way, then runs `opened` with the first window of the document that
    /// came back; not when the open failed.
    std::function<void(const std::filesystem::path& note, std::function<void(WindowContext&)> opened)> openNote;
    /// Adds a new document (a duplicate) to the open ones and shows it in a window.
    std::function<void(const std::shared_ptr<MarkdownDocument>&)> showNewDocument;
    /// Moves or renames (`actionName` "Move" or "Rename") a document's file, never over another
    /// file, so that open documents follow and links below `root` (none: the file's folder)
    /// are rewritten; the message of a failure.
    std::function<std::optional<std::string>(const std::filesystem::path& from, const std::filesystem::path& to,
                                             const std::optional<std::filesystem::path>& root,
                                             const std::string& actionName)>
        moveFile;
    /// The editor page reported an error of its own (message and stack trace, each possibly
    /// empty); the window then attaches the document again in source mode.
    std::function<void(const std::string& message, const std::string& stack)> editorError;
    /// The controller's restorable state changed: the session is to be saved.
    std::function<void(const std::shared_ptr<EditorController>&)> restorable;
    /// The user opened `folder` in a window's sidebar.
    std::function<void(const std::filesystem::path& folder)> folderOpened;
    /// Whether the window action `action` ("copyAsMarkdown", or "tovraCommand" with the editor
    /// command `commandId`) is enabled now, for the context menu. Empty: the action's own state.
    std::function<bool(WindowContext&, const std::string& action, const std::string& commandId)> itemEnabled;
    /// The page asked for the AI settings: the settings window on its AI pane.
    std::function<void()> showAISettings;
    /// Refills the AI menu's rows from the action files, before a context menu copies them.
    std::function<void()> refreshAiActions;
    /// Opens the typography popover at the window, or closes it where it shows.
    std::function<void(WindowContext&)> showTypography;
    /// Moves a file with no undo step and no link rewrite, never over another file and not
    /// while link work is pending; the message of a refusal or failure.
    std::function<std::optional<std::string>(const std::filesystem::path& from, const std::filesystem::path& to)>
        moveQuietly;
    /// Moves a file to the Trash as one step of the file operations' undo named `actionName`;
    /// the message of a failure.
    std::function<std::optional<std::string>(const std::filesystem::path& file, const std::string& actionName)> trashFile;
    /// Writes `text` to a new file `name` in `folder`, or to the first free name after it
    /// ("base 2.ext", …), never over anything there and not while link work is pending; the
    /// file made. Throws the refusal or the file system's error.
    std::function<std::filesystem::path(const std::filesystem::path& folder, const std::string& name, const std::string& text)>
        createFile;
    /// A new empty untitled document of the document controller, neither added nor shown; null
    /// when none could be made.
    std::function<std::shared_ptr<MarkdownDocument>()> makeUntitledDocument;
};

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
    EditorHooks hooks = {};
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
