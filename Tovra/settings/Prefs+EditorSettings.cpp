// Prefs+EditorSettings.cpp - the settings payload of the editor page. Its group names, keys,
// types and fall-backs are a wire format shared with the page.
#include <nlohmann/json.hpp>

#include "settings/Defaults.hpp"
#include "settings/Prefs.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// A Boolean member and the store key it reads (false when unset).
struct Flag {
    const char* member;
    const char* key;
};

// A string member, its key and the value used when the key holds no string.
struct Text {
    const char* member;
    const char* key;
    const char* fallback;
};

json positiveOrNull(std::optional<double> value) { return value && *value > 0 ? json(*value) : json(nullptr); }

json positiveOrNull(std::optional<std::int64_t> value) { return value && *value > 0 ? json(*value) : json(nullptr); }

void addFlags(json& group, const Defaults& d, std::initializer_list<Flag> flags) {
    for (const auto& f : flags) group[f.member] = d.boolean(f.key);
}

void addTexts(json& group, const Defaults& d, std::initializer_list<Text> texts) {
    for (const auto& t : texts) group[t.member] = d.string(t.key).value_or(t.fallback);
}

}  // namespace

json Prefs::editorSettings(const Defaults& d, std::string_view themeId) {
    const auto fontSize = d.number("fontSize");
    const auto lineHeight = d.number("lineHeight");
    const auto lineLength = d.integer("lineLength");

    json appearance = json::object();
    appearance["theme"] = std::string(themeId);
    addTexts(appearance, d, {{"themeDark", "themeDark", ""}, {"font", "font", "theme"}});
    appearance["fontSizeOverride"] = positiveOrNull(fontSize);
    appearance["lineHeight"] = positiveOrNull(lineHeight);
    appearance["lineLength"] = positiveOrNull(lineLength);
    const auto indent = d.value("indentFirstLine");
    appearance["indentFirstLine"] = indent && indent->is_boolean() ? *indent : json(nullptr);

    json editor = json::object();
    addFlags(editor, d,
             {{"spellCheckWhileTyping", "spellCheck"},
              {"autoPairBrackets", "autoPairBrackets"},
              {"autoPairMarkdown", "autoPairMarkdown"},
              {"codeLineNumbers", "codeLineNumbers"}});
    editor["defaultCodeLanguage"] = codeLanguage(d);
    addTexts(editor, d, {{"codeIndent", "codeIndent", "2"}});
    addFlags(editor, d,
             {{"emojiCompletion", "emojiCompletion"},
              {"slashCommands", "slashCommands"},
              {"insertForms", "insertForms"},
              {"colorSwatches", "colorSwatches"},
              {"partsOfSpeech", "partsOfSpeech"},
              {"showBacklinks", "showBacklinks"}});
    addTexts(editor, d, {{"bulletMarker", "bulletMarker", "-"}, {"orderedDelimiter", "orderedDelimiter", "."}});
    addFlags(editor, d, {{"textReplacementInSource", "textReplacementInSource"}, {"focusMode", "focusMode"}});
    addTexts(editor, d, {{"focusScope", "focusScope", "paragraph"}});
    addFlags(editor, d,
             {{"typewriterMode", "typewriterMode"},
              {"typewriterClicks", "typewriterClicks"},
              {"typewriterLine", "typewriterLine"},
              {"finalNewline", "finalNewline"}});

    json markdown = json::object();
    for (const char* key : {"inlineMath", "latexDelimiters", "autoLinks", "alerts", "diagrams", "codeBlockMath",
                            "highlight", "superscript", "subscript", "strictMarkdown", "obsidian"})
        markdown[key] = d.boolean(key);

    json math = json::object();
    addTexts(math, d, {{"numbering", "mathNumbering", "none"}, {"copyAs", "mathCopyAs", "mathml"}});

    json exportGroup = json::object();
    addFlags(exportGroup, d, {{"keepLineBreaks", "keepLineBreaks"}, {"smartPunctuation", "smartPunctuation"}});

    json images = json::object();
    addFlags(images, d, {{"downloadWebImages", "downloadWebImages"}});

    json ai = json::object();
    ai["actions"] = d.boolean("aiEnabled");
    ai["excluded"] = d.stringArray("aiExcludedFolders").value_or(std::vector<std::string>{});

    return json{{"appearance", std::move(appearance)}, {"editor", std::move(editor)},
                {"markdown", std::move(markdown)},     {"math", std::move(math)},
                {"export", std::move(exportGroup)},    {"images", std::move(images)},
                {"ai", std::move(ai)}};
}

}  // namespace tovra
