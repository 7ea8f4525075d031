// PaneTable.hpp - a settings pane as data: its sections and rows (label, control, key, choices
// with their stored values, fallback, help and the rule that hides or greys the row), and the
// form built from them. Rows with logic of their own are added by the pane beside the table.
#pragma once

#include <nlohmann/json.hpp>
#include <sigc++/connection.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class DropDown;
class Widget;
}  // namespace Gtk

namespace tovra {

class Defaults;
class FormSection;
class GroupedForm;

enum class PaneControl {
    toggle,
    picker,
    field,      // a one-line text field
    monoField,  // the same in the monospaced font
    custom,     // built by the pane itself
};

/// A picker's choice: `label` in English (shown localised unless `literal`) and the value it
/// stores. A choice with an empty label is a separator line.
struct PaneChoice {
    std::string label;
    nlohmann::json value;
    bool literal = false;
};

/// While `key` (read with `fallback`) equals `equals`, the row is hidden or its control greyed.
/// Neither touches the row's own key.
struct PaneRule {
    enum class Kind { none, hiddenUnless, greyedWhen };
    Kind kind = Kind::none;
    const char* key = nullptr;
    nlohmann::json equals;
    nlohmann::json fallback;
};

struct PaneRow {
    const char* section;
    const char* label;  // English; none for a row without one
    PaneControl control;
    const char* key;
    std::vector<PaneChoice> choices;
    nlohmann::json fallback;
    const char* help = nullptr;
    PaneRule rule{};
    const char* placeholder = nullptr;  // a text field's prompt, shown as it is
};

struct PaneSectionText {
    const char* header;
    const char* footer = nullptr;
    const char* footerHelp = nullptr;
};

struct PaneTable {
    std::vector<PaneSectionText> sections;
    std::vector<PaneRow> rows;
};

/// A picker bound to `key` whose choices may change with the settings: `choices` is asked again
/// at each change. A stored value that no choice has selects nothing and stays stored.
Gtk::DropDown& makePanePicker(Defaults& defaults, const std::string& key,
                              std::function<std::vector<PaneChoice>()> choices, const nlohmann::json& fallback);

/// The form of a table. Custom rows are left to `custom`, called in their place with the section.
class PaneForm final {
public:
    using Custom = std::function<void(const PaneRow& row, FormSection& section)>;

    PaneForm(Defaults& defaults, int width, const PaneTable& table, Custom custom = {});
    ~PaneForm();
    PaneForm(const PaneForm&) = delete;
    PaneForm& operator=(const PaneForm&) = delete;

    GroupedForm& form() { return *form_; }
    Gtk::Widget& widget();

    /// A key's control and its row; null when the table has no such row.
    Gtk::Widget* control(const std::string& key) const;
    Gtk::Box* row(const std::string& key) const;
    /// Records a custom row's control and row, for its rule and for tests.
    void add(const std::string& key, Gtk::Widget& control, Gtk::Box& row);

    /// Applies the hiding and greying rules to the current values.
    void applyRules();

private:
    struct Placed {
        Gtk::Widget* control = nullptr;
        Gtk::Box* row = nullptr;
    };

    Defaults& defaults_;
    std::vector<PaneRow> rows_;
    std::unique_ptr<GroupedForm> form_;
    std::map<std::string, Placed> placed_;
    sigc::connection changed_;
};

}  // namespace tovra
