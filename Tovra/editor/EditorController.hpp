// EditorController.hpp - the controller of one document window: its staged build, the web view
// installed in its pane and the document attached to the page, its title and its tab.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glibmm/refptr.h>
#include <sigc++/connection.h>

#include "document/PageSync.hpp"
#include "editor/ColumnLayout.hpp"
#include "editor/CommandRules.hpp"
#include "editor/DocumentTools.hpp"
#include "editor/EditorTab.hpp"
#include "editor/LinkPort.hpp"
#include "editor/PageOutline.hpp"
#include "editor/PopoverHost.hpp"
#include "editor/PopoverSlots.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowController.hpp"
#include "editor/WindowFacts.hpp"
#include "editor/WindowKinds.hpp"
#include "editor/WindowRestoration.hpp"
#include "editor/WindowTabs.hpp"
#include "editor/WindowToolbar.hpp"
#include "platform/Clock.hpp"
#include "web/BridgeCaller.hpp"
#include "web/WebViewOwner.hpp"

namespace Gio {
class SimpleActionGroup;
}  // namespace Gio

namespace Gtk {
class Box;
}  // namespace Gtk

namespace tovra {

class EditorPane;
class EditorWindow;
class PreviewControl;
class WikiIndex;
class WindowFeature;
struct EditorServices;

/// Main thread only. A document holds its controllers; a controller refers to its document
/// weakly. Deferred work holds the controller weakly too. Its collaborators see it through
/// their hosts only.
class EditorController final : public WindowController,
                               public WindowContext,
                               public EditorTab,
                               public PopoverHost,
                               public WindowFacts,
                               public WebViewOwner,
                               private WindowColumnsHost,
                               private WindowToolbarHost,
                               private WindowTabsHost,
                               private WindowRestorationHost,
                               public std::enable_shared_from_this<EditorController> {
    struct Passkey {};

public:
    using Step = std::function<void()>;

    /// With a document: the window is built at once and a web view from the pool installed,
    /// whose page is attached when it is ready. Without one (the window built ahead): nothing
    /// is built; the caller runs buildSteps(). The controller's tab goes into `host`, or into a
    /// window of its own when that is null.
    static std::shared_ptr<EditorController> create(std::shared_ptr<const EditorServices> services,
                                                    const std::shared_ptr<MarkdownDocument>& document,
                                                    std::shared_ptr<EditorWindow> host = nullptr);

    EditorController(Passkey, std::shared_ptr<const EditorServices> services, std::shared_ptr<EditorWindow> host);
    ~EditorController() override;
    EditorController(const EditorController&) = delete;
    EditorController& operator=(const EditorController&) = delete;

    // Build.

    /// The four steps that build the window, in order: the window, the split with its columns,
    /// the title row, the find bar slot and observers. Each holds the controller and runs once;
    /// each writes its launch-trace line.
    std::vector<Step> buildSteps();
    /// Every build step has run.
    bool built() const noexcept { return builtSteps_ == 4; }

    // State.

    /// This view of its document in every request; unique for the life of the process.
    std::int64_t viewId() const noexcept { return viewId_; }
    const std::shared_ptr<EditorWebView>& web() const noexcept override { return web_; }
    /// Whether the installed view is on show: it is hidden from its install until its
    /// attached page has painted.
    bool webShown() const;
    /// The window the controller's tab is in; null before the first build step.
    EditorWindow* window() const noexcept override { return window_.get(); }
    Gtk::ApplicationWindow* gtkWindow() const override;
    /// The title the window shows while the tab is current.
    const std::string& title() const noexcept override { return title_; }
    /// Whether the tab is on screen.
    bool visible() const override;

    // The page.

    /// Sends `kind` to the page with the window's document, view and attachment; `done` runs
    /// once (at once when the document or the view is missing).
    void call(ToPageKind kind, nlohmann::json payload, BridgeCaller::Completion done) override;
    /// Puts `web` into the pane (in place of the view installed now) and attaches the document
    /// when its page is ready.
    void install(std::shared_ptr<EditorWebView> web);
    /// Hands the page the document's text and state; `mode` ("live" or "source") forces a mode.
    /// The answer of the latest attachment only makes the window editable and shows the view;
    /// a refused live attachment is tried again in source mode.
    void attach(std::optional<std::string> mode = std::nullopt);
    /// Gives the window built ahead its document and a web view from the pool.
    void adopt(const std::shared_ptr<MarkdownDocument>& document);
    /// Runs `work` once the next attachment succeeds (now when attached).
    void whenEditable(Step work) override;
    /// Runs `work` once a freshly attached view is shown.
    void whenShown(Step work);

    // Title and tabs.

    /// The title from the document's name and edited state ("•" while edited, as GTK draws no
    /// mark on the close button), and the page's base folder.
    void synchronizeWindowTitleWithDocumentName() override;
    /// The tab among the window's tabs (editor/WindowTabs).
    WindowTabs& windowTabs() const noexcept { return *tabs_; }

    // Menu actions (EditorController+Actions.cpp).

    /// Sends an editor command ("strong", "undo", …) to the page.
    void runCommand(const std::string& commandId) override;
    /// Applies the stored page zoom to the web view.
    void applyPageZoom();
    /// The window's "win." actions, answered by its current tab; once per window.
    static void installWindowActions(EditorWindow& window);
    // Window commands (EditorController+Commands.cpp).

    /// What the menu rules read, as it is now.
    CommandFacts commandFacts() const override;
    /// Enables the window's actions and toolbar by the menu rules, and retitles the items whose
    /// titles follow the window; after every change of what they read.
    void validateActions() override;
    /// Moves the page's caret to the heading at `from` (UTF-16).
    void jumpToHeading(std::uint64_t from) override;
    /// The count text for the window's subtitle.
    std::string countLine() const override;

    // Toolbar and subtitle (editor/WindowToolbar).

    WindowToolbar& windowToolbar() const noexcept override { return *toolbar_; }
    /// Forwards to the window toolbar's, where it is described.
    void refreshSubtitle();
    /// Whether the window shows its notes list's title now.
    bool listTitleShown() const noexcept;
    /// Has the window's entry in the Window menu follow its title (EditorController+Title.cpp).
    void windowsItem();

    /// Shows an error in a dialog on this window.
    void presentError(const std::string& message, const std::string& detail = {},
                      std::function<void()> dismissed = {}) override;

    // What the window tells its controllers.

    void tabRaised();

    // EditorView.

    bool attached() const override { return attached_; }
    DocumentTools& documentTools() { return tools_; }
    /// Closes the window's document tools, in their slots' order.
    void closeDocumentTools() override { tools_.closeAll(); }
    void flush(const std::string& reason, std::function<void(FlushAnswer)> done) override;
    void setReadOnly(bool readOnly) override;
    void remote(const PageDelta& delta, std::function<void()> stale) override;
    void pull(std::uint64_t revision, const std::string& text, bool reset) override;
    void requestExternal(const ExternalRequest& request, std::function<void(ExternalReply)> done) override;
    void reattach(const std::string& mode) override;
    void readOnlyShown() override;

    // WindowController.

    std::shared_ptr<MarkdownDocument> document() const override { return doc_.lock(); }
    bool hasEditorSurface() const override { return built(); }
    bool hasMarkedText() const override;
    void showFolder(const std::filesystem::path& folder) override;
    void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) override;
    void retarget(std::shared_ptr<MarkdownDocument> document) override;
    void invalidateRestorableState() override;
    void present() override;

    // WindowContext.

    EditorPane* editorPane() const override { return pane_.get(); }
    const EditorServices& services() const override { return *services_; }
    bool isCurrentTab() const override;
    PopoverHost& popovers() override { return *this; }
    WindowFacts& facts() override { return *this; }
    using WindowContext::facts;
    void* offered(std::type_index type, void* service) override;

    // WebViewOwner.

    const EditorWebView* installedWeb() const override { return web_.get(); }
    std::optional<std::int64_t> documentId() const override;
    std::int64_t generation() const override { return generation_; }
    void webContentDied(EditorWebView& view) override;
    std::optional<nlohmann::json> servedAttachment(const EditorWebView& view) override;
    std::optional<nlohmann::json> wikiReferenceNow(std::string_view name) override;
    void firstScreenServed(const EditorWebView& view) override;
    bool handlePageMessage(const BridgeMessage& message) override;

    // What the page last reported (EditorController+Messages.cpp).

    const PageState::CommandStates& commands() const noexcept { return commands_; }
    const std::optional<std::string>& viewMode() const noexcept override { return viewMode_; }
    /// The last `cmd.state` that carried counts, whole; null before one came.
    const nlohmann::json& counts() const noexcept override { return counts_; }
    PageSelection selection() const override { return selection_; }

    // Side columns: the window's columns, where each command is described. Without a sidebar
    // they stay empty and the commands do nothing.
    WindowColumns& windowColumns() const noexcept override { return *columns_; }
    SidebarPort* sidebar() const noexcept override;
    void openFolderAt(const std::filesystem::path& folder) override;
    /// Made at the first use, or with the window's features (EditorController+Wiki.cpp).
    WikiIndex& wikiIndex();
    LinkPort* links();
    /// Made at the first use, or with the window's features (EditorController+Wiki.cpp).
    PreviewControl& previewControl();

    // Popovers (EditorController+Popovers.cpp).

    ViewRect viewRect(const nlohmann::json& rect, double minWidth) const override;
    void presentPopover(PopoverSlot slot, Gtk::Popover& popover, const ViewRect& rect) override;
    void holdPopover(PopoverSlot slot, Gtk::Popover& popover) override;
    Gtk::Popover* popover(PopoverSlot slot) const override { return popovers_.get(slot); }
    void closeEditorPopovers() override;
    void focusEditor(PopoverToken token) override;
    Gtk::HeaderBar* titleRow() const override;
    Gtk::Widget* toolbarItem(const std::string& id) const override;

    /// What the window keeps of itself between launches (editor/WindowRestoration).
    WindowRestoration& windowRestoration() const noexcept override { return *restoration_; }

private:
    // What only its collaborators ask of the tab (EditorController+Pane.cpp).
    std::weak_ptr<WindowContext> weakContext() override { return weak_from_this(); }
    SidebarPort* findSidebar() override { return find<SidebarPort>(); }
    std::vector<std::shared_ptr<EditorController>> otherTabs() const override;
    Gtk::Box* tabPage() const override { return page_; }
    std::weak_ptr<EditorController> controller() override { return weak_from_this(); }
    std::shared_ptr<EditorController> makeWindowFor(const std::shared_ptr<MarkdownDocument>& document) const override;
    void setWindow(std::shared_ptr<EditorWindow> window) override { window_ = std::move(window); }

    // Build steps (EditorController.cpp, EditorController+Pane.cpp).
    void makeWindow();
    void makeSplit();
    void makeToolbar();
    void finishBuild();
    void requireWindow(const char* step) const;

    // Attachment (EditorController+Attach.cpp).
    nlohmann::json attachPayload(MarkdownDocument& document, const std::string& mode) const;
    /// Takes the answer of the attachment served with the page when it is still the one to
    /// show; false when the page is to be attached now.
    bool takeServedAnswer(MarkdownDocument& document);
    void attachAnswered(std::uint64_t sentRevision, const std::optional<std::string>& mode,
                        const BridgeResult& result, bool served = false);
    void takeFocus() override;
    void reveal(const std::shared_ptr<EditorWebView>& web, bool firstFrameThemed);
    void revealed(const std::shared_ptr<EditorWebView>& web, std::int64_t generation);
    double pageZoom() const override;

    // Page messages (EditorController+Messages.cpp).
    /// The page kinds about the window's document that the controller answers itself.
    void registerKinds();
    void docChanges(const BridgeMessage& message, MarkdownDocument& document);
    void checkHash(const BridgeMessage& message, MarkdownDocument& document);
    void commandState(const nlohmann::json& payload, MarkdownDocument& document);
    void outlineChanged(const BridgeMessage& message, MarkdownDocument& document);
    void editorError(const BridgeMessage& message, MarkdownDocument& document);

    // Title (EditorController+Title.cpp).
    void followDocument(const std::shared_ptr<MarkdownDocument>& document);
    /// {baseDir, name, home} of the document's file; empty texts for an untitled document.
    static nlohmann::json location(const MarkdownDocument& document);

    // The window's features (EditorController+Features.cpp).
    void makeFeatures();
    void showFeatureActions();
    /// Whether a feature took the window's Paste.
    bool featurePaste();

    std::shared_ptr<const EditorServices> services_;
    std::weak_ptr<MarkdownDocument> doc_;
    // The document's page edits, heard for the window's links while it shows that document.
    sigc::connection pageEdits_;
    // The tab's features' actions (kept longer than the features), the page kinds they answer
    // and the features, in the order made.
    std::vector<Glib::RefPtr<Gio::SimpleActionGroup>> featureActions_;
    WindowKinds kinds_;
    // What the features offer each other, by interface; each lives in a feature.
    std::map<std::type_index, void*> offered_;
    std::vector<std::shared_ptr<WindowFeature>> features_;
    const std::int64_t viewId_;
    std::shared_ptr<EditorWebView> web_;
    std::int64_t generation_ = 0;
    bool attached_ = false;
    // The attachment served with the page now loading in web_, until its answer comes.
    struct Served {
        std::int64_t generation = 0;
        const void* mirror = nullptr;  // compared only: a replaced text may restart its revisions
        std::uint64_t revision = 0;
    };
    std::optional<Served> served_;
    /// The pane was uncovered for the served page's static first screen; the editor's own
    /// reveal still runs what waits for it.
    bool firstScreenUncovered_ = false;
    std::vector<Step> editableWaiters_;
    std::vector<Step> shownWaiters_;
    BridgeCaller caller_;
    std::optional<std::string> viewMode_;
    PageSelection selection_;
    PageState::CommandStates commands_;
    std::string title_;
    std::optional<std::int64_t> lastTop_;
    nlohmann::json counts_;
    std::int64_t outlineSeq_ = 0;
    // The headings and the caret's section as the page reports them, offered to the features.
    PageOutline outline_;
    // editor.error reports of the installed view: a page that keeps failing stays in source mode.
    int editorErrors_ = 0;
    /// The attachment whose page reported an error; its later reports keep the mode as it is.
    std::int64_t failedGeneration_ = -1;

    std::shared_ptr<EditorWindow> window_;
    int builtSteps_ = 0;
    // Widgets of the controller's tab: they live as long as the tab (plain pointers).
    Gtk::Box* page_ = nullptr;
    Gtk::Box* sidebarSlot_ = nullptr;
    Gtk::Box* listSlot_ = nullptr;
    std::unique_ptr<EditorPane> pane_;
    // The three columns, made with the controller and built by the split's step.
    std::unique_ptr<WindowColumns> columns_;
    // The tab's side of the window's toolbar.
    std::unique_ptr<WindowToolbar> toolbar_;
    std::unique_ptr<WindowTabs> tabs_;
    std::unique_ptr<WindowRestoration> restoration_;
    std::shared_ptr<WikiIndex> wiki_;
    std::unique_ptr<LinkPort> links_;
    std::shared_ptr<PreviewControl> preview_;
    // Held weakly: GTK destroys them with the widgets they hang from.
    PopoverSlots popovers_;
    // Last, so that its tools close while the rest of the controller still stands.
    DocumentTools tools_;
};

}  // namespace tovra
