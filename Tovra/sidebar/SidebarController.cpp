// SidebarController.cpp - the column's build, its modes and empty states, and the calls of the
// window that reach the root folder, the tree and the outline.
#include "sidebar/SidebarController.hpp"

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/EditorTab.hpp"
#include "editor/WindowColumns.hpp"
#include "editor/WindowContext.hpp"
#include "editor/WindowFacts.hpp"
#include "folders/DocumentOutline.hpp"
#include "folders/FileNode.hpp"
#include "folders/FolderWatcher.hpp"
#include "folders/RootFolder.hpp"
#include "folders/TreeExpansion.hpp"
#include "platform/DesktopOpen.hpp"
#include "platform/Guarded.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "sidebar/FileTree.hpp"
#include "sidebar/OutlineList.hpp"
#include "sidebar/SidebarCells.hpp"
#include "sidebar/SidebarModes.hpp"
#include "storage/NoteFiles.hpp"
#include "ui/EmptyStateView.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

/// The desktop's symbolic icon for each of the panel's symbols.
const char* iconNamed(const std::string& symbol) {
    if (symbol == "folder") return "folder-symbolic";
    if (symbol == "folder.badge.questionmark") return "action-unavailable-symbolic";
    if (symbol == "magnifyingglass") return "edit-find-symbolic";
    // Any other symbol gets the plain list icon, so an unknown name still shows something.
    return "view-list-symbolic";
}

}  // namespace

// The column and the list box each hold a reference taken in build() and given back in the
// destructor. The filter and the scroller are managed children inside the column and live as long
// as it does, so their pointers must not be used after it.
struct SidebarController::Widgets {
    Gtk::Overlay* column = nullptr;
    Gtk::SearchEntry* filter = nullptr;
    Gtk::ScrolledWindow* treeScroller = nullptr;
    Gtk::Box* list = nullptr;
    std::unique_ptr<EmptyStateView> empty;
    // Set while the sidebar writes the filter field itself.
    bool settingFilter = false;
};

// Makes the views first, then the models that take references to them, and the widgets last. The
// hooks capture this and can run while later members are still null, which is why several of them
// check a member before using it.
SidebarController::SidebarController(SidebarServices services, SidebarHooks hooks)
    : services_(services),
      hooks_(std::move(hooks)),
      mode_(services.defaults.get(keys::sidebarMode)),
      fileView_(services.defaults.get(keys::fileView)),
      notesListVisible_(services.defaults.get(keys::notesListVisible)) {
    FileTree::Hooks treeHooks;
    // The tree is made before root_, so it may ask for a root that does not exist yet.
    treeHooks.root = [this] { return root_ ? root_->root() : nullptr; };
    treeHooks.context = [this] { return root_->treeContext(); };
    treeHooks.listView = [this] { return fileView_ == FileView::list; };
    treeHooks.expansionChanged = [this](TreeExpansion::Item item, bool open) {
        if (!expansion_) return;
        if (open)
            expansion_->itemExpanded(item, true);
        else
            expansion_->itemCollapsed(item, true);
    };
    treeHooks.clicked = [this](std::size_t row, bool command) { activate(row, command); };
    treeHooks.activated = [this](std::size_t row, bool command) { activate(row, command); };
    // The header row stands for the root folder itself and cannot be dragged; neither can a row
    // without a node, such as a tag's.
    treeHooks.dragged = [this](std::size_t row) -> std::optional<std::filesystem::path> {
        bool header = false;
        const auto node = tree_->nodeAt(row, &header);
        if (!node || header) return std::nullopt;
        return node->path();
    };
    treeHooks.trash = [this] { trashSelected(); };
    treeHooks.quickLook = [this] { return quickLookSelected(); };
    treeHooks.contextMenu = [this](std::optional<std::size_t> row, double x, double y) { showContextMenu(row, x, y); };
    treeHooks.tags = [this]() -> const TagList* { return tags_ ? tags_->shown() : nullptr; };
    tree_ = std::make_unique<FileTree>(std::move(treeHooks));

    OutlineList::Hooks outlineHooks;
    outlineHooks.headings = [this]() -> const HeadingNode::Nodes& { return outline_->headings(); };
    outlineHooks.clicked = [this](std::size_t row) { activateHeading(row); };
    outlineHooks.activated = [this](std::size_t row) { activateHeading(row); };
    outlineHooks.contextMenu = [this](double x, double y) { showOutlineMenu(x, y); };
    outlineList_ = std::make_unique<OutlineList>(std::move(outlineHooks));

    RootHooks rootHooks;
    rootHooks.documentPath = [this] { return documentPath(); };
    rootHooks.listView = [this] { return fileView_ == FileView::list; };
    rootHooks.treeReloaded = [this] {
        // The new root's tags are read once, when it is applied.
        tags_->setApplyingRoot(true);
        const auto& node = root_->root();
        // rootPath_ is the copy of the root's path that the search, the notes list and root()
        // read. It is renewed before the tree reloads, so that whatever the reload sets off sees
        // the new folder.
        rootPath_ = node ? std::optional(node->path()) : std::nullopt;
        tree_->reload();
        restoreTreeState();
        updateEmpty();
    };
    // The walk is held only while the column is mapped, because watchWhenDrawn() releases it from
    // a frame tick and an unmapped column gets no frames.
    rootHooks.holdWatchWalk = [this] { return widgets_ && view().get_mapped(); };
    rootHooks.rootApplied = [this] { rootApplied(); };
    rootHooks.filesChanged = [this] { filesChanged(); };
    rootHooks.revealInNotes = [this](const std::optional<std::filesystem::path>& document) {
        if (notes_) notes_->list().reveal(document, true);
    };
    root_ = std::make_unique<RootFolder>(RootServices{services_.defaults, services_.made, services_.mainQueue,
                                                      services_.scheduler, services_.walkQueue,
                                                      services_.watchBudget},
                                         *tree_, std::move(rootHooks));

    ExpansionHooks expansionHooks;
    expansionHooks.listView = [this] { return fileView_ == FileView::list; };
    expansionHooks.refreshTags = [this] {
        if (tags_) tags_->opened();
    };
    expansion_ = std::make_unique<TreeExpansion>(services_.defaults, *root_, *tree_, std::move(expansionHooks));

    OutlineHooks outlineModelHooks;
    outlineModelHooks.shown = [this] { return mode_ == SidebarMode::outline; };
    // The model reads headings_ in place, so outlineChanged() must store the new headings before
    // it calls the model.
    outlineModelHooks.documentOutline = [this]() -> const std::vector<OutlineHeading>* { return &headings_; };
    outlineModelHooks.showFilter = [this](std::string_view text) {
        // Equal text is not written again, which would move the cursor of someone typing. The flag
        // stops the write from coming back through signal_changed as a new filter.
        if (!widgets_ || widgets_->filter->get_text() == Glib::ustring(std::string(text))) return;
        widgets_->settingFilter = true;
        widgets_->filter->set_text(std::string(text));
        widgets_->settingFilter = false;
    };
    outlineModelHooks.updateEmpty = [this] { updateEmpty(); };
    outline_ = std::make_unique<DocumentOutline>(*outlineList_, std::move(outlineModelHooks));

    // The order matters from here on: the steps below need the widgets, makeNotes() looks up the
    // tree's scroller and its box, and show() sets the visibility of all of them.
    build();
    // A held walk that no frame will release.
    view().signal_unmap().connect([this] { root_->watchBelow(); });
    acceptDrops();
    buildTags();
    makeNotes();
    show(mode_, true);
}

// Takes the parts down in reverse of their dependence: the tags were made with the expansion, and
// the expansion with the root, so each goes before what it refers to. The widgets are released
// last.
SidebarController::~SidebarController() {
    dropNotes();
    // The root's watch and the models go before the views they talk to.
    backlinks_ = {};
    tags_.reset();
    outline_.reset();
    expansion_.reset();
    root_.reset();
    if (widgets_) {
        widgets_->column->unreference();
        widgets_->list->unreference();
    }
}

// Stacks the filter field, the tree and the outline in one box; show() decides which of them is
// seen. makeNotes() later inserts its widgets by position, so the filter must stay the first
// child.
void SidebarController::build() {
    widgets_ = std::make_unique<Widgets>();
    auto& w = *widgets_;
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    w.filter = Gtk::make_managed<Gtk::SearchEntry>();
    // A search entry is no GtkEntry: its placeholder is a property of its own.
    w.filter->set_property("placeholder-text", Glib::ustring(Localization::title("Filter Headings")));
    setAccessibleLabel(*w.filter, Localization::title("Filter Sidebar"));
    w.filter->set_margin(8);
    // Every keystroke filters, without the search entry's pause.
    w.filter->signal_changed().connect([this] {
        // Skips the change that the showFilter hook makes itself; only the user's typing reaches
        // the outline from here.
        if (widgets_->settingFilter) return;
        outline_->setFilter(widgets_->filter->get_text().raw());
    });
    box->append(*w.filter);

    w.treeScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Rows never scroll sideways: the tree is held to the column's width and scrolls only up and
    // down.
    w.treeScroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    w.treeScroller->set_child(tree_->widget());
    w.treeScroller->set_vexpand(true);
    box->append(*w.treeScroller);
    box->append(outlineList_->widget());

    w.empty = std::make_unique<EmptyStateView>(Localization::title("Open Folder\u2026"));
    w.empty->button()->signal_clicked().connect([this] {
        if (hooks_.openFolder) hooks_.openFolder();
    });

    w.column = Gtk::make_managed<Gtk::Overlay>();
    w.column->set_child(*box);
    // The empty state lies over the box instead of inside it, so showing it does not shift the
    // rows below.
    w.column->add_overlay(w.empty->widget());
    w.column->set_size_request(-1, -1);
    // A managed widget belongs to its parent and would be destroyed on leaving it. This reference
    // keeps the column alive while the window places it or takes it out.
    w.column->reference();
    w.list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    w.list->reference();
}

Gtk::Widget& SidebarController::view() { return *widgets_->column; }

Gtk::Widget& SidebarController::listView() { return *widgets_->list; }

// The window is held weakly and its columns by plain pointer. Methods that use columns_ should
// first check that editor_ is alive, as fileColumnShown() does.
void SidebarController::setEditor(const std::weak_ptr<WindowContext>& editor, WindowColumns& columns) {
    editor_ = editor;
    columns_ = &columns;
}

// Gives nothing when the window is gone, when it has no document, or when the document has no file
// yet.
std::optional<std::filesystem::path> SidebarController::documentPath() const {
    const auto editor = editor_.lock();
    const auto document = editor ? editor->document() : nullptr;
    return document ? document->filePath() : std::nullopt;
}

void SidebarController::show(SidebarMode wanted, bool persist) {
    auto& w = *widgets_;
    // Read before any widget is hidden, because hiding the focused field takes the focus away and
    // the answer would be lost. An entry's focus can lie in its inner text widget, so descendants
    // count too.
    const bool focused = w.filter->has_focus() ||
                         (w.filter->get_root() && w.filter->get_root()->get_focus() &&
                          w.filter->get_root()->get_focus()->is_ancestor(*w.filter)) ||
                         (notes_ && notes_->searchFieldHasFocus());
    // The mode asked for may give way to another one depending on the query, so everything below
    // uses mode_ and not the argument.
    mode_ = effectiveSidebarMode(wanted, searchQueryEmpty());
    // Stored only when it changes: every store tells the settings' observers, who may be busy
    // making the window this sidebar belongs to.
    if (persist && services_.defaults.find(keys::sidebarMode) != mode_) services_.defaults.set(keys::sidebarMode, mode_);
    const auto shown = sidebarVisibility(mode_, searchQueryEmpty());
    w.treeScroller->set_visible(shown.tree);
    outlineList_->widget().set_visible(shown.outline);
    w.filter->set_visible(shown.filterField);
    if (focused && mode_ == SidebarMode::outline) w.filter->grab_focus();
    showNotes(shown, focused);
    // While the outline was hidden its mark may have fallen behind, so the current section is
    // marked again by force and scrolled to.
    if (mode_ == SidebarMode::outline) outline_->markSection(outline_->current(), true, true);
    if (mode_ == SidebarMode::files && tags_) tags_->refreshIfStale(false);
    updateEmpty();
    // The menu marks what the sidebar shows.
    if (const auto editor = editor_.lock()) editor->facts().validateActions();
}

// Gathers the facts from the models and lets sidebarEmptyState() choose the message. Hooks may
// call this while the constructor is still running, hence the early return.
void SidebarController::updateEmpty() {
    if (!widgets_ || !outline_) return;
    auto& w = *widgets_;
    EmptyFacts facts{.mode = mode_,
                     .hasRoot = root_ && root_->root() != nullptr,
                     .folderSelected = root_ && root_->selectedFolder().has_value(),
                     .hasHeadings = !outline_->headings().empty(),
                     .filterWords = outline_->query(),
                     .nothingFound = notes_ && notes_->search().nothingFound()};
    // Kept in a member because the texts below are built from it; no value means there are rows to
    // show and the panel is hidden.
    empty_ = sidebarEmptyState(facts);
    if (!empty_) {
        w.empty->hide();
        return;
    }
    w.empty->show({.icon = iconNamed(empty_->icon),
                   .title = Localization::title(empty_->title.c_str()),
                   .detail = empty_->words
                                 ? Localization::format("No headings contain \u201c%@\u201d.", {*empty_->words})
                                 : std::string(),
                   .button = empty_->openFolder});
}

const std::optional<std::filesystem::path>& SidebarController::root() const { return rootPath_; }

bool SidebarController::explicitRoot() const { return root_->explicitRoot(); }

void SidebarController::setExplicitRoot(bool chosen) { root_->setExplicitRoot(chosen); }

void SidebarController::setRoot(const std::optional<std::filesystem::path>& folder, bool reselect) {
    root_->setRoot(folder, reselect);
    updateEmpty();
}

// Runs after the treeReloaded hook, which has already set rootPath_ and begun the tags' applying
// state that ends here. Everything that depends on the root is then brought over to it, and the
// window's own hook comes last, when the sidebar is up to date.
void SidebarController::rootApplied() {
    tags_->setApplyingRoot(false);
    listRoot();
    // A folder opened into a window built without one brings its notes column along.
    if (const auto editor = editor_.lock()) {
        // columns_ is used only while the window is alive, so it stays inside this check.
        columns_->fitNotesList();
        editor->facts().validateActions();
    }
    // A query left in the field is run again, since its results came from the previous root.
    if (notes_ && !searchQueryEmpty()) notes_->search().run(true);
    tags_->rootApplied();
    watchWhenDrawn();
    wikiChanged();
    scheduleBacklinks();
    if (hooks_.rootChanged) hooks_.rootChanged();
}

void SidebarController::watchWhenDrawn() {
    const auto* watcher = root_->watcher();
    // With no watcher, or one that is not held, there is nothing to release later.
    if (!watcher || !watcher->held()) return;
    // The walk of every subfolder waits, as the tags do, until the first level is in and drawn.
    view().add_tick_callback([this, alive = alive_.watch()](const Glib::RefPtr<Gdk::FrameClock>&) {
        // Returning true keeps the callback for the next frame; it ends with the first frame that
        // finds the tree filled.
        if (tree_->filling()) return true;
        // Ticks come before the frame's layout and paint; the idle after them.
        Glib::signal_idle().connect_once([this, alive] {
            // The idle call is not tied to the widget, so it can come after the sidebar is gone
            // and must ask alive first.
            if (!alive.expired()) root_->watchBelow();
        });
        return false;
    });
}

// Tells the page that the files around its document changed. The message carries no data and its
// reply is ignored; a page that is not attached is skipped.
void SidebarController::wikiChanged() {
    const auto editor = editor_.lock();
    if (editor && editor->facts().attached()) editor->call(PageKind::wikiChanged, nlohmann::json::object(), [](auto&&...) {});
}

void SidebarController::refreshRoot() {
    root_->refreshRoot();
    updateEmpty();
}

// fileView_ changes first because the tree's and the expansion's hooks read it while they reload.
// The open rows are restored only after the reload has rebuilt them, and listRoot() does nothing
// unless the new view is the list.
void SidebarController::setFileView(FileView view) {
    if (view == fileView_) return;
    fileView_ = view;
    reloadTree();
    restoreTreeState();
    listRoot();
}

void SidebarController::setNotesListVisible(bool visible) { notesListVisible_ = visible; }

void SidebarController::documentChanged() {
    root_->documentChanged();
    updateEmpty();
}

void SidebarController::reloadTree() { tree_->reload(); }

void SidebarController::restoreTreeState() { expansion_->restoreTreeState(); }

void SidebarController::revealDocument(bool expand) { root_->revealDocument(expand); }

void SidebarController::revealTags() { tags_->revealTags(); }

void SidebarController::refreshTagsIfStale(bool soon) { tags_->refreshIfStale(soon); }

// Hands the tags group what it needs through hooks, so that it never holds the controller itself.
// The column must be built first, since view() is passed in here, and the root may be null when
// asked.
void SidebarController::buildTags() {
    SidebarTagsHooks hooks;
    hooks.rootFolder = [this]() -> std::optional<std::filesystem::path> {
        const auto& node = root_ ? root_->root() : nullptr;
        return node ? std::optional(node->path()) : std::nullopt;
    };
    hooks.filesShown = [this] { return mode_ == SidebarMode::files; };
    hooks.listView = [this] { return fileView_ == FileView::list; };
    hooks.noteList = [this]() -> NoteList* { return notes_ ? &notes_->list() : nullptr; };
    hooks.open = [this](const std::filesystem::path& file, bool command) { openInPlace(file, command, false, true); };
    hooks.applicationActive = hooks_.applicationActive;
    tags_ = std::make_unique<SidebarTags>(TagList::Services{.defaults = services_.defaults,
                                                            .scheduler = services_.scheduler,
                                                            .folderTags = services_.folderTags,
                                                            .buildQueue = &services_.walkQueue,
                                                            .mainQueue = &services_.mainQueue},
                                          view(), *tree_, *expansion_, std::move(hooks));
}

void SidebarController::scheduleBacklinks() {
    // The setting is read when the refresh is scheduled, not when the timer fires, so switching it
    // off does not stop a refresh already waiting.
    if (!hooks_.refreshBacklinks || !services_.defaults.get(keys::showBacklinks)) return;
    // A later change puts the refresh off again, so a burst refreshes once.
    backlinks_ = ScopedTimer(services_.scheduler.after(services_.backlinksDelay, [this] {
        runGuarded([this] { hooks_.refreshBacklinks(); }, "backlinks refresh");
    }));
}


void SidebarController::markSection(std::uint64_t at, bool force, bool scroll) {
    outline_->markSection(static_cast<std::int64_t>(at), force, scroll);
}

// Takes over the document's headings, with their starts where known. The copy in headings_ is what
// the model's documentOutline hook points to, so it is replaced before the model hears of the
// change.
void SidebarController::outlineChanged(const std::vector<OutlineHeading>& headings,
                                       const std::optional<std::vector<std::uint64_t>>& starts) {
    headings_ = headings;
    std::optional<std::vector<std::int64_t>> offsets;
    // Missing starts stay missing instead of becoming an empty list, so the model can tell "not
    // known" from "none".
    if (starts) offsets.emplace(starts->begin(), starts->end());
    outline_->outlineChanged(headings, offsets);
}

// True for the column and anything inside it, the filter and search fields included. The notes
// list has its own box outside this column and is covered by fileListHasFocus().
bool SidebarController::hasFocus() const {
    auto* column = widgets_->column;
    auto* window = column->get_root();
    auto* focus = window ? window->get_focus() : nullptr;
    return focus && (focus == column || focus->is_ancestor(*column));
}

bool SidebarController::fileListHasFocus() const { return listShown() ? listHasFocus() : tree_->hasFocus(); }

void SidebarController::focusFileList() {
    if (listShown())
        notes_->focusList();
    else
        tree_->grabFocus();
}

void SidebarController::filesChanged() { refreshFiles(false); }

// Brings everything that depends on the files up to date, and the tree last. The root is refreshed
// first because that may leave no root at all, in which case a relisting on its way is dropped and
// only the empty state is renewed.
void SidebarController::refreshFiles(bool now) {
    root_->refreshRoot();
    scheduleBacklinks();
    listFilesChanged();
    wikiChanged();
    tags_->filesChanged();
    const auto node = root_->root();
    if (!node) {
        relist_.reset();
        updateEmpty();
        return;
    }
    if (renaming_) {
        // The tree moves under nobody's typing: it is brought up to date when the rename ends.
        relist_.reset();
        // Remembers that a refresh is owed, so that the end of the rename can make up for it.
        refreshAfterRename_ = true;
        return;
    }
    // The user's own commands list at once, so their result is there when they return. Changes
    // reported by the watch go through the walk queue and do not block the window.
    if (now)
        relistNow();
    else
        relistLater();
}

void SidebarController::folderTreeChanged() {
    if (const auto& node = root_->root()) node->forgetFolders(std::nullopt);
    // The user's own change of settings shows at once.
    refreshFiles(true);
}

void SidebarController::sortChanged() { refreshFiles(true); }

// Decides by the kind of row, in this order: tags, the root's header, folders, notes, other files.
// Tag rows have to be asked first, because they have no file node and would otherwise end at the
// null check.
void SidebarController::activate(std::size_t row, bool command) {
    if (tags_->activate(row, command)) return;
    bool header = false;
    const auto node = tree_->nodeAt(row, &header);
    if (!node) return;
    if (header) {
        if (fileView_ == FileView::list) {
            // In the list view the header stands for the root, so its files are listed and no
            // folder stays selected. In the tree view a click on it does nothing here.
            listRoot();
            tree_->deselectAll();
        }
        return;
    }
    if (node->isDirectory()) {
        if (fileView_ == FileView::list) {
            if (notes_) notes_->list().reload(folderSource(node->path()), false, false);
            // Selects the row only when the folder is not selected already, which spares a
            // needless selection change on a repeated click.
            if (tree_->selectedNode() != node) tree_->select(row);
        } else if (tree_->isExpanded(*node)) {
            tree_->collapse(*node);
        } else {
            tree_->expand(*node);
        }
        return;
    }
    if (isNoteName(node->path().filename().native())) {
        openInPlace(node->path(), command, false, true);
        return;
    }
    if (hooks_.openOther)
        hooks_.openOther(node->path());
    else
        openWithDefaultApplication(node->path());
}

// Packs the file together with the sidebar's state, so that inherit() can rebuild the same root
// and open folders in the window or tab that shows it. Without the hook the request goes nowhere,
// though it still outdates earlier ones.
void SidebarController::openInPlace(const std::filesystem::path& file, bool newWindow, bool newTab, bool keepFocus) {
    OpenRequest request;
    request.file = file;
    request.newWindow = newWindow;
    request.newTab = newTab;
    request.visible = fileColumnShown();
    // The focus stays in the list only when the file opens in this window and the column is on
    // screen; with newWindow set, or the column hidden, it is false whatever keepFocus says.
    request.listFocus = keepFocus && !newWindow && request.visible;
    if (const auto& node = root_->root()) {
        request.root = node->path();
        for (const auto& folder : node->loadedDescendants())
            if (tree_->isExpanded(*folder)) request.open.push_back(folder->path());
    }
    request.explicitRoot = root_->explicitRoot();
    // Each opening outdates the one before. If file A gets generation 1 and file B then gets 2,
    // A's current() turns false while B's stays true, so a slow opening can see that it was
    // overtaken. It is also false once the sidebar is gone.
    const auto generation = ++opening_;
    request.current = [alive = alive_.watch(), this, generation] {
        return !alive.expired() && opening_ == generation;
    };
    if (hooks_.openInPlace) hooks_.openInPlace(request);
}

// The receiving end of openInPlace(). A request without a root changes nothing, not even the mode.
// The root is set before the folders are expanded, because they are rows of that root's tree.
void SidebarController::inherit(const OpenRequest& request) {
    if (!request.root) return;
    root_->setExplicitRoot(request.explicitRoot);
    // Setting the same root again would reload the tree for nothing, so it is skipped.
    if (rootPath_ != request.root) root_->setRoot(request.root, false);
    if (root_->root()) expansion_->expandFolders(request.open);
    // The file column shows here exactly when it showed in the window the note came from.
    if (!editor_.expired())
        columns_->setSidebar(request.visible, SidebarMode::files, true, false);
    else
        show(SidebarMode::files, true);
}

// Which column counts depends on the view: the notes list's in the list view, the sidebar's own in
// the tree view. Without a window neither is shown.
bool SidebarController::fileColumnShown() const {
    if (editor_.expired()) return false;
    return columns_->shows(fileView_ == FileView::list ? SideColumn::list : SideColumn::sidebar);
}

void SidebarController::activateHeading(std::size_t row) {
    const auto heading = outlineList_->headingAt(row);
    const auto editor = editor_.lock();
    if (!heading || !editor) return;
    // The offset is signed in the outline but unsigned in the tab. One of -1 becomes 0, the
    // document's start, where a bare cast would give a huge position.
    if (auto* tab = editor->find<EditorTab>())
        tab->jumpToHeading(static_cast<std::uint64_t>(std::max<std::int64_t>(heading->from, 0)));
}

void SidebarController::showOutlineMenu(double x, double y) {
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("expand-all", [this] { outline_->expandAllHeadings(); });
    actions->add_action("collapse-all", [this] { outline_->collapseAllHeadings(); });
    auto& view = outlineList_->listWidget();
    // The menu's items name their actions as "outline.expand-all" and "outline.collapse-all", so
    // the group's prefix here must match them or the items would be greyed out. Inserting it again
    // for the next menu replaces the previous group.
    view.insert_action_group("outline", actions);
    auto menu = Gio::Menu::create();
    menu->append_item(Localization::makeItem("Expand All", "outline.expand-all"));
    menu->append_item(Localization::makeItem("Collapse All", "outline.collapse-all"));
    popUpMenu(view, menu, x, y);
}

}  // namespace tovra
