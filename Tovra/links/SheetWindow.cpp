// SheetWindow.cpp - the sheet's widgets.
#include "links/SheetWindow.hpp"

#include <gtkmm.h>

#include <nlohmann/json.hpp>

#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "ui/FileChooser.hpp"

namespace tovra {

namespace {

// The middle cut also serves as the fallback after the switch, so a value outside the enumerators
// still gives a valid mode.
Pango::EllipsizeMode cutOf(SheetCell::Cut cut) {
    switch (cut) {
        case SheetCell::Cut::start: return Pango::EllipsizeMode::START;
        case SheetCell::Cut::end: return Pango::EllipsizeMode::END;
        case SheetCell::Cut::middle: break;
    }
    return Pango::EllipsizeMode::MIDDLE;
}

// The label is managed: the container it is appended to owns it, so each caller has to place it in
// one.
Gtk::Label* plainLabel(const std::string& text, Pango::EllipsizeMode cut) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_ellipsize(cut);
    return label;
}

}  // namespace

// Building is a separate step after construction because build() calls weak_from_this(), which
// yields a usable pointer only once a shared_ptr owns the object.
std::shared_ptr<SheetWindow> SheetWindow::create(std::shared_ptr<SheetModel> model, Gtk::Window* parent, Texts texts,
                                                 std::optional<Chooser> chooser, std::function<void()> detached) {
    auto made = std::shared_ptr<SheetWindow>(new SheetWindow());
    made->model_ = std::move(model);
    made->chooser_ = std::move(chooser);
    made->detached_ = std::move(detached);
    made->build(parent, texts);
    return made;
}

// The callbacks are cleared before cancel(), because cancelling ends the model and would otherwise
// call back towards a window being destroyed. On this path detached_ is therefore not run.
SheetWindow::~SheetWindow() {
    model_->changed = nullptr;
    model_->ended = nullptr;
    model_->focusField = nullptr;
    model_->cancel();
}

// The child widgets are managed, so the raw pointers kept in the members are valid only as long as
// window_ lives. Signal handlers and model callbacks capture the sheet weakly: it owns both the
// widgets and a share of the model, and a strong capture would form a cycle that keeps it alive.
void SheetWindow::build(Gtk::Window* parent, const Texts& texts) {
    using Localization::title;
    window_ = std::make_unique<Gtk::Window>();
    window_->set_title(texts.windowTitle);
    window_->set_default_size(680, 420);
    window_->set_size_request(560, 320);
    // Closing only hides the GTK window; window_ keeps owning it until the sheet itself is
    // destroyed.
    window_->set_hide_on_close(true);
    window_->set_modal(true);
    if (parent) window_->set_transient_for(*parent);

    auto* heading = plainLabel(texts.heading, texts.headingCut);
    {
        Pango::AttrList attributes;
        auto weight = Pango::Attribute::create_attr_weight(Pango::Weight::SEMIBOLD);
        attributes.insert(weight);
        heading->set_attributes(attributes);
    }

    auto* fieldRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    fieldRow->append(*plainLabel(texts.fieldLabel, Pango::EllipsizeMode::MIDDLE));
    field_ = Gtk::make_managed<Gtk::Entry>();
    field_->set_text(model_->text());
    field_->set_hexpand(true);
    if (!texts.placeholder.empty()) field_->set_placeholder_text(texts.placeholder);
    setAccessibleLabel(*field_, texts.fieldName);
    fieldRow->append(*field_);
    if (chooser_) {
        choose_ = Gtk::make_managed<Gtk::Button>(title("Choose…"));
        fieldRow->append(*choose_);
    }

    summary_ = Gtk::make_managed<Gtk::Label>(model_->summary());
    summary_->set_xalign(0);
    summary_->set_wrap(true);
    summary_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // The two-line limit works only together with wrapping and ellipsizing, so a long failure text
    // is cut at the end of its second line instead of stretching the sheet.
    summary_->set_lines(2);
    summary_->set_ellipsize(Pango::EllipsizeMode::END);
    summary_->set_hexpand(true);
    spinner_ = Gtk::make_managed<Gtk::Spinner>();
    auto* summaryRow = DocumentTaskUI::row({summary_, spinner_});

    const std::weak_ptr<SheetWindow> weak = weak_from_this();
    const auto fontSize = DocumentTaskUI::systemFontSize();
    // One factory serves the three columns: the member pointer picks which cell of the row to
    // draw. Rows are read from the model when a cell is made, and a position the model no longer
    // has gives no widget.
    auto column = [weak, fontSize](SheetCell SheetRow::*part) {
        return [weak, fontSize, part](unsigned position) -> Gtk::Widget* {
            const auto self = weak.lock();
            const auto row = self ? self->model_->row(position) : std::nullopt;
            if (!row) return nullptr;
            const auto& cell = (*row).*part;
            return DocumentTaskUI::cell(cell.text, cell.detail, cell.symbol, cutOf(cell.cut), fontSize);
        };
    };
    table_ = DocumentTaskUI::table({
        {"document", title("Document"), 190, column(&SheetRow::document)},
        {"current", title("Current"), 220, column(&SheetRow::current)},
        {"new", title("New"), 220, column(&SheetRow::next)},
    });
    setAccessibleLabel(*table_.view, texts.tableName);
    cancel_ = Gtk::make_managed<Gtk::Button>(title("Cancel"));
    action_ = Gtk::make_managed<Gtk::Button>(texts.action);
    action_->add_css_class("suggested-action");
    action_->set_sensitive(false);
    DocumentTaskUI::layout({heading, fieldRow, summaryRow, DocumentTaskUI::scrolled(*table_.view, 140, true),
                            DocumentTaskUI::row({DocumentTaskUI::spacer(), cancel_, action_})},
                           *window_);

    field_->signal_changed().connect([weak] {
        const auto self = weak.lock();
        if (!self || self->settingText_) return;
        // A further edit withdraws a remembered Return, which was meant for the text before it.
        self->commitWhenShown_ = false;
        self->model_->textChanged(self->field_->get_text());
    });
    // Return presses the button. Typed just after the text, it would find the button disabled
    // while the plan for that text is being made: it then applies that plan once shown.
    field_->signal_activate().connect([weak] {
        const auto self = weak.lock();
        if (!self) return;
        // For a Return 50 ms after the last keystroke, the 150 ms replan delay is still running
        // and the model is busy, so the press is only remembered and refresh() acts on it later.
        // An apply also counts as busy; the second test keeps Return from queueing another one.
        if (self->model_->actionEnabled())
            self->model_->commit();
        else if (self->model_->busy() && !self->model_->applying())
            self->commitWhenShown_ = true;
    });
    action_->signal_clicked().connect([weak] {
        if (const auto self = weak.lock(); self && self->model_->actionEnabled()) self->model_->commit();
    });
    cancel_->signal_clicked().connect([weak] {
        if (const auto self = weak.lock()) self->model_->cancel();
    });
    if (choose_)
        choose_->signal_clicked().connect([weak] {
            if (const auto self = weak.lock()) self->chooseFile();
        });
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees Escape before the focused widget can consume it; other
    // keys return false and travel on.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [weak](guint keyval, guint, Gdk::ModifierType) {
            const auto self = weak.lock();
            if (!self || keyval != GDK_KEY_Escape) return false;
            // While the change is applied the sheet stays: it is where a failure is shown.
            if (!self->model_->applying()) self->model_->cancel();
            return true;
        },
        false);
    window_->add_controller(keys);
    window_->signal_close_request().connect(
        [weak] {
            const auto self = weak.lock();
            if (!self) return false;
            // Returning true stops the close while an apply runs. Otherwise the model is cancelled
            // first, and false lets GTK go on to hide the window.
            if (self->model_->applying()) return true;
            self->model_->cancel();
            return false;
        },
        false);

    model_->changed = [weak] {
        if (const auto self = weak.lock()) self->refresh();
    };
    model_->ended = [weak] {
        if (const auto self = weak.lock()) self->ended();
    };
    // The model sends its change notice before this call, so refresh() has already made the field
    // sensitive again; an insensitive widget could not take the focus.
    model_->focusField = [weak] {
        if (const auto self = weak.lock()) self->field_->grab_focus();
    };
    // Brings the widgets in line with the state the model had before its callbacks were set.
    refresh();
}

void SheetWindow::refresh() {
    const bool busy = model_->busy();
    summary_->set_text(model_->summary());
    if (busy)
        spinner_->start();
    else
        spinner_->stop();
    spinner_->set_visible(busy);
    action_->set_sensitive(model_->actionEnabled());
    const bool controls = !model_->applying();
    cancel_->set_sensitive(controls);
    window_->set_deletable(controls);
    field_->set_sensitive(controls);
    if (choose_) choose_->set_sensitive(controls);
    // An empty tableRows_ differs from every revision, 0 included, so the first refresh always
    // fills the table.
    if (tableRows_ != model_->rowsRevision()) {
        tableRows_ = model_->rowsRevision();
        table_.reload(model_->rowCount());
    }
    if (!busy)
        g_debug("%s", nlohmann::json{{"event", "planSheet"},
                                     {"text", model_->text()},
                                     {"summary", model_->summary()},
                                     {"enabled", model_->actionEnabled()},
                                     {"rows", model_->rowCount()}}
                          .dump()
                          .c_str());
    // The order of the tests matters: while busy the flag is left alone, and the first settled
    // refresh clears it even if the action is disabled, so a failed plan uses up the Return.
    if (!busy && std::exchange(commitWhenShown_, false) && model_->actionEnabled())
        // Not inside the model's own notice.
        Glib::signal_idle().connect_once([weak = weak_from_this()] {
            // Tested again because the text or the plan may have changed before the idle callback
            // runs.
            if (const auto self = weak.lock(); self && self->model_->actionEnabled()) self->model_->commit();
        });
}

void SheetWindow::present() {
    window_->present();
    field_->grab_focus();
}

void SheetWindow::close() { model_->cancel(); }

void SheetWindow::ended() {
    window_->hide();
    // Whoever ended the model holds this window or the model until the call is over.
    if (auto detached = std::exchange(detached_, nullptr)) detached();
}

void SheetWindow::chooseFile() {
    if (!chooser_) return;
    const auto folder = chooser_->folder ? chooser_->folder() : std::nullopt;
    if (!folder) return;
    SaveChooserOptions options;
    options.title = Localization::title("Extract Section");
    options.parent = window_.get();
    options.accept = Localization::title("Choose");
    options.folder = folder;
    // Only the last component is offered as the name: "notes/Plan.md" in the field becomes
    // "Plan.md".
    options.name = std::filesystem::path(field_->get_text().raw()).filename().string();
    options.markdownOnly = true;
    chooseSaveLocation(options, [weak = weak_from_this()](std::optional<std::filesystem::path> file) {
        if (const auto self = weak.lock(); self && file) self->chosen(*file);
    });
}

void SheetWindow::chosen(const std::filesystem::path& file) {
    // The dialog may answer after the sheet has ended; its file is then ignored.
    if (!chooser_ || model_->isFinished()) return;
    if (chooser_->chose) chooser_->chose(file);
    // The field is filled from the model after chose has run. The flag keeps the change signal
    // from sending that text back as if it were typed, which would start a delayed replan.
    settingText_ = true;
    field_->set_text(model_->text());
    settingText_ = false;
}

}  // namespace tovra
