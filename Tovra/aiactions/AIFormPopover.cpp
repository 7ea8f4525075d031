// AIFormPopover.cpp - the AI form's widgets, kept in step with its model.
#include "aiactions/AIFormPopover.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "ui/StyleSheet.hpp"
#include "web/BridgeValues.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Rows exactly as tall as the form counts them, whatever the theme pads.
constexpr const char* kStyle = R"css(
list.tovra-ai-rows > row { padding: 0; min-height: 0; }
)css";

void installStyle() { addStyleSheet(kStyle); }

Gtk::Label* smallLabel() {
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->add_css_class("dim-label");
    label->add_css_class("caption");
    label->set_xalign(0);
    return label;
}

}  // namespace

// The payload supplies the page's state, while the provider's name comes from the caller.
AIFormModel::Flags AIFormPopover::flags(const json& payload, std::optional<std::string> remote) {
    return {.revise = bridgeFlag(payload, "revise"),
            .insert = bridgeFlag(payload, "insert"),
            .inTable = bridgeFlag(payload, "table"),
            .inImage = bridgeHas(payload, "image"),
            .keep = bridgeFlag(payload, "keep"),
            .inDiagram = bridgeFlag(payload, "diagram"),
            .metaOnly = bridgeHas(payload, "refused"),
            .remote = std::move(remote)};
}

AIFormPopover::AIFormPopover(std::unique_ptr<AIFormModel> model, const std::string& footer, RunHandler run)
    : model_(std::move(model)), run_(std::move(run)) {
    installStyle();
    add_css_class("tovra-ai-form");
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    stack->set_margin_top(12);
    stack->set_margin_bottom(10);
    stack->set_margin_start(12);
    stack->set_margin_end(12);

    field_ = Gtk::make_managed<Gtk::Entry>();
    field_->set_size_request(kFieldWidth, -1);
    field_->set_hexpand(false);
    // The text is set before `signal_changed` is connected, so the model is not sent its own text
    // back.
    field_->set_text(model_->text());
    setAccessibleLabel(*field_, Localization::title("Instruction"));
    field_->signal_changed().connect([this] {
        // `syncing_` marks changes the form makes itself. Without this check they would come back
        // as if the user had typed them.
        if (syncing_) return;
        model_->setText(field_->get_text());
        showRows();
    });
    // Ahead of the entry's own handling: Return is the form's, not the entry's activation.
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the controller sees Down, Up and Return before the entry's inner text
    // widget can use them.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) { return keyPressed(keyval); }, false);
    field_->add_controller(keys);
    stack->append(*field_);

    list_ = Gtk::make_managed<Gtk::ListBox>();
    // The class ties the list to the style above, which removes the theme's row padding. The
    // height arithmetic in `showRows` and `scrollTo` depends on that.
    list_->add_css_class("tovra-ai-rows");
    list_->set_selection_mode(Gtk::SelectionMode::SINGLE);
    // One click only selects a row and shows its context; a double click activates it and chooses.
    list_->set_activate_on_single_click(false);
    // The field keeps the keyboard; the list only shows the choice.
    list_->set_can_focus(false);
    list_->set_focusable(false);
    setAccessibleLabel(*list_, Localization::title("Actions"));
    list_->signal_row_selected().connect([this](Gtk::ListBoxRow* row) {
        // A null row means the selection was cleared, which needs no answer here.
        if (syncing_ || !row) return;
        model_->select(static_cast<std::size_t>(row->get_index()));
        showContext();
    });
    list_->signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        // The row is selected in the model first, because `choose` acts on the model's selection
        // and not on the clicked widget.
        model_->select(static_cast<std::size_t>(row->get_index()));
        choose();
    });
    scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroll_->set_has_frame(false);
    scroll_->set_size_request(kFieldWidth, -1);
    scroll_->set_child(*list_);
    // The selected row comes into view once the list has its size (the page is empty before).
    scroll_->get_vadjustment()->signal_changed().connect([this] {
        if (const auto selected = model_->selected()) scrollTo(static_cast<int>(*selected));
    });
    stack->append(*scroll_);

    auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    bottom->set_size_request(kFieldWidth, -1);
    footer_ = smallLabel();
    footer_->set_text(footer);
    footer_->set_ellipsize(Pango::EllipsizeMode::END);
    footer_->set_hexpand(true);
    bottom->append(*footer_);
    auto items = Gtk::StringList::create({});
    for (const auto& [title, value] : model_->contextItems()) {
        items->append(title);
        // `contextValues_` runs parallel to the drop-down's titles, so an index in one is an index
        // in the other. Both are filled once, here.
        contextValues_.push_back(value);
    }
    context_ = Gtk::make_managed<Gtk::DropDown>(items);
    context_->add_css_class("flat");
    context_->set_valign(Gtk::Align::CENTER);
    context_->set_tooltip_text(Localization::title("What the provider gets with the text"));
    setAccessibleLabel(*context_, Localization::title("Context"));
    // The drop-down is hidden while revising, but it still exists, so `showContext` can use it
    // without a check.
    context_->set_visible(!model_->flags().revise);
    context_->property_selected().signal_changed().connect([this] {
        const auto index = context_->get_selected();
        // With nothing selected GTK reports an index beyond any list, and the range check catches
        // that too.
        if (syncing_ || index >= contextValues_.size()) return;
        model_->pickContext(contextValues_[index]);
        // The model may settle on another value than the one picked, so the drop-down and the note
        // are read back from it.
        showContext();
    });
    bottom->append(*context_);
    stack->append(*bottom);

    note_ = smallLabel();
    note_->set_wrap(true);
    note_->set_max_width_chars(48);
    stack->append(*note_);

    set_child(*stack);
    // The first fill comes last, since it touches the field, the list, the drop-down and the note,
    // which must all exist by then.
    showRows();
}

AIFormPopover::~AIFormPopover() = default;

void AIFormPopover::on_show() {
    Gtk::Popover::on_show();
    field_->grab_focus();
    // Taking the focus selects the entry's whole text. Moving the caret to the end clears that, so
    // typing adds to the starting text instead of replacing it.
    field_->set_position(-1);
}

// Rebuilds every row widget from the model, in the same order, so a row's index in the list is its
// index in the model. It ends in `showSelection`, which goes on to `showContext`, so this one call
// brings the whole form into step.
void AIFormPopover::showRows() {
    // Removing a selected row makes the list report a selection change, which must not reach the
    // model while the widgets are being replaced.
    syncing_ = true;
    field_->set_placeholder_text(model_->placeholder());
    while (auto* child = list_->get_first_child()) list_->remove(*child);
    for (const auto& row : model_->rows()) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        box->set_size_request(-1, kRowHeight);
        box->set_margin_top(kRowGap / 2);
        // The remainder goes below, so an odd gap loses no pixel: a gap of 3 would be split into 1
        // above and 2 below. Each row then takes exactly `kRowHeight + kRowGap`.
        box->set_margin_bottom(kRowGap - kRowGap / 2);
        box->set_margin_start(4);
        box->set_margin_end(4);
        auto* image = Gtk::make_managed<Gtk::Image>();
        image->set_from_icon_name(model_->icon(row));
        image->set_size_request(18, -1);
        // The icon is hidden from assistive technology, as the label beside it already names the
        // row.
        gtk_accessible_update_state(GTK_ACCESSIBLE(image->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        box->append(*image);
        auto* label = Gtk::make_managed<Gtk::Label>(model_->title(row));
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_xalign(0);
        label->set_hexpand(true);
        box->append(*label);
        auto* item = Gtk::make_managed<Gtk::ListBoxRow>();
        item->set_child(*box);
        // Clicking a row must not take the keyboard focus from the field.
        item->set_focusable(false);
        list_->append(*item);
    }
    const int rows = static_cast<int>(model_->visibleRows());
    // With 15 rows the height is that of 12 and the rest scroll. With none it is held at 1, and
    // the scroller is hidden below.
    const int height = std::max(1, (kRowHeight + kRowGap) * rows);
    // A scroll bar only when rows are left out: its own least height would pad a short list.
    const bool scrolls = model_->rows().size() > model_->visibleRows();
    scroll_->set_policy(Gtk::PolicyType::NEVER, scrolls ? Gtk::PolicyType::AUTOMATIC : Gtk::PolicyType::NEVER);
    // Unbounded first: GTK refuses a minimum above the maximum of the rows shown before.
    scroll_->set_max_content_height(-1);
    scroll_->set_min_content_height(height);
    // An equal minimum and maximum fix the height, so the popover shrinks and grows with the
    // number of rows.
    scroll_->set_max_content_height(height);
    scroll_->set_visible(rows > 0);
    // The guard is a plain flag, not a counter: `showSelection` sets and clears it for itself, so
    // it must not be called from inside this guarded stretch.
    syncing_ = false;
    showSelection();
}

// Brings the list into line with the model's selection without rebuilding rows, which is all the
// arrow keys need. The guard keeps `select_row` from reporting the same choice back to the model.
void AIFormPopover::showSelection() {
    syncing_ = true;
    const auto selected = model_->selected();
    if (auto* row = selected ? list_->get_row_at_index(static_cast<int>(*selected)) : nullptr) {
        list_->select_row(*row);
        scrollTo(static_cast<int>(*selected));
    } else {
        list_->unselect_all();
    }
    syncing_ = false;
    showContext();
}

// Moves the view only as far as needed to show the whole row; a row already in view leaves it
// where it is.
void AIFormPopover::scrollTo(int row) {
    auto adjustment = scroll_->get_vadjustment();
    if (!adjustment) return;
    // This holds only while all rows have the same height. With a page of 12 rows at the top, row
    // index 12 ends at 13 row heights, so the view moves down by one row.
    const double top = row * (kRowHeight + kRowGap);
    const double bottom = top + kRowHeight + kRowGap;
    const double page = adjustment->get_page_size();
    // Before the first layout the page is empty: the list starts at the top.
    if (page <= 0) return;
    if (top < adjustment->get_value()) adjustment->set_value(top);
    else if (bottom > adjustment->get_value() + page) adjustment->set_value(bottom - page);
}

// Shows the model's context in the drop-down and its note below. The guard matters here: without
// it `set_selected` would count as a pick by the user, and the model could save it as the default
// context.
void AIFormPopover::showContext() {
    syncing_ = true;
    const auto found = std::ranges::find(contextValues_, model_->chosenContext());
    if (found != contextValues_.end()) context_->set_selected(static_cast<guint>(found - contextValues_.begin()));
    syncing_ = false;
    const std::string note = model_->note();
    note_->set_text(note);
    // An empty note is hidden, so it leaves no gap at the bottom of the form.
    note_->set_visible(!note.empty());
}

// True stops the key here; false passes it on to the entry. The arrows are passed on when there
// are no rows to move through.
bool AIFormPopover::keyPressed(unsigned keyval) {
    switch (keyval) {
        case GDK_KEY_Down:
        case GDK_KEY_KP_Down:
            if (!model_->moveDown()) return false;
            showSelection();
            return true;
        case GDK_KEY_Up:
        case GDK_KEY_KP_Up:
            if (!model_->moveUp()) return false;
            showSelection();
            return true;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            choose();
            return true;
        default: return false;
    }
}

void AIFormPopover::choose() {
    switch (model_->choose()) {
        case AIFormModel::Outcome::beep: error_bell(); return;
        case AIFormModel::Outcome::asking:
            // The model has already emptied its own text and made the value rows. The guard keeps
            // this change from making the model refresh again.
            syncing_ = true;
            field_->set_text("");
            syncing_ = false;
            // Also replaces the placeholder, which now names the parameter being asked for.
            showRows();
            field_->grab_focus();
            return;
        case AIFormModel::Outcome::ran:
            // The handler may close and drop the form: keep what it needs first.
            if (run_) {
                // Both copies live on the stack. The handler gets the form by reference and may
                // destroy it, along with `model_` and `run_`, so no member may be used after the
                // call.
                const auto run = *model_->run();
                const auto handler = run_;
                handler(*this, run);
            }
            return;
        case AIFormModel::Outcome::nothing: return;
    }
}

}  // namespace tovra
