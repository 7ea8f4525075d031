// EditorSettingsPane.cpp
#include "settingswindow/EditorSettingsPane.hpp"

namespace tovra {

// Describes the editor settings as a static table of toggles and one picker, which the constructor
// hands to PaneForm to build and bind. Each row names one of the four headings, the key it edits
// and the value that counts when none is stored. One row depends on another: autoPairMarkdown is
// greyed while autoPairBrackets is false.
const PaneTable& EditorSettingsPane::table() {
    using C = PaneControl;
    // Built on the first call and then shared, so the returned reference stays good however many
    // panes are made.
    static const PaneTable table{
        {{"Typing"}, {"Suggestions"}, {"Display"}, {"Focus and Typewriter"}},
        {
            {"Typing", "Check spelling while typing", C::toggle, "spellCheck", {}, true},
            {"Typing", "Close brackets and quotes as you type", C::toggle, "autoPairBrackets", {}, true},
            {"Typing", "Close Markdown symbols as you type", C::toggle, "autoPairMarkdown", {}, false, nullptr,
             {PaneRule::Kind::greyedWhen, "autoPairBrackets", false, true}},
            {"Suggestions", "Complete emoji names (:smile:)", C::toggle, "emojiCompletion", {}, true},
            {"Suggestions", "Insert with / on an empty line", C::toggle, "slashCommands", {}, true},
            {"Suggestions", "Ask for details when inserting links and images", C::toggle, "insertForms", {}, true,
             "When off, links are inserted directly and Image… opens the file chooser."},
            {"Display", "Show color swatches (#FF0000)", C::toggle, "colorSwatches", {}, true},
            {"Focus and Typewriter", "Focus on", C::picker, "focusScope",
             {{"Paragraph", "paragraph"}, {"Sentence", "sentence"}, {"Line", "line"}}, "paragraph"},
            {"Focus and Typewriter", "Typewriter Mode centers a clicked line", C::toggle, "typewriterClicks", {}, false},
            {"Focus and Typewriter", "Typewriter Mode marks the current line", C::toggle, "typewriterLine", {}, true},
        }};
    return table;
}

// Every row is a standard control, so the form needs no builder for custom rows.
EditorSettingsPane::EditorSettingsPane(Defaults& defaults, int width) : form_(defaults, width, table()) {}

}  // namespace tovra
