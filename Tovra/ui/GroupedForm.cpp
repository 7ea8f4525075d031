// GroupedForm.cpp
#include "ui/GroupedForm.hpp"

#include <gtkmm.h>

#include "ui/StyleSheet.hpp"

namespace tovra {

namespace {

// Builds a settings form as a vertical box of sections, each with an optional header, a bordered
// group of rows and an optional footer, styled by the CSS classes below. The form installs the
// style sheet, then creates sections on the heap, so references it hands out stay good as more are
// added. The widgets are managed by GTK; sections keep plain pointers into the tree, which hold
// only while those widgets live.
constexpr const char* kStyle = R"css(
.tovra-form { padding: 20px 24px; }
.tovra-form-header { font-weight: bold; margin: 0 6px 6px 6px; }
.tovra-form-group { border-radius: 8px; border: 1px solid alpha(@theme_fg_color, 0.12);
                    background-color: alpha(@theme_fg_color, 0.03); }
.tovra-form-row { padding: 6px 12px; min-height: 32px; }
.tovra-form-row:not(:last-child) { border-bottom: 1px solid alpha(@theme_fg_color, 0.08); }
.tovra-form-footer { font-size: smaller; opacity: 0.7; margin: 6px 6px 0 6px; }
.tovra-small { font-size: smaller; }
.tovra-small > button { padding: 2px 8px; min-height: 20px; }
)css";

}  // namespace

void GroupedForm::installStyle() { addStyleSheet(kStyle); }

FormSection::FormSection(const std::string& header, const std::string& footer) {
    section_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    section_->add_css_class("tovra-form-section");
    group_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    group_->add_css_class("tovra-form-group");
    section_->append(*group_);
    if (!header.empty()) setHeader(header);
    if (!footer.empty()) setFooter(footer);
}

void FormSection::setHeader(const std::string& header) {
    // The label is made on first use and prepended, so a section without a header leaves no gap
    // and a later call only changes the text.
    if (!header_) {
        header_ = Gtk::make_managed<Gtk::Label>();
        header_->set_xalign(0);
        header_->add_css_class("tovra-form-header");
        section_->prepend(*header_);
    }
    header_->set_text(header);
}

void FormSection::setFooter(const std::string& footer, const std::string& help) {
    if (!footer_) {
        footer_ = Gtk::make_managed<Gtk::Label>();
        footer_->set_xalign(0);
        footer_->set_wrap(true);
        footer_->add_css_class("tovra-form-footer");
        section_->append(*footer_);
    }
    footer_->set_text(footer);
    // A call without help also removes the tooltip an earlier call set.
    if (help.empty()) footer_->set_has_tooltip(false);
    else footer_->set_tooltip_text(help);
}

Gtk::Box& FormSection::newRow(const std::string& help) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    row->add_css_class("tovra-form-row");
    if (!help.empty()) row->set_tooltip_text(help);
    group_->append(*row);
    return *row;
}

Gtk::Box& FormSection::addRow(const std::string& label, Gtk::Widget& control, const std::string& help) {
    auto& row = newRow(help);
    auto* text = Gtk::make_managed<Gtk::Label>(label);
    text->set_xalign(0);
    // The label takes all spare width, which pushes the control to the far edge.
    text->set_hexpand(true);
    text->set_wrap(true);
    text->set_mnemonic_widget(control);
    row.append(*text);
    control.set_halign(Gtk::Align::END);
    row.append(control);
    return row;
}

Gtk::Box& FormSection::addWidget(Gtk::Widget& content, const std::string& help) {
    auto& row = newRow(help);
    content.set_hexpand(true);
    row.append(content);
    return row;
}

GroupedForm::GroupedForm(int width) {
    installStyle();
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    box_->add_css_class("tovra-form");
    // The width is a minimum: wider content still stretches the form.
    box_->set_size_request(width, -1);
}

GroupedForm::~GroupedForm() = default;

FormSection& GroupedForm::addSection(const std::string& header, const std::string& footer) {
    sections_.push_back(std::make_unique<FormSection>(header, footer));
    box_->append(sections_.back()->widget());
    return *sections_.back();
}

}  // namespace tovra
