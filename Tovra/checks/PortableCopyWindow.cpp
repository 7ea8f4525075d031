// PortableCopyWindow.cpp - the portable-copy window's widgets and its save panel.
#include "checks/PortableCopyWindow.hpp"

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "checks/PortableCopy.hpp"
#include "checks/ToolWindow.hpp"
#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"

namespace tovra {

namespace {

using DocumentTaskUI::row;
using DocumentTaskUI::scrolled;
using DocumentTaskUI::spacer;
using DocumentTaskUI::textLabel;

// Adapts PortableCopy::write to the Writer shape and is the default when `create` gets no writer.
// It runs on a worker thread, so it must touch no widget.
void writeCopy(const PortableCopyPlan& plan, const DocumentCheckSnapshot& snapshot, const std::filesystem::path& to,
               bool zip, GCancellable* cancellable) {
    PortableCopy::write(plan, snapshot, to, zip, cancellable);
}

}  // namespace

// The object needs a shared owner before `build` runs, because `weak_from_this` gives an empty
// pointer without one, and every signal handler would then do nothing. The private constructor
// rules out `make_shared`, hence the plain `new`.
std::shared_ptr<PortableCopyWindow> PortableCopyWindow::create(std::shared_ptr<JobHost> host, CheckRuns::Places places,
                                                               std::function<void()> detached,
                                                               PortableCopyModel::Writer writer) {
    auto made = std::shared_ptr<PortableCopyWindow>(new PortableCopyWindow());
    made->model_ = std::make_shared<PortableCopyModel>(std::move(host), writer ? std::move(writer) : writeCopy);
    // Copied out before the next line moves `places` away.
    made->model_->reveal = places.reveal;
    made->places_ = std::move(places);
    made->detached_ = std::move(detached);
    made->build();
    // Comes last: `build` has hooked up `changed` and `shown` by now, so what the first check
    // reports reaches finished widgets.
    made->model_->recheck();
    return made;
}

// The weak pointers held by the handlers have already expired here. `changed` is cleared before
// the cancel, so nothing the cancel sets off calls back into a window being torn down. The save
// panel is hidden on its own, since it is no child widget of the window.
PortableCopyWindow::~PortableCopyWindow() {
    model_->changed = nullptr;
    model_->cancel();
    if (chooser_) chooser_->hide();
}

void PortableCopyWindow::build() {
    using Localization::title;
    window_ = std::make_unique<Gtk::Window>();
    window_->set_title(title("Portable Copy"));
    ToolWindow::frame(*window_, 780, 620, 650, 520);

    const std::weak_ptr<PortableCopyWindow> weak = weak_from_this();
    const auto fontSize = DocumentTaskUI::systemFontSize();
    documents_ = DocumentTaskUI::table(
        {
            {"include", title("Include"), 58,
             [weak](unsigned position) -> Gtk::Widget* {
                 // Cells are built on demand from a position alone and read the model afresh, so a
                 // position past the end of a list that has since shrunk yields no widget.
                 const auto self = weak.lock();
                 if (!self) return nullptr;
                 const auto& model = *self->model_;
                 const auto rows = model.documentRows();
                 if (position >= rows.size()) return nullptr;
                 auto* box = Gtk::make_managed<Gtk::Box>();
                 auto* check = Gtk::make_managed<Gtk::CheckButton>();
                 // Rows follow the snapshot's order, so one position serves both lists. The
                 // selection holds document paths, not the display paths shown in the row.
                 check->set_active(model.selected().contains(model.snapshot()->input.documents[position].path));
                 // The model ignores a toggle while busy, so a live box could show a tick that the
                 // selection lacks.
                 check->set_sensitive(!model.busy());
                 check->set_halign(Gtk::Align::CENTER);
                 check->set_hexpand(true);
                 setAccessibleLabel(*check, title("Include ") + rows[position]);
                 // Connected only after `set_active`, so setting the initial tick does not count
                 // as a toggle and start another plan each time the table reloads. The raw `check`
                 // is valid inside the handler because the button itself emits the signal.
                 check->signal_toggled().connect([weak, position, check] {
                     if (const auto self = weak.lock()) self->model_->toggle(position, check->get_active());
                 });
                 box->append(*check);
                 return box;
             }},
            {"document", title("Document"), 600,
             [weak, fontSize](unsigned position) -> Gtk::Widget* {
                 const auto self = weak.lock();
                 const auto rows = self ? self->model_->documentRows() : std::vector<std::string>{};
                 if (position >= rows.size()) return nullptr;
                 return DocumentTaskUI::cell(rows[position], "", std::nullopt, Pango::EllipsizeMode::MIDDLE, fontSize);
             }},
        },
        28);
    setAccessibleLabel(*documents_.view, title("Documents to include"));
    // Makes the cell builder for either column of the contents table: `status` picks the status
    // text, otherwise the file with its detail and symbol.
    const auto contentCell = [weak, fontSize](bool status) {
        return [weak, fontSize, status](unsigned position) -> Gtk::Widget* {
            const auto self = weak.lock();
            const auto rows = self ? self->model_->contentRows() : std::vector<PortableCopyModel::ContentRow>{};
            if (position >= rows.size()) return nullptr;
            const auto& row = rows[position];
            if (status) return DocumentTaskUI::cell(row.status, "", std::nullopt, Pango::EllipsizeMode::MIDDLE, fontSize);
            return DocumentTaskUI::cell(row.file, row.detail, row.symbol, Pango::EllipsizeMode::MIDDLE, fontSize);
        };
    };
    contents_ = DocumentTaskUI::table({
        {"file", title("Copy Contents"), 440, contentCell(false)},
        {"status", title("Status"), 240, contentCell(true)},
    });
    setAccessibleLabel(*contents_.view, title("Files and issues in the portable copy"));
    contents_.view->signal_activate().connect([weak](guint position) {
        const auto self = weak.lock();
        if (!self) return;
        const auto rows = self->model_->contentRows();
        // Only issue rows lead anywhere; activating a row for a copied file does nothing.
        if (position < rows.size() && rows[position].issue) CheckRuns::open(*rows[position].issue, self->places_);
    });

    location_ = textLabel("", true);
    summary_ = textLabel(title("Checking…"), false);
    summary_->set_ellipsize(Pango::EllipsizeMode::END);
    {
        Pango::AttrList attributes;
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::SEMIBOLD);
        attributes.insert(weight);
        // Pango counts sizes in units of 1/PANGO_SCALE point, so this is 15 points. Neither
        // attribute sets a range, so both cover the whole label and still apply when `showHead`
        // replaces its text.
        auto size = Pango::Attribute::create_attr_size(15 * PANGO_SCALE);
        attributes.insert(size);
        summary_->set_attributes(attributes);
    }
    auto* note = textLabel(title("Includes unsaved changes. Web links and remote images remain online."), true);
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    // The order matters: `chooseDestination` takes index 1 as the archive and anything else as the
    // folder.
    format_ = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create({title("Folder"), title("ZIP Archive")}));
    setAccessibleLabel(*format_, title("Copy format"));
    create_ = Gtk::make_managed<Gtk::Button>(title("Create Copy…"));
    create_->set_sensitive(false);
    create_->add_css_class("suggested-action");
    refresh_ = Gtk::make_managed<Gtk::Button>(title("Check Again"));
    includeLinked_ = Gtk::make_managed<Gtk::Button>(title("Include Linked Documents"));
    includeLinked_->set_sensitive(false);

    DocumentTaskUI::layout({location_, row({includeLinked_, spacer(), spinner_, refresh_}),
                            scrolled(*documents_.view, 140, false), summary_, scrolled(*contents_.view, 150, true), note,
                            row({format_, spacer(), create_})},
                           *window_);

    refresh_->signal_clicked().connect([weak] {
        if (const auto self = weak.lock()) self->model_->recheck();
    });
    includeLinked_->signal_clicked().connect([weak] {
        if (const auto self = weak.lock()) self->model_->selectLinked();
    });
    create_->signal_clicked().connect([weak] {
        if (const auto self = weak.lock()) self->chooseDestination();
    });
    // Must follow the creation of the widgets, as `refresh` uses them all without a null check.
    ToolWindow::follow(*window_, *model_, weak, &PortableCopyWindow::refresh, &PortableCopyWindow::logResult);
    window_->set_default_widget(*create_);
}

// Runs on each change of the model and takes every state from it, keeping none here. The tables
// get only their new row counts; their cells then ask the model for the content.
void PortableCopyWindow::refresh() {
    const bool busy = model_->busy();
    ToolWindow::showHead(*model_, *summary_, *location_, *spinner_, *refresh_);
    documents_.view->set_sensitive(!busy);
    create_->set_sensitive(model_->createEnabled());
    includeLinked_->set_sensitive(model_->includeLinkedEnabled());
    documents_.reload(unsigned(model_->documentRows().size()));
    contents_.reload(unsigned(model_->contentRows().size()));
}

void PortableCopyWindow::logResult() const {
    // Starts as an array so that a result without rows logs [] rather than null.
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : model_->contentRows()) rows.push_back({{"file", row.file}, {"status", row.status}});
    // The text goes through "%s" because a file name may hold a percent sign, which would
    // otherwise be read as a format.
    g_debug("%s", nlohmann::json{{"event", "portableCopy"}, {"summary", model_->summary()}, {"rows", rows}}.dump().c_str());
}

// `chooser_` does two jobs: it keeps the native panel alive while it is open, and it marks that
// one is open, so a second request is ignored. The enabled state is tested again because callers
// other than the button can get here.
void PortableCopyWindow::chooseDestination() {
    if (!model_->createEnabled() || chooser_) return;
    using Localization::title;
    const bool zip = format_->get_selected() == 1;
    chooser_ = Gtk::FileChooserNative::create(title("Create Portable Copy"), *window_, Gtk::FileChooser::Action::SAVE,
                                              title("Create Copy"));
    chooser_->set_modal(true);
    chooser_->set_current_name(model_->suggestedName(zip));
    if (zip) {
        auto filter = Gtk::FileFilter::create();
        filter->set_name(title("ZIP Archive"));
        filter->add_suffix("zip");
        filter->add_mime_type("application/zip");
        chooser_->add_filter(filter);
    }
    if (const auto folder = model_->destinationFolder(); !folder.empty())
        chooser_->set_current_folder(Gio::File::create_for_path(folder.string()));
    const std::weak_ptr<PortableCopyWindow> weak = weak_from_this();
    // `zip` is fixed when the panel opens, so the format written matches the suggested name and
    // the filter.
    chooser_->signal_response().connect([weak, zip](int response) {
        const auto self = weak.lock();
        if (!self || !self->chooser_) return;
        // Emptying the member first lets a later request open a new panel and makes a repeated
        // response return early. The local reference keeps this panel alive until its file has
        // been read.
        const auto chooser = std::exchange(self->chooser_, nullptr);
        chooser->hide();
        // Any answer but ACCEPT gives no file, and a location without a local path is passed over
        // as well; in both cases no copy starts.
        const auto file = response == int(Gtk::ResponseType::ACCEPT) ? chooser->get_file() : nullptr;
        if (file && !file->get_path().empty()) self->model_->create(file->get_path(), zip);
    });
    chooser_->show();
}

void PortableCopyWindow::present() { window_->present(); }

void PortableCopyWindow::close() {
    // A write under way is cancelled and removes what it assembled.
    model_->cancel();
    // The member is emptied before the panel is hidden, so a late response finds no chooser and
    // starts no copy.
    if (chooser_) std::exchange(chooser_, nullptr)->hide();
    window_->hide();
    // Runs last and at most once: a second `close` finds the callback gone. It is moved to a local
    // because it may drop an owner of this window, and it must not be destroyed while it runs.
    if (auto detached = std::exchange(detached_, nullptr)) detached();
}

}  // namespace tovra
