// GroupedForm.hpp - a settings form in sections: a header over a rounded group of labelled rows,
// help texts as tooltips, and a footer under it.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class Label;
class Widget;
}  // namespace Gtk

namespace tovra {

class FormSection final {
public:
    FormSection(const std::string& header, const std::string& footer);
    FormSection(const FormSection&) = delete;
    FormSection& operator=(const FormSection&) = delete;

    /// The whole section, header and footer included: hide it to hide the section.
    Gtk::Box& widget() { return *section_; }

    /// A row: `label` at the start, `control` at the end; `help`, when not empty, shows when
    /// the pointer rests on the row. Returns the row, to hide it.
    Gtk::Box& addRow(const std::string& label, Gtk::Widget& control, const std::string& help = {});
    /// A row that is only `content`, across the whole width.
    Gtk::Box& addWidget(Gtk::Widget& content, const std::string& help = {});

    /// Puts a header over the section, or replaces it.
    void setHeader(const std::string& header);
    /// Puts a footer under the section, or replaces it; `help` shows when the pointer rests on it.
    void setFooter(const std::string& footer, const std::string& help = {});

private:
    Gtk::Box& newRow(const std::string& help);

    Gtk::Box* section_ = nullptr;
    Gtk::Box* group_ = nullptr;
    Gtk::Label* header_ = nullptr;
    Gtk::Label* footer_ = nullptr;
};

class GroupedForm final {
public:
    /// A form `width` pixels wide (its height is its content's).
    explicit GroupedForm(int width);
    ~GroupedForm();
    GroupedForm(const GroupedForm&) = delete;
    GroupedForm& operator=(const GroupedForm&) = delete;

    /// The form; the widget tree owns it.
    Gtk::Box& widget() { return *box_; }
    /// A new section at the end; no header or footer when empty.
    FormSection& addSection(const std::string& header = {}, const std::string& footer = {});
    /// The sections in order, for a frame around sections another part added.
    std::size_t sectionCount() const noexcept { return sections_.size(); }
    FormSection& section(std::size_t index) { return *sections_.at(index); }

    /// Installs the forms' style on the default display; harmless to repeat.
    static void installStyle();

private:
    Gtk::Box* box_ = nullptr;
    std::vector<std::unique_ptr<FormSection>> sections_;
};

}  // namespace tovra
