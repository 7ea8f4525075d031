// PagePreviewWindow.cpp - the preview window's widgets, its refreshes and its temporary files.
#include "export/PagePreviewWindow.hpp"

#include <gtkmm.h>

#include <nlohmann/json.hpp>


#include "doctools/DocumentTaskUI.hpp"
#include "export/ExportFeature.hpp"
#include "export/PageColumn.hpp"
#include "export/PopplerLibrary.hpp"
#include "platform/PathNames.hpp"
#include "platform/ScratchFolder.hpp"
#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "ui/StyleSheet.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

constexpr int kSidebarMin = 300;
// Gtk::Paned knows a least width for a child through its size request but no greatest one, so a
// handler in `build` holds the divider to this.
constexpr int kSidebarMax = 420;
/// How far above an issue the pages scroll to, in points.
constexpr double kIssueMargin = 24;

// A new random name for each refresh lets the next PDF be written while the file of the one on
// show still exists.
std::string previewName() {
    gchar* uuid = g_uuid_string_random();
    std::string id = uuid;
    g_free(uuid);
    for (auto& c : id) c = char(g_ascii_toupper(c));
    return "Tovra Page Preview " + id + ".pdf";
}

// The style sheet's selector and the scroller's class are both made from this constant, so they
// cannot drift apart.
constexpr const char* kPageAreaClass = "tovra-page-area";

// White pages on a darker ground, in light and dark themes alike.
void installStyle() {
    addStyleSheet(std::string("scrolledwindow.") + kPageAreaClass + " { background-color: alpha(currentColor, 0.25); }");
}

std::string icon(const char* symbol) {
    return std::string(DocumentTaskUI::iconName(symbol));
}

}  // namespace

// Building is separate from constructing because `build` and `refresh` call weak_from_this(),
// which yields an empty pointer until a shared_ptr owns the object. The first export starts here,
// before the caller has the window.
std::shared_ptr<PagePreviewWindow> PagePreviewWindow::create(std::weak_ptr<ExportFeature> editor, Options options) {
    auto made = std::shared_ptr<PagePreviewWindow>(new PagePreviewWindow());
    made->editor_ = std::move(editor);
    made->options_ = std::move(options);
    // This may still leave no folder; `refresh` then shows the failure state.
    if (!made->options_.scratch) made->options_.scratch = ScratchFolder::open();
    made->build();
    made->refresh();
    return made;
}

// Covers a window dropped without `close`. After a `close` the path is already cleared and nothing
// is left to do.
PagePreviewWindow::~PagePreviewWindow() {
    dropFile();
}

// Makes the widgets and connects them. It has to come before any refresh, as the other methods use
// the widget pointers without checking them.
void PagePreviewWindow::build() {
    using Localization::title;
    window_ = std::make_unique<Gtk::ApplicationWindow>();
    auto& window = *window_;
    window.set_title(title("Page Preview"));
    window.set_default_size(1040, 760);
    window.set_size_request(680, 420);
    window.set_hide_on_close(true);
    window.set_show_menubar(true);

    auto* header = Gtk::make_managed<Gtk::HeaderBar>();
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    titles->set_valign(Gtk::Align::CENTER);
    auto* heading = Gtk::make_managed<Gtk::Label>(window.get_title());
    heading->add_css_class("title");
    subtitle_ = Gtk::make_managed<Gtk::Label>();
    subtitle_->add_css_class("subtitle");
    subtitle_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    subtitle_->set_visible(false);
    titles->append(*heading);
    titles->append(*subtitle_);
    header->set_title_widget(*titles);
    sidebarToggle_ = Gtk::make_managed<Gtk::ToggleButton>();
    sidebarToggle_->set_icon_name("sidebar-show-symbolic");
    sidebarToggle_->set_tooltip_text(title("Show Sidebar"));
    sidebarToggle_->set_active(true);
    header->pack_start(*sidebarToggle_);
    auto* exportButton = Gtk::make_managed<Gtk::Button>(title("Export PDF…"));
    refreshButton_ = Gtk::make_managed<Gtk::Button>();
    refreshButton_->set_icon_name("view-refresh-symbolic");
    refreshButton_->set_tooltip_text(title("Refresh"));
    setAccessibleLabel(*refreshButton_, title("Refresh"));
    header->pack_end(*exportButton);
    header->pack_end(*refreshButton_);
    window.set_titlebar(*header);

    split_ = Gtk::make_managed<Gtk::Paned>(Gtk::Orientation::HORIZONTAL);
    split_->set_start_child(*sidebar());
    split_->set_end_child(*pageArea());
    split_->set_resize_start_child(false);
    split_->set_shrink_start_child(false);
    split_->set_shrink_end_child(false);
    split_->set_position(kSidebarMin);
    window.set_child(*split_);

    // The handlers hold weak pointers because this object owns the window: a strong one in a
    // handler would form a cycle and keep both alive for good.
    const std::weak_ptr<PagePreviewWindow> weak = weak_from_this();
    split_->property_position().signal_changed().connect([weak] {
        const auto self = weak.lock();
        // Setting the position raises this signal once more, but the value then equals the maximum
        // and the handler stops.
        if (self && self->split_->get_position() > kSidebarMax) self->split_->set_position(kSidebarMax);
    });
    sidebarToggle_->signal_toggled().connect([weak] {
        if (const auto self = weak.lock()) self->split_->get_start_child()->set_visible(self->sidebarToggle_->get_active());
    });
    refreshButton_->signal_clicked().connect([weak] {
        if (const auto self = weak.lock()) self->refresh();
    });
    exportButton->signal_clicked().connect([weak] {
        if (const auto self = weak.lock()) self->exportPDF();
    });
    // File ▸ Print and File ▸ Page Preview answer for the preview while it is in front.
    window.add_action("printDocument", [weak] {
        if (const auto self = weak.lock()) self->printDocument();
    });
    window.add_action("showPagePreview", [weak] {
        if (const auto self = weak.lock()) self->refresh();
    });
    window.signal_close_request().connect(
        [weak] {
            if (const auto self = weak.lock()) {
                self->close();
                // The window goes on the next turn, outside its own signal.
                Glib::signal_idle().connect_once([self] {});
            }
            // True ends the request here, since `close` has already hidden the window. The `false`
            // below places this handler before the default one, so that its answer counts.
            return true;
        },
        false);
    if (options_.application) options_.application->add_window(window);
}

// The list model holds just one empty string per issue. The texts come from `issues_` by position
// when a row is bound, so `issues_` must be filled before the model changes.
Gtk::Widget* PagePreviewWindow::sidebar() {
    using Localization::title;
    summary_ = Gtk::make_managed<Gtk::Label>();
    summary_->set_xalign(0);
    summary_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    {
        Pango::AttrList attributes;
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::SEMIBOLD);
        attributes.insert(weight);
        summary_->set_attributes(attributes);
    }
    summary_->set_visible(false);

    rows_ = Gtk::StringList::create({});
    selection_ = Gtk::SingleSelection::create(rows_);
    // Without these two settings GTK would select the first row by itself, and the pages would
    // scroll to an issue nobody chose.
    selection_->set_autoselect(false);
    selection_->set_can_unselect(true);
    const std::weak_ptr<PagePreviewWindow> weak = weak_from_this();
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_bind().connect([weak](const Glib::RefPtr<Gtk::ListItem>& item) {
        const auto self = weak.lock();
        const auto position = item->get_position();
        // A row without an issue behind it, or one bound while the window is going away, is left
        // blank.
        if (!self || position >= self->issues_.size()) return item->unset_child();
        const auto& issue = self->issues_[position];
        auto* cell = DocumentTaskUI::cell(issue.title, issue.detail, std::string("exclamationmark.triangle"),
                                          Pango::EllipsizeMode::END, DocumentTaskUI::systemFontSize() - 2);
        cell->set_size_request(-1, DocumentTaskUI::kRowHeight);
        item->set_child(*cell);
    });
    // Cells are not reused: unbinding drops the cell and the next binding builds a new one from
    // the issue then at that position.
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) { item->unset_child(); });
    list_ = Gtk::make_managed<Gtk::ListView>(selection_, factory);
    list_->add_css_class("navigation-sidebar");
    setAccessibleLabel(*list_, title("Issues"));
    list_->signal_activate().connect([weak](guint position) {
        const auto self = weak.lock();
        if (!self) return;
        // `showInDocument` reads the selection, so the activated row is selected first.
        self->selection_->set_selected(position);
        self->showInDocument();
    });
    selection_->property_selected().signal_changed().connect([weak] {
        if (const auto self = weak.lock()) self->selectionChanged();
    });

    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_has_frame(false);
    scroller->set_child(*list_);
    scroller->set_vexpand(true);
    scroller->set_hexpand(true);

    showButton_ = Gtk::make_managed<Gtk::Button>(title("Show in Document"));
    showButton_->set_halign(Gtk::Align::CENTER);
    showButton_->set_sensitive(false);
    showButton_->set_visible(false);
    showButton_->signal_clicked().connect([weak] {
        if (const auto self = weak.lock()) self->showInDocument();
    });

    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    stack->set_margin_top(8);
    stack->set_margin_bottom(12);
    stack->set_margin_start(12);
    stack->set_margin_end(12);
    stack->append(*summary_);
    stack->append(*scroller);
    stack->append(*showButton_);

    empty_ = std::make_unique<EmptyStateView>();
    auto* pane = Gtk::make_managed<Gtk::Overlay>();
    pane->set_child(*stack);
    // The empty state lies over the list and the list stays in place beneath it, so `showEmpty`
    // has no list to take down or rebuild.
    pane->add_overlay(empty_->widget());
    pane->set_size_request(kSidebarMin, -1);
    return pane;
}

Gtk::Widget* PagePreviewWindow::pageArea() {
    using Localization::title;
    scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_hexpand(true);
    scroller_->set_vexpand(true);
    installStyle();
    scroller_->add_css_class(kPageAreaClass);
    // The column works with the scroller's own vertical adjustment, so the scroller has to exist
    // first.
    pages_ = Gtk::make_managed<PageColumn>(scroller_->get_vadjustment());
    scroller_->set_child(*pages_);
    setAccessibleLabel(*pages_, title("Pages"));
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    spinner_->set_halign(Gtk::Align::CENTER);
    spinner_->set_valign(Gtk::Align::CENTER);
    spinner_->set_size_request(32, 32);
    spinner_->set_visible(false);
    auto* area = Gtk::make_managed<Gtk::Overlay>();
    area->set_child(*scroller_);
    area->add_overlay(*spinner_);
    return area;
}

// Does nothing once closed: the window has been taken out of the application by then and is not
// brought back.
void PagePreviewWindow::present() {
    if (window_ && !closed_) window_->present();
}

// An empty text hides the label, and `subtitle` reads that visibility.
void PagePreviewWindow::setSubtitle(const std::string& text) {
    subtitle_->set_text(text);
    subtitle_->set_visible(!text.empty());
}

void PagePreviewWindow::showEmpty(std::optional<EmptyStateContent> content) {
    if (content)
        empty_->show(*content);
    else
        empty_->hide();
    // Moved from last, after the view has been given the content. The copy kept here lets `show`
    // log which state is on display.
    emptyShown_ = std::move(content);
}

// Exports the document to a new temporary PDF and shows it once the export reports back. A call
// during a running export, after closing or without an editor is dropped, not queued.
void PagePreviewWindow::refresh() {
    const auto editor = editor_.lock();
    if (!editor || busy_ || closed_) return;
    busy_ = true;
    refreshButton_->set_sensitive(false);
    setSubtitle(Localization::title("Refreshing…"));
    // The spinner is for a window without pages; on later refreshes the old pages stay readable
    // until the new ones come.
    if (pages_->pageCount() == 0) {
        spinner_->set_visible(true);
        spinner_->start();
    }
    const auto name = editor->exportName();
    const auto fileName = previewName();
    const auto scratch = options_.scratch;
    if (!scratch) return notCreated(name);
    const auto target = scratch->path() / fileName;
    // The check's list waits for the outcome; without a check it stays none.
    auto kept = std::make_shared<std::optional<std::vector<PageIssue>>>();
    const std::weak_ptr<PagePreviewWindow> weak = weak_from_this();
    // The callbacks hold the window weakly but the scratch folder strongly, so the file can still
    // be removed when the window has gone in the meantime.
    editor->exportDocument(
        ExportFormat{ExportFormat::Kind::pdf}, target, std::nullopt,
        [kept](std::optional<std::vector<PageIssue>> issues) { *kept = std::move(issues); },
        [weak, kept, scratch, fileName, target, name](std::optional<AppError> error) {
            const auto self = weak.lock();
            // `close` clears `busy_`, so a cleared flag here means that nobody waits for this
            // result any more, and its file is removed.
            if (!self || !self->busy_) {
                scratch->remove(fileName);
                return;
            }
            self->busy_ = false;
            self->refreshButton_->set_sensitive(true);
            self->spinner_->stop();
            self->spinner_->set_visible(false);
            PopplerDocument* pdf = nullptr;
            // Poppler's own error is not asked for: a null document is enough, and it ends in the
            // same state as a failed export.
            if (!error) pdf = poppler().document_new_from_file(fileUri(target).c_str(), nullptr, nullptr);
            if (!pdf) {
                scratch->remove(fileName);
                return self->notCreated(name);
            }
            self->show(pdf, target, std::move(*kept), name);
            // Gives back the reference that opening the document handed to this callback.
            g_object_unref(pdf);
        });
}

// Ends a refresh without a result. Pages and file of an earlier preview are left alone, so they
// can still be read next to the failure message. The busy state is reset here as well because
// `refresh` also comes straight here when there is no scratch folder.
void PagePreviewWindow::notCreated(const std::string& name) {
    busy_ = false;
    refreshButton_->set_sensitive(true);
    spinner_->stop();
    spinner_->set_visible(false);
    setSubtitle(name);
    summary_->set_visible(false);
    showButton_->set_visible(false);
    showEmpty(EmptyStateContent{.icon = icon("exclamationmark.triangle"), .title = Localization::title("Preview Not Created")});
    g_debug("page preview: not created");
}

// Replaces pages, file, issues and texts in one go. `document` must be a PopplerDocument. `issues`
// has three states: none when the pages were not checked, empty when nothing was found, otherwise
// the list.
void PagePreviewWindow::show(void* document, const fs::path& at, std::optional<std::vector<PageIssue>> issues,
                             const std::string& name) {
    auto* pdf = static_cast<PopplerDocument*>(document);
    // The reader's place: the same page, or the last when there are fewer now, at the same height.
    const auto was = pages_->place();
    pages_->setDocument(pdf);
    // The old file goes after the column has turned to the new document, and `file_` then names
    // the one to remove next.
    const auto previous = std::exchange(file_, at);
    if (previous && options_.scratch) options_.scratch->remove(previous->filename().string());
    const int count = pages_->pageCount();
    if (was && count > 0) {
        // With the reader on page index 7 and five pages left, this gives min(4, 7) = 4. The
        // height is limited likewise, in case the new page is shorter.
        const int page = std::min(count - 1, was->page);
        pages_->goTo({page, std::min(pages_->pageHeight(page), was->y)});
    } else {
        // Heights count upwards from the page's bottom, so 1e9 lies far above the top edge of the
        // first page.
        pages_->goTo({0, 1e9});
    }

    // Moving the list out leaves the optional itself filled, so the tests of `issues` further down
    // still tell whether a check ran.
    issues_ = issues ? std::move(*issues) : std::vector<PageIssue>{};
    std::vector<Glib::ustring> rows(issues_.size(), "");
    // Swaps all rows in one step, which binds the visible ones again even if the number of issues
    // is the same.
    rows_->splice(0, rows_->get_n_items(), rows);
    selection_->unselect_all();
    // Set by hand, because `selectionChanged` does not run when nothing was selected before.
    showButton_->set_sensitive(false);
    // The count first: the name goes in as it is.
    auto subtitle = Localization::formatCount("%@ · %lld page", "%@ · %lld pages", count);
    if (const auto at = subtitle.find("%@"); at != std::string::npos) subtitle.replace(at, 2, name);
    setSubtitle(subtitle);
    const bool listed = issues && !issues_.empty();
    summary_->set_text(listed ? Localization::formatCount("%lld issue", "%lld issues", std::int64_t(issues_.size())) : "");
    summary_->set_visible(listed);
    showButton_->set_visible(listed);
    if (listed)
        showEmpty(std::nullopt);
    else if (issues)
        showEmpty(EmptyStateContent{.icon = icon("checkmark.circle"), .title = Localization::title("No Issues")});
    else
        showEmpty(EmptyStateContent{.icon = icon("exclamationmark.triangle"), .title = Localization::title("Pages Not Checked")});
    // When no issues are listed, one of the two branches above has just filled `emptyShown_`, so
    // reading it here needs no check.
    g_debug("page preview: %s; %s", subtitle_->get_text().c_str(),
            listed ? summary_->get_text().c_str() : emptyShown_->title.c_str());
}

// The button needs a source line and scrolling needs a page, and the two are judged apart: an
// issue with a line but no valid page enables the button and leaves the pages where they are.
void PagePreviewWindow::selectionChanged() {
    const auto row = selection_->get_selected();
    if (row == GTK_INVALID_LIST_POSITION || row >= issues_.size()) return showButton_->set_sensitive(false);
    const auto& issue = issues_[row];
    showButton_->set_sensitive(issue.line >= 1);
    if (!issue.page || *issue.page < 1 || *issue.page > pages_->pageCount()) return;
    // An issue without a height is at the page's top.
    const int page = *issue.page - 1;
    // Adding moves the target up the page: an issue at 500 scrolls to 524, which leaves some of
    // the text above it in view.
    pages_->goTo({page, issue.y.value_or(pages_->pageHeight(page)) + kIssueMargin});
}

// Checks row and line again because activating a row comes here directly, past the button's
// enabled state.
void PagePreviewWindow::showInDocument() {
    const auto row = selection_->get_selected();
    if (row == GTK_INVALID_LIST_POSITION || row >= issues_.size()) return;
    const auto& issue = issues_[row];
    const auto editor = editor_.lock();
    if (issue.line < 1 || !editor) return;
    editor->revealInDocument(issue);
}

// Starts a new export through the editor, which asks for the target; the preview's temporary file
// is not copied.
void PagePreviewWindow::exportPDF() {
    const auto editor = editor_.lock();
    if (!editor) return;
    editor->presentEditor();
    editor->askAndExport(ExportFormat{ExportFormat::Kind::pdf});
}

// Printing too goes through the editor and its document, not through the PDF on show.
void PagePreviewWindow::printDocument() {
    const auto editor = editor_.lock();
    if (!editor) return;
    editor->presentEditor();
    editor->printDocument();
}

// The flag is set first, so that a second call from a handler returns at once. The pages let go of
// the document before its file is removed, and clearing `busy_` tells a running export to discard
// its result.
void PagePreviewWindow::close() {
    if (closed_) return;
    closed_ = true;
    pages_->setDocument(nullptr);
    dropFile();
    busy_ = false;
    window_->set_visible(false);
    if (options_.application) options_.application->remove_window(*window_);
    // Clearing the slot may drop the last hold of this object.
    if (auto detached = std::exchange(options_.detached, nullptr)) detached();
}

void PagePreviewWindow::dropFile() {
    // Taking the path out of `file_` makes a repeated call harmless. Just the file's name is
    // passed, as the scratch folder removes by name.
    if (const auto previous = std::exchange(file_, std::nullopt); previous && options_.scratch)
        options_.scratch->remove(previous->filename().string());
}

std::string PagePreviewWindow::subtitle() const { return subtitle_->get_visible() ? subtitle_->get_text() : ""; }
// A hidden summary can still hold its last text, since `notCreated` hides the label without
// clearing it; `summaryShown` tells whether it is on display.
std::string PagePreviewWindow::summary() const { return summary_->get_text(); }
bool PagePreviewWindow::summaryShown() const { return summary_->get_visible(); }
bool PagePreviewWindow::showEnabled() const { return showButton_->get_sensitive(); }
bool PagePreviewWindow::showShown() const { return showButton_->get_visible(); }
int PagePreviewWindow::pageCount() const { return pages_->pageCount(); }

// Goes through the selection model, so a changed selection scrolls the pages and sets the button
// just as a click does.
void PagePreviewWindow::select(std::optional<unsigned> row) {
    if (row)
        selection_->set_selected(*row);
    else
        selection_->unselect_all();
}

std::optional<PagePreviewWindow::Place> PagePreviewWindow::place() const {
    const auto at = pages_->place();
    if (!at) return std::nullopt;
    return Place{at->page, at->y};
}

void PagePreviewWindow::goTo(Place place) { pages_->goTo({place.page, place.y}); }

bool PagePreviewWindow::settled() const { return pages_->settled(); }

}  // namespace tovra
