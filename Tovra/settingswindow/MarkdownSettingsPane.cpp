// MarkdownSettingsPane.cpp
#include "settingswindow/MarkdownSettingsPane.hpp"

#include <gtkmm.h>

#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Localization.hpp"
#include "ui/AccessibleLabel.hpp"
#include "ui/GroupedForm.hpp"

namespace tovra {

namespace {

// Builds the Markdown tab from one static table of rows and keeps its indent switch in step with
// the settings. The form handles toggle rows by itself and hands custom rows to a callback, which
// pairs the two list markers in one row and adds the indent switch. Changes of the defaults and of
// the appearance both end in showIndent, which reads the value afresh. The showing_ flag separates
// those updates from the user's clicks, so that only clicks are stored.
const PaneRow& rowOf(const char* key) {
    for (const auto& row : MarkdownSettingsPane::table().rows)
        if (std::string_view(row.key) == key) return row;
    throw std::logic_error("no such row");
}

}  // namespace

// Built on the first call and kept, so references to its rows, such as those rowOf returns, stay
// valid.
const PaneTable& MarkdownSettingsPane::table() {
    using C = PaneControl;
    static const PaneTable table{
        {{"Writing"}, {"Syntax"}, {"Paragraphs"}},
        {
            // The two list pickers share the row "Markers of new lists".
            {"Writing", "Bulleted", C::custom, "bulletMarker", {{"- Item", "-"}, {"* Item", "*"}, {"+ Item", "+"}},
             "-", "For lists made from the Format menu or pasted."},
            {"Writing", "Numbered", C::custom, "orderedDelimiter", {{"1. Item", "."}, {"1) Item", ")"}}, "."},
            {"Syntax", "Strict Markdown", C::toggle, "strictMarkdown", {}, true,
             "When off, #Heading without a space is also a heading."},
            {"Syntax", "Web addresses as links", C::toggle, "autoLinks", {}, true},
            {"Syntax", "Obsidian syntax", C::toggle, "obsidian", {}, true,
             "[[Links]], ![[embeds]], %%comments%%, #tags and ^block ids."},
            {"Syntax", "GitHub alerts", C::toggle, "alerts", {}, true,
             "Quotes that start with [!NOTE] and similar markers."},
            {"Syntax", "Mermaid diagrams", C::toggle, "diagrams", {}, true},
            {"Syntax", "Highlight (==text==)", C::toggle, "highlight", {}, true},
            {"Syntax", "Superscript (^text^)", C::toggle, "superscript", {}, false},
            {"Syntax", "Subscript (~text~)", C::toggle, "subscript", {}, false},
            // No fallback of its own: absent, it follows the shown theme.
            {"Paragraphs", "Indent first line of paragraphs", C::custom, "indentFirstLine", {}, nullptr},
        }};
    return table;
}

MarkdownSettingsPane::MarkdownSettingsPane(Defaults& defaults, int width, Hooks hooks)
    : defaults_(defaults),
      hooks_(std::move(hooks)),
      form_(defaults, width, table(), [this](const PaneRow& row, FormSection& section) {
          // orderedDelimiter is custom too but matches neither branch: addMarkers places it along
          // with bulletMarker.
          if (std::string_view(row.key) == "bulletMarker") addMarkers(row, section);
          else if (std::string_view(row.key) == "indentFirstLine") addIndent(row, section);
      }) {
    changed_ = defaults_.signalChanged().connect([this] { showIndent(); });
    // Without this signal the switch is refreshed only by changes of the defaults.
    if (hooks_.appearanceChanged) appearance_ = hooks_.appearanceChanged->connect([this] { showIndent(); });
}

MarkdownSettingsPane::~MarkdownSettingsPane() {
    // Both slots capture this, and a sigc::connection does not disconnect when destroyed; a later
    // signal would call into a pane that is gone.
    changed_.disconnect();
    appearance_.disconnect();
}

void MarkdownSettingsPane::addMarkers(const PaneRow& bullets, FormSection& section) {
    const auto& numbers = rowOf("orderedDelimiter");
    auto* pickers = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    pickers->set_valign(Gtk::Align::CENTER);
    Gtk::DropDown* made[2] = {};
    int i = 0;
    for (const auto* row : {&bullets, &numbers}) {
        // Copied into the picker's callback, which then depends on neither this loop nor the row
        // pointer.
        auto choices = row->choices;
        auto& picker = makePanePicker(defaults_, row->key, [choices] { return choices; }, row->fallback);
        // Their own labels are not shown, only read out.
        setAccessibleLabel(picker, Localization::title(row->label));
        picker.set_hexpand(false);
        pickers->append(picker);
        made[i++] = &picker;
    }
    auto& box = section.addRow(Localization::title("Markers of new lists"), *pickers, Localization::title(bullets.help));
    // Both pickers are registered with the same row box, each under its own key.
    form_.add(bullets.key, *made[0], box);
    form_.add(numbers.key, *made[1], box);
}

void MarkdownSettingsPane::addIndent(const PaneRow& row, FormSection& section) {
    indent_ = Gtk::make_managed<Gtk::Switch>();
    indent_->set_valign(Gtk::Align::CENTER);
    auto& box = section.addRow(Localization::title(row.label), *indent_);
    // The first change stores the Boolean; the key is never removed here.
    indent_->property_active().signal_changed().connect([this] {
        // While showIndent sets the switch nothing is stored; otherwise the theme's value would
        // become the user's own and the switch would stop following the theme.
        if (!showing_) defaults_.set(keys::indentFirstLine, indent_->get_active());
    });
    form_.add(row.key, *indent_, box);
    showIndent();
}

void MarkdownSettingsPane::showIndent() {
    // Null until addIndent has made the switch.
    if (!indent_) return;
    const auto stored = defaults_.find(keys::indentFirstLine);
    // A stored false wins over a theme that indents. With nothing stored the theme decides, and
    // without a themeIndents hook the switch is off.
    const bool on = stored && *stored ? **stored : hooks_.themeIndents && hooks_.themeIndents();
    showing_ = true;
    indent_->set_active(on);
    showing_ = false;
}

}  // namespace tovra
