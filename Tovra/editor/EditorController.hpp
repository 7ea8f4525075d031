// EditorController.hpp - the controller of one document window: its staged build, the web view
// installed in its pane and the document attached to the page, its title and its tab.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glibmm/refptr.h>

#include "document/PageSync.hpp"
#include "editor/CommandRules.hpp"
#include "editor/ColumnLayout.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowController.hpp"
#include "editor/WindowKinds.hpp"
#include "platform/Clock.hpp"
#include "web/BridgeCaller.hpp"
#include "web/WebViewOwner.hpp"

namespace Gio {
class Menu;
class SimpleActionGroup;
}  // namespace Gio
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitWebContext WebKitWebContext;

namespace Gtk {
class Box;
class Popover;
class Widget;
}  // namespace Gtk

namespace tovra {

class ColumnSlides;
class ColumnSplit;
class EditorPane;
class EditorWindow;
class SidebarPort;
class SlideHost;
class SerialQueue;
class WindowFeature;
class SpellChecker;
class SpellingDialog;
struct EditorServices;
enum class SideColumn;
enum class SidebarMode;

/// Main thread only. A document holds its controllers; a controller refers to its document
/// weakly. Deferred work holds the controller weakly too.
class EditorController final : public WindowController,
                               public WindowContext,
                               public WebViewOwner,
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
    /// The title the window shows while the tab is current.
    const std::string& title() const noexcept { return title_; }
    /// Whether the tab is on screen.
    bool visible() const;

    // The page.

    /// Sends `kind` to the page with the window's document, view and attachment; `done` runs
    /// once (at once when the document or the view is missing).
    void call(const std::string& kind, nlohmann::json payload, BridgeCaller::Completion done);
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
    /// Runs `work` on the main queue's next turn once the tab is first the current tab of the
    /// active window; dropped when the tab closes before.
    void whenKey(Step work);

    // Title and tabs.

    /// The title from the document's name and edited state ("•" while edited, as GTK draws no
    /// mark on the close button), and the page's base folder.
    void synchronizeWindowTitleWithDocumentName();
    /// Shows this controller's tab in `target`, once the page is attached. Only a controller
    /// built in `target`, or one without a web view, can be a tab there: views never move.
    void presentTab(EditorWindow& target);
    /// The controllers of the other tabs of this window, in tab order.
    std::vector<std::shared_ptr<EditorController>> otherTabs() const;
    /// The tab bar's new-tab button: a new untitled document in a tab of this window.
    void newWindowForTab();
    /// A second window on the same document, separate even where tabs are preferred, with this
    /// window's root folder and columns, and not reopened at the next launch; nothing unless
    /// the page is attached.
    std::shared_ptr<EditorController> newWindowForDocument();
    /// Moves this controller's tab into `host`; only before a web view is installed.
    void joinWindow(std::shared_ptr<EditorWindow> host);

    // Menu actions (EditorController+Actions.cpp).

    /// Sends an editor command ("strong", "undo", …) to the page.
    void runCommand(const std::string& commandId);
    /// Applies the stored page zoom to the web view.
    void applyPageZoom();
    /// The window's "win." actions, answered by its current tab; once per window.
    static void installWindowActions(EditorWindow& window);
    /// Enables Folder Settings… while the sidebar has a root folder; the sidebar calls it when
    /// its root changes (EditorController+Folders.cpp).
    void updateFolderActions();
    // Document commands (EditorController+Document.cpp).
    /// Save, Revert to Saved and the Text Encoding items; from installWindowActions.
    static void installDocumentActions(EditorWindow& window);
    /// Pushes the document's command states to the window's actions, when this is its current tab.
    void refreshDocumentActions();
    /// Revert to Saved, once the user said so in the window's question.
    void revertToSaved();
    /// Convert to UTF-8: asks which reading of the file is right, unless it converts at once
    /// (EditorController+Convert.cpp).
    void convertToUTF8();
    /// A refused edit on a read-only page: the unlock alert, when it applies
    /// (EditorController+Unlock.cpp).
    void askToUnlock();
    /// The document's copy in a window of its own.
    void duplicateDocument();
    /// Save: the own file, or for an untitled document the save panel (EditorController+SavePanel.cpp).
    void saveDocument();
    /// Move To…: a panel for the new place of the document's file.
    void moveDocument();
    /// Rename…: a field under the window's title for the file's new name, in the same folder.
    void renameDocument();
    /// The field of Rename… while it is open, or null.
    Gtk::Popover* renamePopover() const noexcept { return renamePopover_; }
    /// Where links to the document's file are rewritten when it moves: the sidebar root of its
    /// first window; none: the file's own folder.
    std::optional<std::filesystem::path> linkRoot() const;

    // Window commands (EditorController+Commands.cpp).

    /// One action per editor command of the application's menus ("win.cmd-<id>"); once per window.
    static void installCommandActions(EditorWindow& window, const EditorServices& services);
    /// What the menu rules read, as it is now.
    CommandFacts commandFacts() const override;
    /// Enables the window's actions and toolbar by the menu rules, and retitles the items whose
    /// titles follow the window; after every change of what they read.
    void validateActions() override;
    /// A chosen editor command: undo and redo go to a focused text field first; other commands
    /// wait while one has the keyboard; the rest goes to the page.
    void performCommand(const std::string& commandId);
    /// Inserts the date and time in the user's format at the page's selection, as if typed.
    void insertDate();
    /// Turns reading mode on or off for every view of the document.
    void toggleReading();
    /// Moves the page's caret to the heading at `from` (UTF-16).
    void jumpToHeading(std::uint64_t from);
    /// The count text for the window's subtitle.
    std::string countLine() const;

    // Toolbar and subtitle (EditorController+Toolbar.cpp).

    /// The target of the headings menu's check mark while no heading holds the caret.
    static constexpr std::uint64_t kNoHeading = UINT64_MAX;
    /// A click on the toolbar item `item` that stands for an editor command.
    void toolbarCommand(const std::string& item);
    /// The headings of the document, indented by nesting, the caret's heading checked; or a
    /// disabled "No Headings".
    Glib::RefPtr<Gio::Menu> headingsMenu();
    /// Sets the count line under the window's title, when this is the current tab; or the
    /// notes list's title and count while the window shows its list and no real document.
    void refreshSubtitle();
    /// Whether the window shows its notes list's title now.
    bool listTitleShown() const noexcept { return listTitleShown_; }
    /// Has the window's entry in the Window menu follow its title.
    void windowsItem();
    /// Shows the document's file in the file manager, or opens its folder.
    void showInFileManager();
    /// The window's sidebar and notes-list actions (EditorController+Sidebar.cpp).
    static void installColumnActions(EditorWindow& window);

    // Settings (EditorController+Settings.cpp).

    /// Pushes the editor settings to an attached page and sets the view's under-page colour
    /// from the light or dark appearance, following later changes of it.
    void applySettings();
    /// Tells an attached page whether a screen reader runs, following later changes of it.
    void sendAssistive();

    // Clipboard formats (EditorController+Clipboard.cpp).

    /// Put the page's selection on the clipboard as Markdown source, as HTML source, as plain
    /// text with HTML and rich text, or as plain text alone; an empty selection leaves the
    /// clipboard as it is.
    void copyAsMarkdown();
    void copyAsHTML();
    void copyWithoutStyling();
    void copyAsPlainText();
    /// Hand the clipboard's text to the page as Markdown, or as plain text (a focused text
    /// field of ours pastes it itself).
    void pasteMarkdown();
    void pasteMatchingStyle();
    /// Validates the window's actions again whenever the clipboard changes; once.
    void watchClipboard();
    /// Adds RTF of `html` to the clipboard while it still holds the copy it was made for.
    void addRichText(const std::string& html);
    /// Rich text is being made for a copy.
    bool convertingRich() const noexcept { return convertingRich_; }

    // Spelling (EditorController+Spelling.cpp).

    /// Selects the next misspelled word in the page and shows it in the spelling window.
    void checkSpelling();
    /// Hides the spelling window when it shows, else shows it and finds the next misspelling.
    void showGuessPanel();
    /// Spells `word` right in this window from now on.
    void ignoreSpelling(const std::string& word);
    /// The words this window ignores.
    const std::set<std::string>& ignoredWords() const noexcept { return ignoredWords_; }
    /// The spelling window, once shown.
    SpellingDialog* spellingDialog() const noexcept { return spelling_.get(); }
    /// Switches spelling while typing for every page of `context`, in the dictionary's language.
    static void applySpellChecking(WebKitWebContext* context, bool on);

    /// The window actions of the clipboard, spelling and look-up commands; once per window.
    static void installViewActions(EditorWindow& window);

    /// Shows an error in a dialog on this window.
    void presentError(const std::string& message, const std::string& detail = {}) override;

    /// Follows a link of the document (EditorController+Links.cpp): web and mail addresses and
    /// existing files go to the desktop, notes open here; a missing file is reported. Returns
    /// whether the link was taken care of.
    bool openLink(const std::string& href);

    // What the window tells its controllers.

    void tabRaised();
    void userClosed();

    // EditorView.

    bool attached() const override { return attached_; }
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
    /// The feature of type `Feature` this tab has, or null.
    template <class Feature>
    Feature* feature() const {
        for (const auto& made : features_)
            if (auto* found = dynamic_cast<Feature*>(made.get())) return found;
        return nullptr;
    }

    // WebViewOwner.

    const EditorWebView* installedWeb() const override { return web_.get(); }
    std::optional<std::int64_t> documentId() const override;
    std::int64_t generation() const override { return generation_; }
    void webContentDied(EditorWebView& view) override;
    bool handlePageMessage(const BridgeMessage& message) override;

    // What the page last reported (EditorController+Messages.cpp).

    const PageState::CommandStates& commands() const noexcept { return commands_; }
    const std::optional<std::string>& viewMode() const noexcept { return viewMode_; }
    /// The last `cmd.state` that carried counts, whole; null before one came.
    const nlohmann::json& counts() const noexcept override { return counts_; }
    PageSelection selection() const override { return selection_; }

    // Side columns (EditorController+Sidebar.cpp). Without a sidebar they stay empty and the
    // commands do nothing.

    SidebarPort* sidebar() const noexcept { return sidebar_.get(); }
    /// Whether `column` is shown, or will be once the slides asked for have run.
    bool shows(SideColumn column) const;
    void toggleTovraSidebar();
    void showFileTree();
    void showOutline();
    /// Shows the sidebar with the file view `view` ("tree" when none).
    void chooseFileView(const std::optional<std::string>& view);
    /// `asked`: from a menu or the toolbar; otherwise a sibling tab following this one.
    void toggleNotesList(bool asked);
    void findInFolder();
    /// Asks for a folder to make the sidebar's root.
    void openFolder();
    void openFolderAt(const std::filesystem::path& folder);
    void setSidebar(bool visible, std::optional<SidebarMode> mode, bool persist, bool animated);
    void setFileView(const std::string& view);
    void applyFileView();
    /// The notes list shows exactly when the file view is "list", there is a root folder and
    /// the user wants the list.
    bool listMayShow() const;
    void fitNotesList();
    void listCollapsed(bool collapsed);
    void showTags();

    // Slides (EditorController+Slides.cpp).

    void slide(SideColumn column, bool collapsed);
    void settleSlide(SideColumn column, bool collapsed);
    const ColumnSlides& slides() const { return *slides_; }
    ColumnSplit& columns() const { return *columns_; }

    // Column widths and tabs (EditorController+Widths.cpp).

    const NavWidths& navWidths() const noexcept { return navWidths_; }
    /// Keeps the side columns' widths of `other` (this controller when null).
    void recordNavWidths(const EditorController* other = nullptr);
    /// Applies the remembered widths.
    void fitNavigation();
    /// The widths saved for the current file view.
    NavWidths savedNavWidths() const;
    void restoreColumnLayout(bool force);
    /// Shows or hides the side columns of the other tabs as in this one.
    void shareColumns(bool asked);

    // Restoration (EditorController+Restore.cpp).

    /// The window's restorable keys.
    nlohmann::json encodeRestorableState() const;
    void restoreState(const nlohmann::json& keys);
    /// Sends a restored mode to the page, once.
    void applyRestoredMode();
    /// The window is kept with the session and reopened at the next launch.
    bool restorable() const noexcept { return restorable_; }

private:
    /// A second window takes the columns of the window it was made from: the sidebar shown or
    /// not, its mode and file view, the notes list and the widths.
    void takeColumns(const EditorController& origin);

    // Build steps (EditorController.cpp, EditorController+Pane.cpp).
    void makeWindow();
    void makeSplit();
    void makeToolbar();
    void finishBuild();
    void requireWindow(const char* step) const;

    // Attachment (EditorController+Attach.cpp).
    nlohmann::json attachPayload(MarkdownDocument& document, const std::string& mode) const;
    void attachAnswered(std::uint64_t sentRevision, const std::optional<std::string>& mode,
                        const BridgeResult& result);
    void takeFocus();
    void reveal(const std::shared_ptr<EditorWebView>& web);
    void revealed(const std::shared_ptr<EditorWebView>& web, std::int64_t generation);
    double pageZoom() const override;

    // Page messages (EditorController+Messages.cpp).
    /// The page kinds about the window's document that the controller answers itself.
    void registerKinds();
    bool handleInterface(const BridgeMessage& message, MarkdownDocument& document);
    bool handleWiki(const BridgeMessage& message, MarkdownDocument& document);
    bool handleCommands(const BridgeMessage& message, MarkdownDocument& document);
    void docChanges(const BridgeMessage& message, MarkdownDocument& document);
    void checkHash(const BridgeMessage& message, MarkdownDocument& document);
    void commandState(const nlohmann::json& payload, MarkdownDocument& document);
    void outlineChanged(const BridgeMessage& message, MarkdownDocument& document);
    void editorError(const BridgeMessage& message, MarkdownDocument& document);
    // (EditorController+Interface.cpp)
    void copyRich(const nlohmann::json& payload);
    void wikiRead(const BridgeMessage& message, MarkdownDocument& document);
    // (EditorController+Settings.cpp)
    void applyPageColor();
    // Word classes (EditorController+Speech.cpp).
    bool handleSpeech(const BridgeMessage& message, MarkdownDocument& document);
    void copyPlain(bool rich);
    void pasteAs(const char* commandId);
    void findMisspelling();

    // Folder Settings…, Open Today’s Note, New Quick Note (EditorController+Folders.cpp).
    static void installFolderActions(EditorWindow& window);

    // Title (EditorController+Title.cpp).
    void followDocument(const std::shared_ptr<MarkdownDocument>& document);
    /// {baseDir, name, home} of the document's file; empty texts for an untitled document.
    static nlohmann::json location(const MarkdownDocument& document);

    // Tabs (EditorController+Tabs.cpp).
    void showPendingTab();
    // Rename… (EditorController+SavePanel.cpp): `text` as typed, for the file that was at `from`.
    void renameFileTo(const std::filesystem::path& from, const std::string& text);

    // The window's features (EditorController+Features.cpp).
    void makeFeatures();
    void showFeatureActions();

    std::shared_ptr<const EditorServices> services_;
    std::weak_ptr<MarkdownDocument> doc_;
    // The tab's features' actions (kept longer than the features), the page kinds they answer
    // and the features, in the order made.
    std::vector<Glib::RefPtr<Gio::SimpleActionGroup>> featureActions_;
    WindowKinds kinds_;
    std::vector<std::shared_ptr<WindowFeature>> features_;
    const std::int64_t viewId_;
    std::shared_ptr<EditorWebView> web_;
    std::int64_t generation_ = 0;
    bool attached_ = false;
    std::vector<Step> editableWaiters_;
    std::vector<Step> shownWaiters_;
    std::vector<Step> keyWaiters_;
    BridgeCaller caller_;
    std::optional<std::string> viewMode_;
    PageSelection selection_;
    PageState::CommandStates commands_;
    std::string title_;
    std::optional<std::int64_t> lastTop_;
    nlohmann::json counts_;
    std::int64_t outlineSeq_ = 0;
    // Signal connections that end with the controller.
    std::shared_ptr<void> appearanceWatch_;
    std::shared_ptr<void> assistiveWatch_;
    // The clipboard's changes, which enable the paste items.
    std::shared_ptr<void> clipboardWatch_;
    // editor.error reports of the installed view: a page that keeps failing stays in source mode.
    int editorErrors_ = 0;
    // Rich text is made here, off the main thread.
    std::shared_ptr<SerialQueue> richQueue_;
    std::uint64_t richCopy_ = 0;
    bool convertingRich_ = false;
    std::set<std::string> ignoredWords_;
    std::shared_ptr<SpellingDialog> spelling_;
    std::shared_ptr<SpellChecker> speller_;

    std::shared_ptr<EditorWindow> window_;
    // The window presentTab waits to show the tab in until the page is attached.
    std::weak_ptr<EditorWindow> tabPending_;
    int builtSteps_ = 0;
    // Widgets of the controller's tab: they live as long as the tab (plain pointers).
    Gtk::Box* page_ = nullptr;
    Gtk::Box* sidebarSlot_ = nullptr;
    Gtk::Box* listSlot_ = nullptr;
    std::unique_ptr<EditorPane> pane_;
    Gtk::Popover* renamePopover_ = nullptr;
    // The three columns (EditorController+Columns.cpp).
    std::unique_ptr<ColumnSplit> columns_;
    std::unique_ptr<SidebarPort> sidebar_;
    std::unique_ptr<SlideHost> slideHost_;
    std::unique_ptr<ColumnSlides> slides_;
    // Where each side column is sliding to.
    std::optional<bool> slidingTo_[2];
    friend class EditorControllerSlideHost;
    void makeSidebar();
    /// The spare window's side columns follow the settings as they are when it takes a document.
    void adoptColumns();
    void makeSlides();
    double paneWidth() const;
    void pinWeb(const std::optional<HoldPlacement>& placement);
    void animateColumn(SideColumn column, bool collapsed, std::function<void()> done);
    void setColumnCollapsed(SideColumn column, bool collapsed);
    void columnCollapsed(int column, bool collapsed);
    void saveColumnFrames() const;
    /// The sidebar and notes-list items' enabled state, and their titles when `retitle`.
    void validateColumnActions(bool retitle);
    /// Shows the list's title in place of the document's, or ends that; whether it shows it.
    bool showListTitle();
    NavWidths navWidths_;
    bool restoringColumns_ = false;
    bool listWidthRestored_ = false;
    bool restorable_ = true;
    // A change of the list column waits to be taken in.
    bool listChangePosted_ = false;
    // The file view whose column frames are saved; none before the layout was restored.
    std::optional<FileView> autosaveView_;
    std::optional<std::string> restoredMode_;
    inline static bool sharingColumns_ = false;
    bool listTitleShown_ = false;
};

}  // namespace tovra
