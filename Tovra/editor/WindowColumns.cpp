// WindowColumns.cpp - the split and its slides: changes of the columns shown once the page has
// painted at its new width, the side columns' widths remembered per window and saved per file
// view, and the columns shown alike in all tabs of a window.
#include "editor/WindowColumns.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "document/MarkdownDocument.hpp"
#include "editor/ColumnDisplayUpdates.hpp"
#include "editor/ColumnSlides.hpp"
#include "editor/ColumnSplit.hpp"
#include "editor/CountLine.hpp"
#include "editor/EditorController.hpp"
#include "editor/EditorPane.hpp"
#include "editor/EditorServices.hpp"
#include "editor/EditorToolbar.hpp"
#include "editor/EditorWindow.hpp"
#include "editor/PageFrames.hpp"
#include "editor/SidebarPort.hpp"
#include "editor/WebHold.hpp"
#include "editor/WindowToolbar.hpp"
#include "platform/Guarded.hpp"
#include "platform/Scheduler.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/StateKeys.hpp"
#include "web/EditorWebView.hpp"
#include "web/PageKind.hpp"

namespace tovra {

namespace {

// Drives a split of sidebar (column 0), list (column 1) and page. changeColumns() freezes the web
// view, applies a change and reports when the page has had time to paint; ColumnSlides runs the
// animated moves through WindowSlideHost. navWidths_ holds the wanted side widths:
// recordNavWidths() reads them from a split, restoreColumnLayout() loads them per file view and
// fitNavigation() applies them. restoringColumns_ and sharingColumns_ mark the code's own changes,
// so that these are not saved midway or passed round between tabs. build() comes first, as it
// creates the split and the slides.
int index(SideColumn column) { return column == SideColumn::sidebar ? 0 : 1; }

// The page's zoom bounds the hold's page units.
constexpr double kZoomMin = 0.5, kZoomMax = 3;

// A window without a sidebar uses the widths saved for the tree view.
FileView fileViewOf(const SidebarPort* sidebar) { return sidebar ? sidebar->fileView() : FileView::tree; }

// One saved frame: "x, y, width, height, collapsed, NO".
std::string frame(double x, double width, double height, bool collapsed) {
    // For x 0, width 240, height 800 and not collapsed the text is "0.000000, 0.000000,
    // 240.000000, 800.000000, NO, NO".
    char text[128];
    std::snprintf(text, sizeof text, "%.6f, 0.000000, %.6f, %.6f, %s, NO", x, width, height, collapsed ? "YES" : "NO");
    return text;
}

}  // namespace

// The window's side of a slide: its columns, its page's hold and the web view pinned in the
// pane while the column moves.
class WindowColumns::WindowSlideHost final : public SlideHost {
public:
    explicit WindowSlideHost(WindowColumns& columns) : w_(columns), host_(columns.host_) {}

    bool collapsed(SideColumn column) const override { return w_.split().collapsed(index(column)); }

    bool mayAnimate() const override {
        if (!host_.attached() || !host_.web() || !host_.visible()) return false;
        // GTK's own switch for animations stands for the desktop's reduced motion.
        auto settings = Gtk::Settings::get_default();
        return !settings || settings->property_gtk_enable_animations().get_value();
    }

    double zoom() const override {
        // A stored zoom of 5 counts as 3 and one of 0.1 as 0.5.
        return std::clamp(host_.services().defaults.get(keys::pageZoom), kZoomMin, kZoomMax);
    }

    double paneWidth() const override { return w_.paneWidth(); }

    // The text width after a change that has not been made yet: `column` counts with the state
    // asked for, the other column with the one it has now.
    double comingWidth(SideColumn column, bool collapsed) const override {
        const ColumnSplit& split = w_.split();
        const bool sidebar = column == SideColumn::sidebar ? collapsed : split.collapsed(0);
        const bool list = column == SideColumn::list ? collapsed : split.collapsed(1);
        return textWidth(split.widget().get_width(), sidebar, list, w_.navWidths());
    }

    void recordWidths() override { w_.recordNavWidths(); }

    // A failed call answers with null. The pointer to a result leads into the bridge's own value,
    // so it has to be used or copied within the call.
    void sendHold(const nlohmann::json& payload, std::function<void(const nlohmann::json*)> answer) override {
        host_.call(PageKind::viewHold, payload, [answer = std::move(answer)](const BridgeResult& result) {
            if (!answer) return;
            if (result.ok())
                answer(&result.value());
            else
                answer(nullptr);
        });
    }

    void changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) override {
        w_.changeColumns(forcePaint, std::move(presented), std::move(change));
    }

    void pin(const HoldPlacement& placement) override { w_.pinWeb(placement); }

    // The fit follows the release because columnCollapsed() leaves it out while a slide is
    // running.
    void unpin() override {
        w_.pinWeb(std::nullopt);
        w_.fitNavigation();
    }

    void setCollapsed(SideColumn column, bool collapsed) override { w_.setColumnCollapsed(column, collapsed); }

    void animate(SideColumn column, bool collapsed, std::function<void()> done) override {
        w_.animateColumn(column, collapsed, std::move(done));
    }

    // showListTitle() counts a leaving list as on screen, so the window's title is brought up to
    // date only now.
    void slideEnded(std::optional<SideColumn> left) override {
        if (left == SideColumn::list) host_.synchronizeWindowTitleWithDocumentName();
    }

private:
    WindowColumns& w_;
    WindowColumnsHost& host_;
};

WindowColumns::WindowColumns(WindowColumnsHost& host) : host_(host) {}

WindowColumns::~WindowColumns() = default;

void WindowColumns::build(Gtk::Box& page, Gtk::Box& sidebarSlot, Gtk::Box& listSlot) {
    split_ = std::make_unique<ColumnSplit>();
    split_->setColumns(sidebarSlot, listSlot, host_.editorPane()->widget());
    // Both columns start collapsed, and before collapseChanged is set, so this starting state is
    // not taken for a change to save or share.
    split_->setCollapsed(0, true);
    split_->setCollapsed(1, true);
    page.append(split_->widget());
    // ColumnSlides is given a reference to this host, so the host has to exist first.
    slideHost_ = std::make_unique<WindowSlideHost>(*this);
    slides_ = std::make_unique<ColumnSlides>(*slideHost_, host_.services().scheduler);
    split_->collapseChanged = [this, weak = host_.weakContext()](int column, bool collapsed) {
        if (const auto held = weak.lock()) columnCollapsed(column, collapsed);
    };
    split_->resized = [this, weak = host_.weakContext()] {
        if (const auto held = weak.lock()) saveColumnFrames();
    };
    // Comes last, as it already moves columns and needs the split and its handlers in place.
    placeSidebar(sidebarSlot, listSlot);
}

// `change` runs before this returns; `presented` runs once, later, when either the page has had
// its frames or the wait is over. With no visible page both run at once.
void WindowColumns::changeColumns(bool forcePaint, std::function<void()> presented, std::function<void()> change) {
    if (!host_.attached() || !host_.web() || !host_.editorPane() || !host_.visible()) {
        if (change) change();
        if (presented) presented();
        return;
    }
    // Taken before the change, to tell afterwards whether the page got another size at all.
    const auto before = host_.editorPane()->webSize();
    host_.editorPane()->freezeWeb(true);
    const auto end = host_.services().displayUpdates->begin([this, weak = host_.weakContext()] {
        if (const auto held = weak.lock(); held && host_.editorPane()) host_.editorPane()->freezeWeb(false);
    });
    // The timer and the paint handler hold copies of `finish`; the shared flag makes the second
    // one to arrive do nothing.
    auto once = std::make_shared<bool>(false);
    auto finish = [end, once, presented = std::move(presented)] {
        if (std::exchange(*once, true)) return;
        end();
        if (presented) runGuarded(presented, "column change presented");
    };
    if (change) change();
    // Bounds the wait: if no frame comes, the web view would otherwise stay frozen.
    host_.services().scheduler.after(host_.services().limits.columnPaintWait, finish);
    // The new layout is known once GTK has laid the window out, in the frame after the change.
    auto clock = host_.tabPage()->get_frame_clock();
    if (!clock) {
        finish();
        return;
    }
    // The handler disconnects itself through this shared connection, so it acts on one paint only.
    auto laidOut = std::make_shared<sigc::connection>();
    *laidOut = clock->signal_paint().connect(
        [this, weak = host_.weakContext(), laidOut, finish, forcePaint, before] {
            laidOut->disconnect();
            const auto held = weak.lock();
            // A page of unchanged size has nothing new to paint, so there is no wait for it unless
            // the caller forces one.
            if (!held || !host_.web() || (!forcePaint && host_.editorPane()->webSize() == before)) {
                finish();
                return;
            }
            afterTwoFrames(host_.web()->webView(), finish);
        });
    // Asks for a layout phase, so that a frame comes even if nothing else has called for one.
    clock->request_phase(Gdk::FrameClock::Phase::LAYOUT);
}

// Slides.

void WindowColumns::slide(SideColumn column, bool collapsed) {
    if (slides_) slides_->slide(column, collapsed);
    // The items that show or hide a column are titled by where it is going.
    host_.validateActions();
}

void WindowColumns::settleSlide(SideColumn column, bool collapsed) {
    if (slides_) slides_->settle(column, collapsed);
    host_.validateActions();
}

// Tells where the column is heading rather than how it stands, so commands and titles given during
// a slide go by its target.
bool WindowColumns::shows(SideColumn column) const {
    if (!split_) return false;
    if (slides_) {
        // The state asked for last wins: queued, then pending, then the running animation.
        const auto& queued = slides_->queued();
        // Read from the back, newest first: a list queued to collapse and then to show gives true.
        for (auto it = queued.rbegin(); it != queued.rend(); ++it)
            if (it->first == column) return !it->second;
        if (const auto pending = slides_->pending(); pending && pending->first == column) return !pending->second;
    }
    // Set by animateColumn() while its animation runs; without it the split's own state answers.
    if (const auto& to = slidingTo_[index(column)]) return !*to;
    return !split_->collapsed(index(column));
}

double WindowColumns::paneWidth() const { return host_.editorPane() ? host_.editorPane()->webSize().first : 0; }

void WindowColumns::pinWeb(const std::optional<HoldPlacement>& placement) {
    if (!host_.editorPane()) return;
    if (placement)
        host_.editorPane()->webHold().hold(*placement);
    else
        host_.editorPane()->webHold().release();
}

void WindowColumns::setColumnCollapsed(SideColumn column, bool collapsed) {
    // An unchanged state ends here, so the split is not asked again.
    if (!split_ || split_->collapsed(index(column)) == collapsed) return;
    // Must come before the collapse, since the width of a collapsed column is not recorded.
    recordNavWidths();
    split_->setCollapsed(index(column), collapsed);
}

void WindowColumns::animateColumn(SideColumn column, bool collapsed, std::function<void()> done) {
    const int i = index(column);
    // Set before the animation starts, so that shows() gives the target from the first moment.
    slidingTo_[i] = collapsed;
    split_->animateCollapsed(i, collapsed, host_.services().limits.slideDuration,
                             [this, weak = host_.weakContext(), i, done = std::move(done)] {
                                 // Reset before `done`, which then sees the split's real state;
                                 // `done` runs even if the tab is gone.
                                 if (const auto held = weak.lock()) slidingTo_[i].reset();
                                 if (done) done();
                             });
}

// Widths and tabs.

void WindowColumns::recordNavWidths(const WindowColumns* other) {
    // With `other` given, this tab takes over the widths that one shows.
    const WindowColumns& source = other ? *other : *this;
    if (restoringColumns_ || source.restoringColumns_ || !source.split_) return;
    const ColumnSplit& split = *source.split_;
    for (int column : {0, 1}) {
        const double width = split.width(column);
        // A collapsed column or a width outside the limits leaves the last good width standing, so
        // the column comes back as wide as it was.
        if (split.collapsed(column) || width < split.minimum(column) || width > split.maximum(column)) continue;
        (column == 0 ? navWidths_.tree : navWidths_.list) = width;
    }
}

void WindowColumns::fitNavigation() {
    if (!split_) return;
    host_.windowToolbar().updateListEdge();
    const bool sidebarCollapsed = split_->collapsed(0);
    // The list has a minimum of its own while the sidebar is collapsed.
    split_->setLimits(1, sidebarCollapsed ? kListMinAlone : kListMin, kListMax);
    if (!sidebarCollapsed) split_->setPosition(0, navWidths_.tree);
    if (split_->collapsed(1)) return;
    // Positions count from the left edge of the split: with tree 200 and list 250 the second
    // divider stands at 450, or at 250 when the sidebar is collapsed.
    split_->setPosition(1, navWidths_.list + (sidebarCollapsed ? 0 : navWidths_.tree));
}

NavWidths WindowColumns::savedNavWidths() const {
    return tovra::savedNavWidths(host_.services().defaults, fileViewOf(sidebar_));
}

void WindowColumns::restoreColumnLayout(bool force) {
    if (restoringColumns_ || !split_) return;
    const FileView view = fileViewOf(sidebar_);
    const bool listShows = listMayShow();
    if (autosaveView_ == view) {
        // For the same view the widths are loaded again only when forced, or when the list is to
        // show and its width has not been restored yet; otherwise widths the user has dragged
        // would be lost.
        if (!force && !(listShows && !listWidthRestored_)) return;
    } else {
        // Another view has its own saved list width, so the one loaded before no longer counts.
        listWidthRestored_ = false;
    }
    const NavWidths saved = savedNavWidths();
    // While this is set, recordNavWidths() does nothing, so collapsing the list below cannot
    // overwrite the loaded widths with the split's old ones.
    restoringColumns_ = true;
    autosaveView_ = view;
    navWidths_.tree = saved.tree;
    // A list that stays hidden keeps its width unread; the first restore that shows it loads it.
    if (listShows) {
        navWidths_.list = saved.list;
        listWidthRestored_ = true;
    }
    setColumnCollapsed(SideColumn::list, !listShows);
    fitNavigation();
    restoringColumns_ = false;
}

void WindowColumns::saveColumnFrames() const {
    // No view is set until a layout has been restored, so the starting columns of a new split do
    // not replace the saved frames.
    if (!autosaveView_ || !split_ || restoringColumns_) return;
    const ColumnSplit& split = *split_;
    const double height = split.widget().get_height();
    // A collapsed column takes no room but keeps its width in its frame. With 1000 in all, a
    // sidebar of 200 and a collapsed list of 250, the frames start at 0, 200 and 200, and the page
    // is 800 wide.
    const double sidebar = split.collapsed(0) ? 0 : split.width(0);
    const double list = split.collapsed(1) ? 0 : split.width(1);
    host_.services().defaults.set(keys::columnFrames(*autosaveView_),
                                  {frame(0, split.width(0), height, split.collapsed(0)),
                                   frame(sidebar, split.width(1), height, split.collapsed(1)),
                                   frame(sidebar + list, split.widget().get_width() - sidebar - list, height, false)});
}

// `asked` marks a command of the user, which is spread even from a tab that is not current.
void WindowColumns::shareColumns(bool asked) {
    if (restoringColumns_ || sharingColumns_ || !host_.window()) return;
    // Changes seen in a background tab are not spread.
    if (!asked && !host_.isCurrentTab()) return;
    const auto tabs = host_.otherTabs();
    // Nor are the changes the spreading itself makes in the other tabs.
    for (const auto& tab : tabs)
        if (tab->windowColumns().sharingColumns_) return;
    // Clears the flag on each way out, also when a call below throws.
    struct Sharing {
        explicit Sharing(bool& flag) : flag_(flag) { flag_ = true; }
        ~Sharing() { flag_ = false; }
        bool& flag_;
    } sharing(sharingColumns_);
    const bool sidebarShown = shows(SideColumn::sidebar);
    for (const auto& tab : tabs) {
        WindowColumns& other = tab->windowColumns();
        // Passed on without storing or sliding, as the tab where the change began does both.
        if (other.shows(SideColumn::sidebar) != sidebarShown) other.setSidebar(sidebarShown, std::nullopt, false, false);
        // Lists are matched only where both tabs could show one; a tab in tree view or without a
        // root keeps its column hidden.
        const bool bothLists = sidebar_ && other.sidebar_ && sidebar_->fileView() == FileView::list &&
                               other.sidebar_->fileView() == FileView::list && sidebar_->root() && other.sidebar_->root();
        if (bothLists && other.shows(SideColumn::list) != shows(SideColumn::list)) other.toggleNotesList(false);
    }
}

// Makes this tab look like `origin`. The flag covers the steps up to the sidebar's column, so that
// they are neither saved nor shared while half done.
void WindowColumns::take(const WindowColumns& origin) {
    if (!sidebar_ || !origin.sidebar_) return;
    restoringColumns_ = true;
    sidebar_->setFileView(origin.sidebar_->fileView());
    sidebar_->setNotesListVisible(origin.sidebar_->notesListVisible());
    sidebar_->show(origin.sidebar_->mode(), false);
    setColumnCollapsed(SideColumn::sidebar, !origin.shows(SideColumn::sidebar));
    restoringColumns_ = false;
    navWidths_ = origin.navWidths_;
    // Copied before applyFileView(), whose unforced restore then finds the view unchanged and
    // keeps the copied widths instead of loading the saved ones.
    autosaveView_ = origin.autosaveView_;
    listWidthRestored_ = origin.listWidthRestored_;
    applyFileView();
    fitNavigation();
}

void WindowColumns::refreshSubtitle() { host_.windowToolbar().refreshSubtitle(); }

void WindowColumns::listTitleChanged(std::string title, std::string count) {
    listTitle_ = std::move(title);
    listCount_ = std::move(count);
    refreshSubtitle();
}

// Returns true when the window now carries the list's title, and false when the title is the
// document's.
bool WindowColumns::showListTitle() {
    auto* window = host_.window();
    if (!window) return false;
    // The list counts as on screen until its slide out has ended.
    bool onScreen = shows(SideColumn::list);
    // A list waiting to slide out still counts while its column stands open, and so does one on
    // its way out.
    if (slides_ && split_) {
        const auto pending = slides_->pending();
        onScreen = onScreen || slides_->leaving() == SideColumn::list ||
                   (pending && pending->first == SideColumn::list && pending->second && !split_->collapsed(1));
    }
    const auto document = host_.document();
    if (CountLine::showsListTitle(onScreen, document != nullptr, document && document->filePath(),
                                  document && document->isDocumentEdited(), listTitle_)) {
        listTitleShown_ = true;
        // The tab keeps the document's name; the window shows the list's.
        if (auto* page = host_.tabPage()) window->setTabTitle(*page, host_.title());
        window->gtkWindow().set_title(listTitle_);
        if (auto* toolbar = window->toolbar()) toolbar->setSubtitle(listCount_);
        return true;
    }
    // Only the first call after the list's title was shown puts the document's name back; the flag
    // is cleared before that, so a call coming back here does not repeat it.
    if (std::exchange(listTitleShown_, false)) host_.synchronizeWindowTitleWithDocumentName();
    return false;
}

}  // namespace tovra
