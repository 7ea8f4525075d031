// DocumentCheckWindow.cpp - the link-check window's widgets.
#include "checks/DocumentCheckWindow.hpp"

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "checks/ToolWindow.hpp"
#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"

namespace tovra {

namespace {

using DocumentTaskUI::row;
using DocumentTaskUI::spacer;
using DocumentTaskUI::textLabel;

}  // namespace

// Builds in steps because build() calls weak_from_this(), which gives a usable pointer only once a
// shared_ptr owns the window. recheck() comes last so that its first notification already finds
// the widgets and handlers in place.
std::shared_ptr<DocumentCheckWindow> DocumentCheckWindow::create(std::shared_ptr<JobHost> host, bool folder,
                                                                 CheckRuns::Places places,
                                                                 std::function<void()> detached) {
    auto made = std::shared_ptr<DocumentCheckWindow>(new DocumentCheckWindow());
    made->model_ = std::make_shared<DocumentCheckModel>(std::move(host), folder);
    made->places_ = std::move(places);
    made->detached_ = std::move(detached);
    made->build(folder);
    made->model_->recheck();
    return made;
}

// A run's callback may hold the model a little longer than this window, so the listener is removed
// before the job is cancelled.
DocumentCheckWindow::~DocumentCheckWindow() {
    model_->changed = nullptr;
    model_->cancel();
}

void DocumentCheckWindow::build(bool folder) {
    using Localization::title;
    window_ = std::make_unique<Gtk::Window>();
    window_->set_title(title("Document Check"));
    ToolWindow::frame(*window_, 740, 480, 600, 360);

    summary_ = textLabel(title("Checking…"), false);
    {
        Pango::AttrList attributes;
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::SEMIBOLD);
        attributes.insert(weight);
        // Pango takes sizes in units of 1/PANGO_SCALE point, so this is 15 points.
        auto size = Pango::Attribute::create_attr_size(15 * PANGO_SCALE);
        attributes.insert(size);
        summary_->set_attributes(attributes);
    }
    location_ = textLabel("", true);
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    refresh_ = Gtk::make_managed<Gtk::Button>(title("Check Again"));
    open_ = Gtk::make_managed<Gtk::Button>(title("Open Location"));
    open_->set_sensitive(false);
    empty_ = Gtk::make_managed<Gtk::Label>();
    empty_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    empty_->set_justify(Gtk::Justification::CENTER);
    empty_->set_halign(Gtk::Align::CENTER);
    empty_->set_valign(Gtk::Align::CENTER);
    // The label lies over the table; without this it would take clicks meant for the rows below.
    empty_->set_can_target(false);
    empty_->set_margin_start(16);
    empty_->set_margin_end(16);

    auto scopes = Gtk::StringList::create({title("This Document"), title("Folder")});
    scope_ = Gtk::make_managed<Gtk::DropDown>(scopes);
    // Set before the change handler is connected, so the initial choice starts no run.
    scope_->set_selected(folder ? 1 : 0);
    setAccessibleLabel(*scope_, title("Check scope"));

    // The handlers below live in widgets this window owns. A shared pointer in them would form a
    // cycle and keep the window alive for good.
    const std::weak_ptr<DocumentCheckWindow> weak = weak_from_this();
    const auto fontSize = DocumentTaskUI::systemFontSize();
    results_ = DocumentTaskUI::table({
        {"issue", title("Issue"), 430,
         [weak, fontSize](unsigned position) -> Gtk::Widget* {
             // A cell can be asked for after the window has gone or the report was reset; it then
             // gets no widget.
             const auto self = weak.lock();
             const auto row = self ? self->model_->row(position) : std::nullopt;
             if (!row) return nullptr;
             return DocumentTaskUI::cell(row->title, row->target, std::string("exclamationmark.triangle"),
                                         Pango::EllipsizeMode::MIDDLE, fontSize);
         }},
        {"location", title("Location"), 210,
         [weak, fontSize](unsigned position) -> Gtk::Widget* {
             const auto self = weak.lock();
             const auto row = self ? self->model_->row(position) : std::nullopt;
             if (!row) return nullptr;
             return DocumentTaskUI::cell(row->file, row->line, std::nullopt, Pango::EllipsizeMode::MIDDLE, fontSize);
         }},
    });
    setAccessibleLabel(*results_.view, title("Document check results"));
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_child(*DocumentTaskUI::scrolled(*results_.view, 140, true));
    overlay->add_overlay(*empty_);

    auto* note = textLabel(title("Web links and remote images are not checked."), true);
    note->set_hexpand(true);
    DocumentTaskUI::layout({row({scope_, spacer(), spinner_, refresh_}), location_, summary_, overlay, row({note, open_})},
                           *window_);

    scope_->property_selected().signal_changed().connect([weak] {
        const auto self = weak.lock();
        // refresh() and rescope() also move this selection, and the flag keeps those changes from
        // starting a run.
        if (!self || self->settingScope_) return;
        // Index 1 is "Folder", by the order of the string list above.
        self->model_->folder = self->scope_->get_selected() == 1;
        self->model_->recheck();
    });
    refresh_->signal_clicked().connect([weak] {
        if (const auto self = weak.lock()) self->model_->recheck();
    });
    open_->signal_clicked().connect([weak] {
        if (const auto self = weak.lock()) self->openLocation();
    });
    results_.selection->property_selected().signal_changed().connect([weak] {
        // Selecting a row enables the button only when no run is going on, as a run has no report
        // to open from.
        if (const auto self = weak.lock()) self->open_->set_sensitive(!self->model_->busy() && self->results_.selected());
    });
    // The keys start on the first row without choosing it: the first Down chooses it.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the handler sees Down before the focused table does.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [weak](guint keyval, guint, Gdk::ModifierType state) {
            const auto self = weak.lock();
            // Steps in only for the first Down with nothing selected. Returning false passes other
            // keys on, so the table moves the selection itself from then on.
            if (!self || keyval != GDK_KEY_Down || self->results_.selected() || self->model_->rows() == 0) return false;
            self->results_.selection->set_selected(0);
            return true;
        },
        false);
    results_.view->add_controller(keys);
    // Return and a double click on a row.
    results_.view->signal_activate().connect([weak](guint position) {
        const auto self = weak.lock();
        if (!self) return;
        // openLocation() works from the selection, so the activated row must be selected first.
        self->results_.selection->set_selected(position);
        self->openLocation();
    });
    // Ties the model's notifications to refresh() and logResult(); it must be done before create()
    // starts the first run.
    ToolWindow::follow(*window_, *model_, weak, &DocumentCheckWindow::refresh, &DocumentCheckWindow::logResult);
    window_->set_default_widget(*open_);
}

// Brings the widgets in line with the model, both when a run starts and when it ends. The scope is
// locked during a run.
void DocumentCheckWindow::refresh() {
    const bool busy = model_->busy();
    ToolWindow::showHead(*model_, *summary_, *location_, *spinner_, *refresh_);
    empty_->set_text(model_->empty());
    empty_->set_visible(!model_->empty().empty());
    scope_->set_sensitive(!busy);
    // set_selected() emits its signal at once when the value changes, so the flag has to enclose
    // the call; otherwise showing the scope would start another check.
    settingScope_ = true;
    scope_->set_selected(model_->folder ? 1 : 0);
    settingScope_ = false;
    results_.reload(model_->rows());
    // Off until a row is chosen among the reloaded ones.
    open_->set_sensitive(false);
    // The keys go to the results, where Down reaches the first issue and Return opens it.
    if (!busy && model_->rows() > 0 && window_->is_active()) results_.view->grab_focus();
}

void DocumentCheckWindow::logResult() const {
    nlohmann::json rows = nlohmann::json::array();
    for (unsigned i = 0; i < model_->rows(); ++i)
        if (const auto issue = model_->issue(i))
            rows.push_back({{"file", issue->file}, {"line", issue->line}, {"code", issue->code}, {"target", issue->target}});
    // The text goes through "%s" because paths and targets may contain percent signs, which
    // g_debug would otherwise read as format directives.
    g_debug("%s", nlohmann::json{{"event", "documentCheck"}, {"summary", model_->summary()}, {"rows", rows}}.dump().c_str());
}

// Runs again even when the scope is unchanged. With the flag set, moving the drop-down starts
// nothing, so the recheck() below is the single run.
void DocumentCheckWindow::rescope(bool folder) {
    model_->folder = folder;
    settingScope_ = true;
    scope_->set_selected(folder ? 1 : 0);
    settingScope_ = false;
    model_->recheck();
}

void DocumentCheckWindow::present() { window_->present(); }

// Reached from the button and from row activation. Nothing opens without a selected issue or once
// the editor's document is gone.
void DocumentCheckWindow::openLocation() {
    const auto selected = results_.selected();
    const auto issue = selected ? model_->issue(*selected) : std::nullopt;
    if (!issue || !model_->editorAlive()) return;
    CheckRuns::open(*issue, places_);
}

// Stops the run and hides the window before giving up the slot.
void DocumentCheckWindow::close() {
    model_->cancel();
    window_->hide();
    // Clearing the slot may drop the last hold of this window.
    if (auto detached = std::exchange(detached_, nullptr)) detached();
}

}  // namespace tovra
