// CodeSettingsPane.cpp
#include "settingswindow/CodeSettingsPane.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "settings/Defaults.hpp"
#include "shell/Localization.hpp"
#include "shell/Resources.hpp"
#include "ui/GroupedForm.hpp"

using nlohmann::json;

namespace tovra {

// Builds the Code and Math settings panes from static row tables that PaneForm turns into
// controls. The one custom row, the default code language, needs choices known only at run time:
// languages() reads them from a resource file through readLanguages() and parseLanguages(), and
// languageChoices() merges them with the stored value whenever the picker asks. The math pane
// needs no such step and hands its table straight to the form.
const PaneTable& CodeSettingsPane::table() {
    using C = PaneControl;
    static const PaneTable table{
        {{"Code Blocks"}, {"Markdown Source"}},
        {
            {"Code Blocks", "Line numbers", C::toggle, "codeLineNumbers", {}, false},
            // Its choices come from the language list and the stored value.
            {"Code Blocks", "Default language", C::custom, "defaultCodeLanguage", {{"None", ""}, {"Last Used", "@last"}},
             "", "For code blocks that don’t name a language."},
            {"Code Blocks", "Tab inserts", C::picker, "codeIndent",
             {{"2 spaces", "2"}, {"4 spaces", "4"}, {"A tab", "tab"}}, "2"},
            {"Markdown Source", "Text replacement and smart punctuation", C::toggle, "textReplacementInSource", {},
             false},
        }};
    return table;
}

// An inner array of another length than two is skipped, but one that holds a non-string empties
// the result: [["rust","Rust"],["x"]] gives one language, [["rust","Rust"],[1]] gives none.
std::vector<CodeSettingsPane::Language> CodeSettingsPane::parseLanguages(const std::string& text) {
    // Parsing without exceptions gives a discarded value for bad JSON, which is not an array, so
    // the next line covers that case too.
    const auto parsed = json::parse(text, nullptr, false);
    if (!parsed.is_array()) return {};
    std::vector<Language> out;
    for (const auto& element : parsed) {
        // Anything but an array of strings spoils the whole list.
        if (!element.is_array()) return {};
        for (const auto& item : element)
            if (!item.is_string()) return {};
        if (element.size() == 2) out.emplace_back(element[0].get<std::string>(), element[1].get<std::string>());
    }
    return out;
}

// An empty file gives no languages either, since empty text does not parse.
std::vector<CodeSettingsPane::Language> CodeSettingsPane::readLanguages(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    if (in.bad()) return {};
    return parseLanguages(text.str());
}

const std::vector<CodeSettingsPane::Language>& CodeSettingsPane::languages() {
    // Initialized on the first call, and an empty result from a failed read is kept as well: the
    // file is not tried again during the run.
    static const auto list = readLanguages(Resources::path("languages.json"));
    return list;
}

// For the value "foo" and a list with only Rust, the result is None, Last Used, an empty entry,
// foo, Rust. For "rust", an empty value or "@last", the foo entry is left out.
std::vector<PaneChoice> CodeSettingsPane::languageChoices(const std::string& value, const std::vector<Language>& list) {
    std::vector<PaneChoice> out = {{"None", ""}, {"Last Used", "@last"}, {}};
    // An id the list lacks is shown as itself and kept.
    const bool known = value.empty() || value == "@last" ||
                       std::any_of(list.begin(), list.end(), [&](const Language& l) { return l.first == value; });
    if (!known) out.push_back({value, value, true});
    for (const auto& [id, label] : list) out.push_back({label, id, true});
    return out;
}

CodeSettingsPane::CodeSettingsPane(Defaults& defaults, int width) : CodeSettingsPane(defaults, width, languages()) {}

// defaults_ and list_ are declared before form_ and so are initialized first; the row builder
// given to form_ relies on both.
CodeSettingsPane::CodeSettingsPane(Defaults& defaults, int width, std::vector<Language> list)
    : defaults_(defaults),
      list_(std::move(list)),
      form_(defaults, width, table(), [this](const PaneRow& row, FormSection& section) {
          // Key and fallback are copied so that the choices callback below holds no reference to
          // the row.
          const std::string key = row.key;
          const json fallback = row.fallback;
          auto& picker = makePanePicker(
              defaults_, key,
              [this, key, fallback] {
                  // With nothing stored, the row's fallback is used; a stored value that is not a
                  // string counts as empty, so it adds no entry of its own.
                  const auto value = defaults_.value(key).value_or(fallback);
                  return languageChoices(value.is_string() ? value.get<std::string>() : std::string(), list_);
              },
              fallback);
          auto& box = section.addRow(Localization::title(row.label), picker, Localization::title(row.help));
          form_.add(key, picker, box);
      }) {}

// Holds only toggles and pickers, which is why the constructor passes no row builder. A picker's
// fallback is a stored value and not a label: "none" here, shown as Off.
const PaneTable& MathSettingsPane::table() {
    using C = PaneControl;
    static const PaneTable table{
        {{"Syntax"}, {"Equations"}},
        {
            {"Syntax", "Inline math ($E = mc^2$)", C::toggle, "inlineMath", {}, true},
            {"Syntax", "LaTeX delimiters (\\(…\\) and \\[…\\])", C::toggle, "latexDelimiters", {}, false,
             "\\(…\\) is inline math; \\[ and \\] on lines of their own enclose display math."},
            {"Syntax", "Math code blocks (```math)", C::toggle, "codeBlockMath", {}, true},
            {"Equations", "Number equations", C::picker, "mathNumbering",
             {{"Off", "none"}, {"All", "all"}, {"Numbered environments only", "ams"}}, "none",
             "Equation, align and gather. \\tag{…} numbers one by hand."},
            {"Equations", "Copy formulas as", C::picker, "mathCopyAs",
             {{"MathML", "mathml"}, {"Pictures (SVG)", "svg"}, {"TeX", "tex"}}, "mathml",
             "MathML pastes as an equation into Word and Pages."},
        }};
    return table;
}

MathSettingsPane::MathSettingsPane(Defaults& defaults, int width) : form_(defaults, width, table()) {}

}  // namespace tovra
