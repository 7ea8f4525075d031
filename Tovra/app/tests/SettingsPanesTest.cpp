// SettingsPanesTest.cpp - the Editor, Markdown, Code, Math, Images, Files, Export and PDF panes
// under a private X server: their tables, the rules that hide and grey rows, the first-line
// indent that follows the theme, the language list, the folder choosers' answers, and the
// growing HTML fields and framed sections.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <fstream>
#include <set>

#include "settings/Prefs.hpp"
#include "settingswindow/CodeSettingsPane.hpp"
#include "settingswindow/EditorSettingsPane.hpp"
#include "export/ExportSettingsPane.hpp"
#include "files/FilesSettingsPane.hpp"
#include "images/ImagesSettingsPane.hpp"
#include "settingswindow/MarkdownSettingsPane.hpp"
#include "shell/Resources.hpp"
#include "testing/MainLoop.hpp"
#include "testing/SettingsHarness.hpp"
#include "ui/GroupedForm.hpp"

using nlohmann::json;

namespace tovra::test {
namespace {

// The fixture holds no state of its own: a test builds its own SettingsHarness and panes, so
// stored values don't pass from one test to the next.
class SettingsPanesTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, because GTK is set up per process and must be
    // up before a test body creates a widget.
    static void SetUpTestSuite() {
        gtk_init();
        // gtk_init sets up the C library alone. A Gtk::Application would also register gtkmm's
        // wrapper types, but these tests create none, so it is done by hand here; the dynamic
        // casts to Gtk::Switch, Gtk::DropDown and the rest rely on those wrappers.
        Gtk::init_gtkmm_internals();
    }
};

constexpr int kWidth = 700;

// Every pane with stand-in hooks, over one store.
struct Panes {
    // The panes share one store, so a value set through it can reach a row in whichever pane holds
    // it. The single Python entry must stay the same as the list in shown(), which turns picker
    // positions back into values. The theme hook answers false, so an unset first-line indent
    // shows as off.
    explicit Panes(Defaults& defaults)
        : editor(defaults, kWidth),
          markdown(defaults, kWidth, {.themeIndents = [] { return false; }}),
          code(defaults, kWidth, {{"python", "Python"}}),
          math(defaults, kWidth),
          images(defaults, kWidth, {}),
          files(defaults, kWidth, {}),
          exports(defaults, kWidth, {}) {}

    // The form and table that hold `key`.
    std::pair<const PaneForm*, const PaneTable*> holder(const std::string& key) const {
        // Pairs the form of this instance with the static table of its class. The PDF pane is not
        // built here, so a PDF key such as printMargins is not found.
        const std::pair<const PaneForm*, const PaneTable*> all[] = {
            {&editor.form(), &EditorSettingsPane::table()}, {&markdown.form(), &MarkdownSettingsPane::table()},
            {&code.form(), &CodeSettingsPane::table()},     {&math.form(), &MathSettingsPane::table()},
            {&images.form(), &ImagesSettingsPane::table()}, {&files.form(), &FilesSettingsPane::table()},
            {&exports.form(), &ExportSettingsPane::table()}};
        // The first form with a control for the key wins, which relies on control() giving null
        // for a key the form lacks.
        for (const auto& [form, table] : all)
            if (form->control(key)) return {form, table};
        // control() turns this null pair into an exception, while row() dereferences it directly,
        // so row() may be called only with a key that one of the seven forms holds.
        return {nullptr, nullptr};
    }
    Gtk::Widget& control(const std::string& key) const {
        auto* found = holder(key).first;
        // Throwing with the key in the message makes a misspelled or missing key readable in the
        // test report and spares callers a null check.
        if (!found) throw std::runtime_error("no control for " + key);
        return *found->control(key);
    }
    Gtk::Box& row(const std::string& key) const { return *holder(key).first->row(key); }

    EditorSettingsPane editor;
    MarkdownSettingsPane markdown;
    CodeSettingsPane code;
    MathSettingsPane math;
    ImagesSettingsPane images;
    FilesSettingsPane files;
    ExportSettingsPane exports;
};

// As a click does, on a button that need not be on screen.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// The pointer leads into the table's own rows, so it stays good as long as the table does. The
// result is null for an absent key, and callers that dereference it at once must pass a key from
// that table.
const PaneRow* rowFor(const PaneTable& table, const std::string& key) {
    for (const auto& row : table.rows)
        if (row.key == key) return &row;
    return nullptr;
}

// What a control shows, as the value it would store; null for a picker showing nothing.
json shown(Gtk::Widget& control, const PaneRow& row, const std::string& key, Defaults& defaults) {
    // The result keeps the JSON type the setting is stored with, a boolean for a switch and a
    // string for text, so it can be compared directly with a row's fallback or a stored value.
    if (auto* toggle = dynamic_cast<Gtk::Switch*>(&control)) return toggle->get_active();
    if (auto* entry = dynamic_cast<Gtk::Entry*>(&control)) return std::string(entry->get_text());
    if (auto* text = dynamic_cast<Gtk::TextView*>(&control)) return std::string(text->get_buffer()->get_text());
    if (auto* picker = dynamic_cast<Gtk::DropDown*>(&control)) {
        const auto position = picker->get_selected();
        // GTK reports this position when nothing is selected, and it must be caught before it is
        // used as an index below.
        if (position == GTK_INVALID_LIST_POSITION) return nullptr;
        // This row's table lists just None and Last Used, so the position has to be looked up in
        // the list built at run time. That list depends on the current value: with nothing unknown
        // stored it runs None, Last Used, separator, Python, and position 3 means "python".
        if (key == "defaultCodeLanguage") {
            const auto value = defaults.value(key).value_or(row.fallback);
            return CodeSettingsPane::languageChoices(value.get<std::string>(), {{"python", "Python"}})[position].value;
        }
        // Separators count as positions because the table holds them as choices too: in the
        // uploader picker position 1 is the separator and position 2 is uPic. at() throws if the
        // picker has more entries than its table.
        return row.choices.at(position).value;
    }
    if (dynamic_cast<Gtk::Box*>(&control)) return nullptr;  // the quick-note folder line
    // No expected fallback equals this text, so a control of an unforeseen type fails the
    // comparison instead of passing unnoticed.
    return "?";
}

using C = PaneControl;
// One wanted row. The choices keep their order, as label and stored value, and a pair of an empty
// label and null stands for a separator. Toggles and text fields leave the list empty, and a null
// fallback marks a row with no fixed default, as for the indent that follows the theme.
struct Expected {
    const char* key;
    PaneControl control;
    std::vector<std::pair<std::string, json>> choices;
    json fallback;
};

// The eight panes as the product asks for them: key, control, choices with stored values, fallback.
const std::vector<std::pair<const PaneTable*, std::vector<Expected>>>& expectedTables() {
    // Built on the first call and kept, so callers may hold references into it. The tables are
    // identified by address, and a later test picks out the PDF table by comparing pointers, so
    // table() has to return the same object each time.
    static const std::vector<std::pair<const PaneTable*, std::vector<Expected>>> all = {
        {&EditorSettingsPane::table(),
         {{"spellCheck", C::toggle, {}, true},
          {"autoPairBrackets", C::toggle, {}, true},
          {"autoPairMarkdown", C::toggle, {}, false},
          {"emojiCompletion", C::toggle, {}, true},
          {"slashCommands", C::toggle, {}, true},
          {"insertForms", C::toggle, {}, true},
          {"colorSwatches", C::toggle, {}, true},
          {"focusScope", C::picker, {{"Paragraph", "paragraph"}, {"Sentence", "sentence"}, {"Line", "line"}}, "paragraph"},
          {"typewriterClicks", C::toggle, {}, false},
          {"typewriterLine", C::toggle, {}, true}}},
        {&MarkdownSettingsPane::table(),
         {{"bulletMarker", C::custom, {{"- Item", "-"}, {"* Item", "*"}, {"+ Item", "+"}}, "-"},
          {"orderedDelimiter", C::custom, {{"1. Item", "."}, {"1) Item", ")"}}, "."},
          {"strictMarkdown", C::toggle, {}, true},
          {"autoLinks", C::toggle, {}, true},
          {"obsidian", C::toggle, {}, true},
          {"alerts", C::toggle, {}, true},
          {"diagrams", C::toggle, {}, true},
          {"highlight", C::toggle, {}, true},
          {"superscript", C::toggle, {}, false},
          {"subscript", C::toggle, {}, false},
          {"indentFirstLine", C::custom, {}, nullptr}}},
        {&CodeSettingsPane::table(),
         {{"codeLineNumbers", C::toggle, {}, false},
          {"defaultCodeLanguage", C::custom, {{"None", ""}, {"Last Used", "@last"}}, ""},
          {"codeIndent", C::picker, {{"2 spaces", "2"}, {"4 spaces", "4"}, {"A tab", "tab"}}, "2"},
          {"textReplacementInSource", C::toggle, {}, false}}},
        {&MathSettingsPane::table(),
         {{"inlineMath", C::toggle, {}, true},
          {"latexDelimiters", C::toggle, {}, false},
          {"codeBlockMath", C::toggle, {}, true},
          {"mathNumbering", C::picker, {{"Off", "none"}, {"All", "all"}, {"Numbered environments only", "ams"}}, "none"},
          {"mathCopyAs", C::picker, {{"MathML", "mathml"}, {"Pictures (SVG)", "svg"}, {"TeX", "tex"}}, "mathml"}}},
        {&ImagesSettingsPane::table(),
         {{"assetsFolder", C::picker,
           {{"Name.assets folder", "perFile"}, {"Shared assets folder", "shared"}, {"The document’s folder", "document"},
            {"Custom folder", "custom"}},
           "perFile"},
          {"assetsCustomPath", C::custom, {}, ""},
          {"copyDroppedImages", C::toggle, {}, true},
          {"downloadWebImages", C::toggle, {}, false},
          {"imagePathsRelative", C::toggle, {}, true},
          {"imagePathsDot", C::toggle, {}, false},
          {"imageUploader", C::picker,
           {{"None", "none"}, {"", nullptr}, {"uPic", "upic"}, {"PicGo", "picgo"}, {"PicGo-Core (picgo)", "picgo-core"},
            {"A command", "command"}},
           "none"},
          {"imageUploadCommand", C::monoField, {}, ""},
          {"imageUploadOnPaste", C::toggle, {}, false}}},
        {&FilesSettingsPane::table(),
         {{"treeFilter", C::picker,
           {{"Markdown and text files", "supported"}, {"All files", "all"}, {"Files matching", "custom"}}, "supported"},
          {"treeFilterPatterns", C::field, {}, "*.md, *.markdown, *.txt"},
          {"showHiddenFiles", C::toggle, {}, false},
          {"showTagsSection", C::toggle, {}, true},
          {"confirmTrash", C::toggle, {}, false},
          {"quickNoteShortcut", C::toggle, {}, true},
          {"quickNoteMenuBar", C::toggle, {}, false},
          {"quickNoteFolder", C::custom, {}, ""},
          {"dropMarkdown", C::picker, {{"Open", "open"}, {"Insert a link", "link"}, {"", nullptr}, {"Ask Each Time", "ask"}},
           "open"}}},
        {&ExportSettingsPane::table(),
         {{"keepLineBreaks", C::picker, {{"Join lines", false}, {"Start new lines", true}}, false},
          {"smartPunctuation", C::toggle, {}, false},
          {"exportDestination", C::picker, {{"Ask where", "ask"}, {"Beside the document", "beside"}}, "ask"},
          {"afterExport", C::picker,
           {{"Do nothing", "nothing"}, {"Open the file", "open"}, {"Show it in the File Manager", "reveal"}}, "nothing"},
          {"htmlOutline", C::toggle, {}, false},
          {"htmlHead", C::custom, {}, ""},
          {"htmlBody", C::custom, {}, ""}}},
        {&PdfSettingsPane::table(),
         {{"printMargins", C::custom, {{"Narrow", "narrow"}, {"Normal", "normal"}, {"Wide", "wide"}}, "normal"},
          {"printBreakTopHeadings", C::custom, {}, false},
          {"printHeader", C::custom, {}, ""},
          {"printFooter", C::custom, {}, ""}}},
    };
    return all;
}

// The leaf keys of the schema, groups walked through.
void schemaKeys(const json& properties, std::set<std::string>& out) {
    for (const auto& [name, property] : properties.items()) {
        // A property with an object under "properties" is a group: its members are visited and its
        // own name is left out. A group g holding a leaf k adds k and not g.
        if (property.contains("properties") && property["properties"].is_object()) schemaKeys(property["properties"], out);
        else out.insert(property.value("x-defaultsKey", name));
    }
}

// Compares the tables with a second, hand-written copy, so a changed label, order, stored value or
// fallback has to be changed in both places. The schema is checked in one direction: a pane key
// must be in it, but a schema key that no pane shows passes.
TEST_F(SettingsPanesTest, TablesHoldEveryKeyControlChoiceAndFallbackAndTheSchemaKnowsEachKey) {
    std::ifstream in(Resources::path("settings.schema.json"));
    std::set<std::string> known;
    // A missing or malformed schema file throws here, and so does one without a top-level
    // "properties", which ends the test before a table is compared.
    schemaKeys(json::parse(in).at("properties"), known);
    for (const auto& [table, expected] : expectedTables()) {
        // This has to be an ASSERT because the loop below indexes the table's rows by the expected
        // count; a shorter table would be read past its end.
        ASSERT_EQ(table->rows.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& want = expected[i];
            const auto& row = table->rows[i];
            SCOPED_TRACE(want.key);
            EXPECT_EQ(std::string(row.key), want.key);
            EXPECT_EQ(row.control, want.control);
            EXPECT_EQ(row.fallback, want.fallback);
            // Reduced to plain pairs so that one comparison covers labels, values, order and
            // number. JSON equality also tells types apart, so a choice stored as false does not
            // match one stored as the string "false".
            std::vector<std::pair<std::string, json>> choices;
            for (const auto& choice : row.choices) choices.emplace_back(choice.label, choice.value);
            EXPECT_EQ(choices, want.choices);
            EXPECT_TRUE(known.count(want.key)) << "not in the schema";
        }
    }
}

TEST_F(SettingsPanesTest, ControlsShowTheFallbacksWithNothingRegisteredAndTheSchemaOnceRegistered) {
    for (const bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "schema registered" : "nothing registered");
        // A fresh store for each pass keeps the values registered in the second from mixing with
        // the bare state of the first.
        SettingsHarness harness;
        const auto schema = Prefs::schemaDefaults(Resources::path("settings.schema.json"));
        // An empty schema would let the second pass fall back to the rows' own values and prove
        // nothing about registration.
        ASSERT_FALSE(schema.empty());
        if (registered) {
            // Values unlike the fallbacks, so the test sees which one shows.
            auto changed = schema;
            // One changed key for each kind of control: a switch, pickers storing strings, a text
            // field, and a picker that stores a boolean.
            changed["spellCheck"] = false;
            changed["focusScope"] = "line";
            changed["codeIndent"] = "tab";
            changed["treeFilterPatterns"] = "*.org";
            changed["keepLineBreaks"] = true;
            // Registration comes before the panes are built, so this covers what a control shows
            // at construction, not how it reacts to a later change.
            harness.defaults.registerDefaults(changed);
        }
        Panes panes(harness.defaults);
        for (const auto& [table, expected] : expectedTables()) {
            // Panes holds no PDF pane, so control() would throw for the keys of this table.
            if (table == &PdfSettingsPane::table()) continue;
            for (const auto& row : table->rows) {
                const std::string key = row.key;
                // Neither row can be compared with its fallback. The quick-note folder is a box of
                // widgets, checked through its text below, and the first-line indent has a null
                // fallback and shows what the theme hook answers.
                if (key == "quickNoteFolder" || key == "indentFirstLine") continue;
                SCOPED_TRACE(key);
                // With the schema registered the store's value wins, and the row's own fallback
                // still serves a key for which the store has no value. With nothing registered the
                // row's fallback is the whole expectation.
                const auto want = registered ? harness.defaults.value(key).value_or(row.fallback) : row.fallback;
                EXPECT_EQ(shown(panes.control(key), row, key, harness.defaults), want);
            }
        }
        // The expectation above is read from the same store as the panes; this check compares with
        // a literal, so a registration without effect cannot pass.
        if (registered) EXPECT_EQ(shown(panes.control("focusScope"), *rowFor(EditorSettingsPane::table(), "focusScope"),
                                        "focusScope", harness.defaults),
                                  json("line"));
        EXPECT_EQ(panes.files.folderText().get_text(), "Current or last folder");
        EXPECT_FALSE(panes.files.useDefaultButton().get_visible());
    }
}

TEST_F(SettingsPanesTest, PickersLeaveValuesTheyLackAloneAndSelectNothing) {
    const char* keys[] = {"focusScope",  "bulletMarker", "codeIndent",        "mathNumbering", "mathCopyAs",
                          "afterExport", "dropMarkdown", "exportDestination", "imageUploader"};
    SettingsHarness harness;
    // The unknown value is in the store before the panes exist, so both construction and the later
    // redraw have to cope with it.
    for (const auto* key : keys) harness.defaults.set(key, "elsewhere");
    Panes panes(harness.defaults);
    // A change of another key redraws every picker.
    harness.defaults.set("spellCheck", false);
    for (const auto* key : keys) {
        SCOPED_TRACE(key);
        auto& picker = dynamic_cast<Gtk::DropDown&>(panes.control(key));
        EXPECT_EQ(picker.get_selected(), GTK_INVALID_LIST_POSITION);
        // No entry is added for the unknown value. That differs from the default language picker,
        // which gains one.
        EXPECT_EQ(picker.get_model()->get_n_items(), rowFor(*panes.holder(key).second, key)->choices.size());
        EXPECT_EQ(harness.defaults.storedValue(key), json("elsewhere"));
    }
    // An uploader the pane does not know is not "none": pasted images may still upload.
    EXPECT_TRUE(panes.control("imageUploadOnPaste").get_sensitive());
    // The command row belongs to the value "command" alone, so an unknown uploader leaves it
    // hidden although the paste toggle stays enabled.
    EXPECT_FALSE(panes.row("imageUploadCommand").get_visible());
    // Choosing writes the choice.
    dynamic_cast<Gtk::DropDown&>(panes.control("codeIndent")).set_selected(1);
    EXPECT_EQ(harness.defaults.storedValue("codeIndent"), json("4"));
    // Position 1 is "Start new lines". Its stored value is the boolean true, so the picker has to
    // write the choice's JSON value and not its label.
    dynamic_cast<Gtk::DropDown&>(panes.control("keepLineBreaks")).set_selected(1);
    EXPECT_EQ(harness.defaults.storedValue("keepLineBreaks"), json(true));
}

TEST_F(SettingsPanesTest, HiddenRowsAndGreyedTogglesKeepTheirValues) {
    // A row under test together with the setting that governs it. The flag hides tells which
    // effect to look at: the visibility of the whole row, or the sensitivity of the control alone.
    struct Case {
        const char* key;
        json value;
        const char* rule;
        json ruleOff;  // hides or greys the row
        json ruleOn;   // shows or enables it
        bool hides;
    };
    const Case cases[] = {
        {"assetsCustomPath", "~/pictures", "assetsFolder", "shared", "custom", true},
        {"imageUploadCommand", "~/bin/up", "imageUploader", "upic", "command", true},
        {"treeFilterPatterns", "*.org", "treeFilter", "all", "custom", true},
        {"autoPairMarkdown", true, "autoPairBrackets", false, true, false},
        {"imagePathsDot", true, "imagePathsRelative", false, true, false},
        {"imageUploadOnPaste", true, "imageUploader", "none", "picgo", false},
    };
    // The cases share one store and one set of panes. Two of them use imageUploader, which works
    // because a case sets its rule before it checks anything.
    SettingsHarness harness;
    Panes panes(harness.defaults);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Starting from the enabled state proves that the control took the value before the rule
        // is switched off.
        harness.defaults.set(c.rule, c.ruleOn);
        harness.defaults.set(c.key, c.value);
        auto& control = panes.control(c.key);
        const auto& row = *rowFor(*panes.holder(c.key).second, c.key);
        EXPECT_EQ(shown(control, row, c.key, harness.defaults), c.value);
        EXPECT_TRUE(c.hides ? panes.row(c.key).get_visible() : control.get_sensitive());

        // For the first case this moves assetsFolder from "custom" to "shared": the path row
        // disappears while "~/pictures" stays stored, and going back to "custom" must show the
        // same text again.
        harness.defaults.set(c.rule, c.ruleOff);
        EXPECT_FALSE(c.hides ? panes.row(c.key).get_visible() : control.get_sensitive());
        // Hiding or greying affects the display alone; clearing the stored value here would lose
        // the user's choice.
        EXPECT_EQ(harness.defaults.storedValue(c.key), c.value);

        harness.defaults.set(c.rule, c.ruleOn);
        EXPECT_TRUE(c.hides ? panes.row(c.key).get_visible() : control.get_sensitive());
        EXPECT_EQ(shown(control, row, c.key, harness.defaults), c.value);
    }
}

TEST_F(SettingsPanesTest, FirstLineIndentFollowsTheShownThemeUntilTheUserSetsIt) {
    SettingsHarness harness;
    bool dark = false;
    const bool indents[2] = {true, false};  // the light theme indents, the dark one does not
    // Declared before the pane, which is given its address, so the signal is destroyed after the
    // pane and that pointer stays good for the pane's whole life.
    sigc::signal<void()> appearanceChanged;
    MarkdownSettingsPane pane(harness.defaults, kWidth,
                              {.themeIndents = [&] { return indents[dark ? 1 : 0]; },
                               .appearanceChanged = &appearanceChanged});
    auto& toggle = dynamic_cast<Gtk::Switch&>(*pane.form().control("indentFirstLine"));
    // Nothing is stored yet, so the switch shows the light theme's answer, indents[0], which is
    // true.
    EXPECT_TRUE(toggle.get_active());
    dark = true;
    // Changing the variable tells nobody; the pane asks the hook again when this signal arrives.
    appearanceChanged.emit();
    EXPECT_FALSE(toggle.get_active());
    // Setting a switch from code raises the same property change as a click, so the pane must keep
    // its own updates from being stored as the user's choice.
    EXPECT_FALSE(harness.defaults.storedValue("indentFirstLine")) << "following the theme writes nothing";
    dark = false;
    appearanceChanged.emit();
    ASSERT_TRUE(toggle.get_active());

    // Stands for the user's click. The light theme shown at this moment answers true, so the
    // stored false differs from what following the theme would give.
    toggle.set_active(false);
    EXPECT_EQ(harness.defaults.storedValue("indentFirstLine"), json(false));
    // The round trip ends on the light theme, whose answer is true. A pane that still followed the
    // theme would turn the switch back on, so ending in the dark would prove nothing.
    dark = true;
    appearanceChanged.emit();
    dark = false;
    appearanceChanged.emit();
    // A change of the theme setting is another possible reason to redraw, and it must not override
    // the stored choice either.
    harness.defaults.set("theme", "another");
    EXPECT_FALSE(toggle.get_active());
    EXPECT_EQ(harness.defaults.storedValue("indentFirstLine"), json(false));
}

// Two kinds of bad input are told apart. An array of strings of the wrong length is dropped and
// its neighbours stay, while a non-string anywhere empties the whole result, even when valid pairs
// stand beside it.
TEST_F(SettingsPanesTest, LanguageListKeepsPairsAndSpoilsOnAnythingButStrings) {
    using L = std::vector<CodeSettingsPane::Language>;
    struct Case {
        const char* name;
        const char* text;
        L languages;
    };
    const Case cases[] = {
        {"two, one, three and two strings", R"([["py","Python"],["x"],["a","b","c"],["rs","Rust"]])",
         L{{"py", "Python"}, {"rs", "Rust"}}},
        {"a number element", R"([["py","Python"],3,["rs","Rust"]])", L{}},
        {"a number inside an element", R"([["py",3],["rs","Rust"]])", L{}},
        {"not JSON", "[[", L{}},
        {"an object", R"({"py":"Python"})", L{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeSettingsPane::parseLanguages(c.text), c.languages);
    }
    const TempDir folder;
    // A file that cannot be read gives an empty list and no exception.
    EXPECT_TRUE(CodeSettingsPane::readLanguages(folder.path() / "missing.json").empty());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the next line reads the file.
    std::ofstream(folder.path() / "list.json") << R"([["go","Go"]])";
    EXPECT_EQ(CodeSettingsPane::readLanguages(folder.path() / "list.json"), (L{{"go", "Go"}}));
    // The application's own list reads.
    EXPECT_FALSE(CodeSettingsPane::languages().empty());
}

TEST_F(SettingsPanesTest, DefaultLanguagePickerShowsLastUsedNoneAndAnUnknownIdOnce) {
    SettingsHarness harness;
    CodeSettingsPane pane(harness.defaults, kWidth, {{"python", "Python"}, {"rust", "Rust"}});
    auto& picker = dynamic_cast<Gtk::DropDown&>(*pane.form().control("defaultCodeLanguage"));
    // Asks the picker for its model on each call, since the pane may have swapped it when the
    // choices changed. The empty string in the result is the separator's label.
    const auto labels = [&] {
        std::vector<std::string> out;
        auto model = std::dynamic_pointer_cast<Gtk::StringList>(picker.get_model());
        for (guint i = 0; i < model->get_n_items(); ++i) out.push_back(model->get_string(i));
        return out;
    };
    using S = std::vector<std::string>;
    EXPECT_EQ(labels(), (S{"None", "Last Used", "", "Python", "Rust"}));
    EXPECT_EQ(picker.get_selected(), 0u);

    harness.defaults.set("defaultCodeLanguage", "@last");
    EXPECT_EQ(picker.get_selected(), 1u);
    EXPECT_EQ(labels().size(), 5u);

    // An id outside the language list gets an entry of its own, labelled with the bare id,
    // straight after the separator. That is position 3, and Python and Rust move down by one.
    harness.defaults.set("defaultCodeLanguage", "zig");
    EXPECT_EQ(labels(), (S{"None", "Last Used", "", "zig", "Python", "Rust"}));
    EXPECT_EQ(picker.get_selected(), 3u);
    harness.defaults.set("spellCheck", true);  // any redraw keeps one extra choice
    EXPECT_EQ(labels().size(), 6u);

    // With zig listed, position 5 is Rust. Once "rust" is stored zig is no longer needed and goes,
    // so the list is back to five entries and Rust sits at position 4, although 5 was chosen.
    picker.set_selected(5);
    EXPECT_EQ(harness.defaults.storedValue("defaultCodeLanguage"), json("rust"));
    EXPECT_EQ(labels(), (S{"None", "Last Used", "", "Python", "Rust"}));
    EXPECT_EQ(picker.get_selected(), 4u);

    // The separator is no choice: the stored value stays and shows again.
    picker.set_selected(2);
    EXPECT_EQ(harness.defaults.storedValue("defaultCodeLanguage"), json("rust"));
    EXPECT_EQ(picker.get_selected(), 4u);

    harness.defaults.set("defaultCodeLanguage", "");
    EXPECT_EQ(picker.get_selected(), 0u);
}

TEST_F(SettingsPanesTest, FolderChoosersStoreTheirAnswers) {
    SettingsHarness harness;
    const std::filesystem::path home = "/home/someone";
    std::vector<FileChooserOptions> asked;
    // Holds the callback of the chooser that is waiting, so the test decides when and how it is
    // answered.
    std::function<void(std::optional<std::filesystem::path>)> answer;
    // Records the request and returns without an answer, as a dialog does that is still open. The
    // callback arrives after the click handler has finished.
    const ChooseFolderFn chooser = [&](const FileChooserOptions& options, auto chosen) {
        asked.push_back(options);
        answer = std::move(chosen);
    };
    // The home folder is passed in, so the shortening to "~" does not depend on the account that
    // runs the tests.
    ImagesSettingsPane images(harness.defaults, kWidth, {.chooseFolder = chooser, .home = home});
    FilesSettingsPane files(harness.defaults, kWidth,
                            {.chooseFolder = chooser,
                             .quickNoteFolder = [] { return std::filesystem::path("/home/someone/Documents"); },
                             .home = home});

    struct Case {
        const char* name;
        std::optional<std::filesystem::path> folder;
        json stored;
    };
    // The order matters, because the cases write to one key in turn. Cancelling must change
    // nothing, so the last case expects the value stored by the one before it. The case above that
    // guards against comparing paths as text: "/home/someone" is a prefix of "/home/someoneelse/x"
    // without being its parent.
    const Case cases[] = {
        {"inside the home folder", "/home/someone/Pictures/shots", "~/Pictures/shots"},
        {"the home folder itself", "/home/someone", "~"},
        {"outside it", "/srv/images", "/srv/images"},
        {"a name that only starts like it", "/home/someoneelse/x", "/home/someoneelse/x"},
        {"cancelled", std::nullopt, "/home/someoneelse/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        click(images.chooseButton());
        ASSERT_TRUE(answer);
        // The exchange empties answer before the callback runs, so the ASSERT in the next round
        // passes only if that click asked again.
        std::exchange(answer, nullptr)(c.folder);
        EXPECT_EQ(harness.defaults.storedValue("assetsCustomPath"), c.stored);
    }

    click(files.chooseButton());
    ASSERT_TRUE(answer);
    // With no quick-note folder stored, the chooser starts from the folder that the hook supplies.
    EXPECT_EQ(asked.back().startFolder, std::filesystem::path("/home/someone/Documents"));
    std::exchange(answer, nullptr)(std::filesystem::path("/home/someone/Notes/quick"));
    // The quick-note folder is stored as the full path and shortened just for display, whereas the
    // images pane stores the "~" form itself.
    EXPECT_EQ(harness.defaults.storedValue("quickNoteFolder"), json("/home/someone/Notes/quick"));
    EXPECT_EQ(files.folderText().get_text(), "~/Notes/quick");
    EXPECT_TRUE(files.useDefaultButton().get_visible());
    EXPECT_EQ(files.folderText().get_ellipsize(), Pango::EllipsizeMode::MIDDLE);

    click(files.useDefaultButton());
    // Going back to the default stores an empty string; the key is not removed from the store.
    EXPECT_EQ(harness.defaults.storedValue("quickNoteFolder"), json(""));
    EXPECT_EQ(files.folderText().get_text(), "Current or last folder");
    EXPECT_FALSE(files.useDefaultButton().get_visible());
}

// A stand-in for a framed view: one row in a section of its own.
std::shared_ptr<void> standIn(GroupedForm& form, const char* name) {
    // A managed label belongs to the container it is added to, so the section keeps it alive and
    // nothing here has to delete it.
    auto* label = Gtk::make_managed<Gtk::Label>(name);
    form.addSection().addWidget(*label);
    // The pane wants an object to hold for the view; a shared string serves, since
    // shared_ptr<void> accepts any type.
    return std::make_shared<std::string>(name);
}

// Walks depth first, a widget before its children, so the texts come out in the order of the
// widget tree. Only a label's own visible flag is looked at: a visible label inside a hidden
// container is still listed.
std::vector<std::string> labelsOf(Gtk::Widget& widget) {
    std::vector<std::string> out;
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_visible()) out.push_back(label->get_text());
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        for (auto& text : labelsOf(*child)) out.push_back(text);
    return out;
}

TEST_F(SettingsPanesTest, HtmlFieldsGrowToFourLinesAndFramedSectionsComeFromTheirFactories) {
    SettingsHarness harness;
    // The factory hands over a view that owns its label, so the label lives as long as the pane
    // keeps the view.
    ExportSettingsPane pane(harness.defaults, kWidth, {.profiles = [] {
        struct Profiles final : SettingsPaneView {
            Gtk::Label label{"Stand-in profiles"};
            Gtk::Widget& widget() override { return label; }
        };
        return std::make_unique<Profiles>();
    }});
    Gtk::Window window;
    // As the settings window: not resizable, so it takes its content's natural size.
    window.set_resizable(false);
    window.set_child(pane.widget());
    window.present();
    auto& head = pane.field("htmlHead");
    auto& frame = pane.fieldFrame("htmlHead");
    // Sizes exist only after the window is mapped and laid out, so the heights measured below have
    // to wait for this.
    ASSERT_TRUE(pumpUntil([&] { return frame.get_mapped() && frame.get_height() > 0; }));
    EXPECT_EQ(labelsOf(pane.widget()).back(), "Stand-in profiles");

    int y = 0, line = 0;
    // Takes the pixel height of the first line as the unit for the checks below, so they don't
    // depend on the font.
    head.get_line_yrange(head.get_buffer()->begin(), y, line);
    // A zero line height would let the wait and the growth check pass without proving anything.
    ASSERT_GT(line, 0);
    const auto scroll = frame.get_vadjustment();
    // The frame's height once the view has laid out `lines` lines and the frame took them in:
    // the whole text shows, or, past the cap, it scrolls.
    const auto heightWith = [&](const std::string& text, int lines) {
        head.get_buffer()->set_text(text);
        // Text views lay out lines over several turns of the main loop, so the height is read
        // after the adjustment has caught up. Up to the cap, upper equal to the page size means
        // the whole text shows; past it, a page smaller than upper means it scrolls. EXPECT is
        // used because ASSERT cannot return from a lambda that yields an int.
        EXPECT_TRUE(pumpUntil([&] {
            const double upper = scroll->get_upper(), page = scroll->get_page_size();
            if (upper < lines * line) return false;
            return lines <= ExportSettingsPane::kFieldLines ? upper == page && frame.get_height() >= upper
                                                            : page < upper;
        }));
        return frame.get_height();
    };
    const int one = heightWith("a", 1);
    const int four = heightWith("a\nb\nc\nd", 4);
    const int five = heightWith("a\nb\nc\nd\ne", 5);
    // Three more lines should add about three line heights; asking for more than two leaves some
    // slack in the frame's one-line height.
    EXPECT_GT(four, one + 2 * line);
    EXPECT_EQ(five, four) << "a fifth line scrolls";
    // The field stores its text as the buffer changes, with no separate commit, so the last text
    // set is what the store holds.
    EXPECT_EQ(harness.defaults.storedValue("htmlHead"), json("a\nb\nc\nd\ne"));
    EXPECT_TRUE(head.get_monospace());

    // Without factories the two framed sections have no rows, yet their titles and notes still
    // show.
    PdfSettingsPane bare(kWidth, {});
    EXPECT_EQ(labelsOf(bare.widget()),
              (std::vector<std::string>{"PDF and Print", "Paper size and orientation: File ▸ Page Setup…",
                                        "PDF Header and Footer", "Front matter can override the header and footer."}));
    // labelsOf cannot notice an empty box without labels, so the group containers are looked for
    // by their style class.
    for (std::size_t i = 0; i < bare.form().sectionCount(); ++i)
        for (auto* child = bare.form().section(i).widget().get_first_child(); child; child = child->get_next_sibling())
            EXPECT_FALSE(child->has_css_class("tovra-form-group") && child->get_visible()) << "an empty group shows";
    PdfSettingsPane framed(kWidth, {.printOptions = [](GroupedForm& form) { return standIn(form, "options"); },
                                    .headerFooter = [](GroupedForm& form) { return standIn(form, "header and footer"); }});
    // The framed rows must land between a section's title and its note, which the exact order of
    // this list checks.
    EXPECT_EQ(labelsOf(framed.widget()),
              (std::vector<std::string>{"PDF and Print", "options", "Paper size and orientation: File ▸ Page Setup…",
                                        "PDF Header and Footer", "header and footer",
                                        "Front matter can override the header and footer."}));
    // The window is destroyed before the pane, as it was declared later, so the pane's widget is
    // taken out while both still exist.
    window.unset_child();
}

}  // namespace
}  // namespace tovra::test
