// Prefs+EditorSettings.cpp - the settings payload of the editor page. Its group names, keys,
// types and fall-backs are a wire format shared with the page.
#include <nlohmann/json.hpp>

#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "settings/Prefs.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// A Boolean member and the store key it reads (false when unset, whatever the key's default).
struct Flag {
    const char* member;
    // A reference, so each entry must name a key that outlives the call; the declared keys in
    // Keys.hpp are namespace-scope objects and do.
    const Key<bool>& key;
};

// A string member, its key and the value used when the key holds no string. A closed choice
// goes to the page as stored, even a text its list lacks: the page has its own fall-backs.
struct Text {
    const char* member;
    std::string_view key;
    const char* fallback;
};

// Absent, zero and negative values all become null, which leaves the choice to the theme: a stored
// font size of 0 gives null, 14.5 gives 14.5.
json positiveOrNull(std::optional<double> value) { return value && *value > 0 ? json(*value) : json(nullptr); }

// Without this overload an optional integer would convert to the double one, and a line length of
// 72 would go out as 72.0.
json positiveOrNull(std::optional<std::int64_t> value) { return value && *value > 0 ? json(*value) : json(nullptr); }

// Uses find, not get, so a key's own fallback plays no part: smartQuotes declares true, yet gives
// false when neither domain holds a usable value. Registered defaults do count.
void addFlags(json& group, const Defaults& d, std::initializer_list<Flag> flags) {
    for (const auto& f : flags) group[f.member] = d.find(f.key).value_or(false);
}

// The fallback replaces only a missing or non-string value; a stored empty string is sent as it
// is.
void addTexts(json& group, const Defaults& d, std::initializer_list<Text> texts) {
    for (const auto& t : texts) group[t.member] = d.string(t.key).value_or(t.fallback);
}

}  // namespace

json Prefs::editorSettings(const Defaults& d, std::string_view themeId) {
    const auto fontSize = d.find(keys::fontSize);
    const auto lineHeight = d.find(keys::lineHeight);
    const auto lineLength = d.find(keys::lineLength);

    json appearance = json::object();
    // The theme comes from the caller; the stored "theme" setting is not read here.
    appearance["theme"] = std::string(themeId);
    addTexts(appearance, d, {{"themeDark", keys::themeDark.name, ""}, {"font", keys::font.name, "theme"}});
    appearance["fontSizeOverride"] = positiveOrNull(fontSize);
    appearance["lineHeight"] = positiveOrNull(lineHeight);
    appearance["lineLength"] = positiveOrNull(lineLength);
    // Reads the raw value because boolValue would turn a number into a Boolean: a stored 1 must
    // give null here, not true. The page gets three states: true, false, or null to follow the
    // theme.
    const auto indent = d.value(keys::indentFirstLine.name);
    appearance["indentFirstLine"] = indent && indent->is_boolean() ? *indent : json(nullptr);

    json editor = json::object();
    addFlags(editor, d,
             {{"spellCheckWhileTyping", keys::spellCheck},
              {"autoPairBrackets", keys::autoPairBrackets},
              {"autoPairMarkdown", keys::autoPairMarkdown},
              {"codeLineNumbers", keys::codeLineNumbers}});
    editor["defaultCodeLanguage"] = codeLanguage(d);
    // The indent travels as text, "2" rather than 2.
    addTexts(editor, d, {{"codeIndent", keys::codeIndent.name, "2"}});
    // Splitting a group over several calls has no effect on the result, since json objects keep
    // their members sorted by name.
    addFlags(editor, d,
             {{"emojiCompletion", keys::emojiCompletion},
              {"slashCommands", keys::slashCommands},
              {"insertForms", keys::insertForms},
              {"colorSwatches", keys::colorSwatches},
              {"partsOfSpeech", keys::partsOfSpeech},
              {"showBacklinks", keys::showBacklinks}});
    addTexts(editor, d, {{"bulletMarker", keys::bulletMarker.name, "-"}, {"orderedDelimiter", keys::orderedDelimiter.name, "."}});
    addFlags(editor, d, {{"textReplacementInSource", keys::textReplacementInSource}, {"focusMode", keys::focusMode}});
    addTexts(editor, d, {{"focusScope", keys::focusScope.name, "paragraph"}});
    addFlags(editor, d,
             {{"typewriterMode", keys::typewriterMode},
              {"typewriterClicks", keys::typewriterClicks},
              {"typewriterLine", keys::typewriterLine},
              {"finalNewline", keys::finalNewline},
              {"smartQuotes", keys::smartQuotes},
              {"smartDashes", keys::smartDashes}});

    json markdown = json::object();
    // The store name doubles as the member name here, so renaming one of these keys also changes
    // what the page receives. Pointers are used because an initializer list cannot hold
    // references.
    for (const Key<bool>* key : {&keys::inlineMath, &keys::latexDelimiters, &keys::autoLinks, &keys::alerts,
                                 &keys::diagrams, &keys::codeBlockMath, &keys::highlight, &keys::superscript,
                                 &keys::subscript, &keys::strictMarkdown, &keys::obsidian})
        markdown[std::string(key->name)] = d.find(*key).value_or(false);

    json math = json::object();
    addTexts(math, d, {{"numbering", keys::mathNumbering.name, "none"}, {"copyAs", keys::mathCopyAs.name, "mathml"}});

    // "export" is a reserved word in C++, so only the member name carries it.
    json exportGroup = json::object();
    addFlags(exportGroup, d, {{"keepLineBreaks", keys::keepLineBreaks}, {"smartPunctuation", keys::smartPunctuation}});

    json images = json::object();
    addFlags(images, d, {{"downloadWebImages", keys::downloadWebImages}});

    json ai = json::object();
    // Here get supplies the key's fallback, so with nothing set the members are false and an empty
    // array, not null.
    ai["actions"] = d.get(keys::aiEnabled);
    ai["excluded"] = d.get(keys::aiExcludedFolders);

    // Each inner pair starts with a string, which makes the library build an object rather than an
    // array of arrays.
    return json{{"appearance", std::move(appearance)}, {"editor", std::move(editor)},
                {"markdown", std::move(markdown)},     {"math", std::move(math)},
                {"export", std::move(exportGroup)},    {"images", std::move(images)},
                {"ai", std::move(ai)}};
}

}  // namespace tovra
