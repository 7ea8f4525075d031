// PrintOptionsViews.hpp - the print options as settings rows: the margins and the page break
// before top-level headings, and the running header and footer with their Insert Field menus
// and an example line. They write the settings at once, wherever they are shown.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/AliveToken.hpp"

namespace Gtk {
class Box;
class Entry;
class Label;
class MenuButton;
}  // namespace Gtk

namespace tovra {

class Defaults;
class GroupedForm;

class PrintOptionsView final {
public:
    PrintOptionsView(Defaults& defaults, GroupedForm& form);
};

class HeaderFooterView final {
public:
    /// The Insert Field menu's (title, field name) pairs, titles in English.
    static const std::vector<std::pair<const char*, const char*>>& fields();
    /// `text` as it would print on page 1 of 3, with sample values.
    static std::string example(const std::string& text);

    HeaderFooterView(Defaults& defaults, GroupedForm& form);
    HeaderFooterView(const HeaderFooterView&) = delete;
    HeaderFooterView& operator=(const HeaderFooterView&) = delete;

    enum class Row { header, footer };
    /// Puts the field token into the row's text: in place of the selection or at the cursor when
    /// the row's field had the focus as its menu opened, else at the end.
    void insert(Row row, const std::string& name);

    // For tests.
    Gtk::Entry& entry(Row row) const { return *rows_[static_cast<int>(row)].entry; }
    Gtk::MenuButton& menu(Row row) const { return *rows_[static_cast<int>(row)].menu; }
    Gtk::Box& exampleRow() const { return *exampleRow_; }
    /// The example lines shown, in order.
    std::vector<std::string> exampleLines() const;

private:
    struct Field {
        Gtk::Entry* entry = nullptr;
        Gtk::MenuButton* menu = nullptr;
        // Whether the field had the focus, and its selection, when its menu opened.
        bool focused = false;
        bool inField = false;
        int start = 0;
        int end = 0;
        // The window's focus watch while the field is realized.
        void* focusRoot = nullptr;
        unsigned long focusWatch = 0;
    };
    void addRow(Defaults& defaults, Row row, Gtk::Box& container);
    void refresh();

    AliveToken alive_;
    Field rows_[2];
    Gtk::Box* exampleRow_ = nullptr;
    Gtk::Label* lines_[2] = {nullptr, nullptr};
};

}  // namespace tovra
