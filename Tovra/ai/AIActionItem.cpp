// AIActionItem.cpp - reading, merging and ordering the action files; the built-in tables.
#include "ai/AIActionItem.hpp"

#include <glib.h>
#include <unicode/normalizer2.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <system_error>

#include "platform/DesktopOpen.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"
#include "shell/Localization.hpp"
#include "shell/Resources.hpp"
#include "storage/DataFolder.hpp"
#include "TovraCore/Functions.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Turns folders of Markdown action files into the list the AI menu offers, and answers questions
// about built-in names from one constant table. Both folders are read anew on each call to all():
// files are parsed, user actions displace built-in ones of the same name, and the rest is sorted
// by table position and then by name. Titles, icons and positions are looked up by name alone, so
// a user's replacement inherits those of the action it replaces. choices() separately gathers the
// values to suggest for an action's parameter.
constexpr const char* kFolderName = "AI Actions";

struct BuiltIn {
    // Must equal the name that read() yields for the action, trailing ellipsis included, since
    // position() compares the bytes exactly: "Translate" without it counts as another name.
    std::string_view name;
    std::string_view icon;
};

// The built-in actions in menu order. The titles go through gettext with the name as the
// message id; the icons are themed ones of the desktop's icon set.
constexpr BuiltIn kBuiltIns[] = {
    {"Proofread", "tools-check-spelling-symbolic"},
    {"Shorten", "zoom-out-symbolic"},
    {"Make Clearer", "view-refresh-symbolic"},
    {"Change Tone\u2026", "face-smile-symbolic"},
    {"Translate\u2026", "preferences-desktop-locale-symbolic"},
    {"Summarize", "format-justify-left-symbolic"},
    {"Key Points", "starred-symbolic"},
    {"Add Tags and Description", "bookmark-new-symbolic"},
    {"Make List", "view-list-bullet-symbolic"},
    {"Make Table", "view-grid-symbolic"},
    {"Make Diagram\u2026", "view-app-grid-symbolic"},
    {"Make Chart", "x-office-spreadsheet-symbolic"},
    {"Clean Up Pasted Text", "edit-clear-all-symbolic"},
    {"Add Column\u2026", "view-dual-symbolic"},
    {"Sort Table\u2026", "view-sort-ascending-symbolic"},
    {"Fill Empty Cells", "edit-select-all-symbolic"},
    {"Fix Diagram", "applications-engineering-symbolic"},
    {"Describe Image", "image-x-generic-symbolic"},
};

// Canonical composition, so that names compare by the characters they show.
std::string composed(const std::string& text) {
    // ICU functions do nothing when handed a failed status, so it starts at zero and is tested
    // after each step. On failure the text comes back as it was, and sorting still has a usable
    // key.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return text;
    const auto normal = nfc->normalize(icu::UnicodeString::fromUTF8(text), status);
    if (U_FAILURE(status)) return text;
    std::string out;
    normal.toUTF8String(out);
    return out;
}

std::string lowered(const std::string& text) {
    // GLib allocates the result, so it is copied into a string before g_free, which accepts null.
    gchar* lower = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
    std::string out = lower ? lower : text;
    g_free(lower);
    return out;
}

// The English name of a language code from the system's list ("de_CH.UTF-8" → "German"); none
// for "C", "POSIX" and codes without a name.
std::optional<std::string> englishLanguage(std::string_view entry) {
    // Cuts the encoding or modifier: "de_CH.UTF-8" becomes "de_CH", and "de@euro" becomes "de".
    // With neither mark, find_first_of gives npos and the whole entry stays.
    std::string code(entry.substr(0, entry.find_first_of(".@")));
    if (code.empty() || code == "C" || code == "POSIX") return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[128];
    const int32_t length = uloc_getDisplayLanguage(code.c_str(), "en", buffer, 128, &status);
    // U_USING_DEFAULT_WARNING is a warning that U_FAILURE lets through, so it needs its own test.
    // A name too long for the buffer is a failure and also gives none.
    if (U_FAILURE(status) || status == U_USING_DEFAULT_WARNING || length <= 0) return std::nullopt;
    std::string name;
    icu::UnicodeString(buffer, length).toUTF8String(name);
    // ICU hands an unknown code back as it is.
    const auto language = code.substr(0, code.find('_'));
    if (lowered(name) == lowered(language)) return std::nullopt;
    return name;
}

}  // namespace

fs::path AIActionItem::folder() { return appDataDir() / kFolderName; }

fs::path AIActionItem::builtInFolder() { return Resources::path(kFolderName); }

std::vector<AIActionItem> AIActionItem::read(const fs::path& folder) {
    std::vector<AIActionItem> actions;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return actions;
    // Increments through the error code rather than throwing. If listing fails midway, the actions
    // read so far are still returned.
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const auto& path = entries->path();
        // Exactly ".md": an upper-case extension is not an action file.
        if (path.extension() != ".md") continue;
        const auto text = readFile(path, {.limit = kFileLimit});
        if (!text || !isValidUtf8(*text)) continue;
        auto parsed = TovraCore::aiAction(*text);
        if (parsed.prompt.empty()) continue;
        // Positional initialisation: the values must follow the order in which AIActionItem
        // declares its fields. Without a name in the file, the file name serves, so "Shorten.md"
        // becomes "Shorten".
        actions.push_back({parsed.name ? *parsed.name : path.stem().string(), std::move(parsed.prompt),
                           std::move(parsed.change), std::move(parsed.param), std::move(parsed.model),
                           std::move(parsed.options), std::move(parsed.context), std::move(parsed.place)});
    }
    return actions;
}

std::vector<AIActionItem> AIActionItem::all() { return all(folder(), builtInFolder()); }

std::vector<AIActionItem> AIActionItem::all(const fs::path& user, const fs::path& builtIn) {
    auto mine = read(user);
    // Names are copied, not viewed, because the actions they come from are moved away below.
    std::set<std::string> names;
    for (const auto& action : mine) names.insert(action.name);
    std::vector<AIActionItem> actions;
    for (auto& action : read(builtIn))
        if (!names.contains(action.name)) actions.push_back(std::move(action));
    actions.insert(actions.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
    struct Keyed {
        int position;
        std::string key;
        AIActionItem action;
    };
    std::vector<Keyed> keyed;
    for (auto& action : actions) {
        const int at = position(action.name);
        // Position and key are taken before the action is moved into its entry, as its name can't
        // be relied on afterwards.
        auto key = composed(action.name);
        keyed.push_back({at, std::move(key), std::move(action)});
    }
    // UTF-8 bytes order as the scalars they encode.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        // A user's "Shorten" has position 2 like the built-in one and so takes its place. Names
        // outside the table share 99 and fall through to the key. The sort is stable, so equal
        // keys keep the order in which they were gathered.
        if (a.position != b.position) return a.position < b.position;
        return a.key < b.key;
    });
    actions.clear();
    for (auto& entry : keyed) actions.push_back(std::move(entry.action));
    return actions;
}

const std::vector<std::string_view>& AIActionItem::builtInNames() {
    // Filled once, on first use. The views point at string literals, so they stay valid for the
    // whole run.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& builtIn : kBuiltIns) out.push_back(builtIn.name);
        return out;
    }();
    return names;
}

std::map<std::string, std::string> AIActionItem::shownNames() {
    std::map<std::string, std::string> out;
    for (const auto& builtIn : kBuiltIns) {
        const std::string name(builtIn.name);
        // Looked up on each call, unlike the icons, which are kept after the first.
        out[name] = Localization::title(name.c_str());
    }
    return out;
}

const std::map<std::string, std::string>& AIActionItem::symbols() {
    static const std::map<std::string, std::string> icons = [] {
        std::map<std::string, std::string> out;
        for (const auto& builtIn : kBuiltIns) out.emplace(builtIn.name, builtIn.icon);
        return out;
    }();
    return icons;
}

std::string AIActionItem::shownName(const std::string& name) {
    return position(name) == kOtherPosition ? name : Localization::title(name.c_str());
}

int AIActionItem::position(std::string_view name) {
    // Index plus one: "Proofread" at index 0 gives 1, "Describe Image" at 17 gives 18. The table
    // must stay shorter than kOtherPosition, or built-in places would run into it.
    for (std::size_t i = 0; i < std::size(kBuiltIns); ++i)
        if (kBuiltIns[i].name == name) return static_cast<int>(i) + 1;
    return kOtherPosition;
}

void AIActionItem::showFolder() {
    const auto dir = folder();
    std::error_code error;
    // Already there, or a file in its way: the file manager is asked all the same.
    fs::create_directories(dir, error);
    showInFileManager(dir);
}

int AIActionItem::tag() const {
    // Goes by the kind of change, not the name, so a user's own action with "sort" needs a table
    // too.
    if (change == "column" || change == "sort" || change == "fill") return 1;
    if (change == "alt") return 2;
    if (change == "mermaid") return 3;
    if (change == "meta") return 4;
    return 0;
}

std::vector<std::string> AIActionItem::choices(const Defaults& defaults) const {
    if (!param) return {};
    std::vector<std::string> candidates;
    // Candidates go in by priority, since the first spelling met is the one kept.
    if (auto last = defaults.get(keys::aiParam(*param))) candidates.push_back(std::move(*last));
    if (lowered(*param) == "language") {
        // The list ends with a null pointer. It may hold several forms of one language, such as
        // "de_CH" and "de", which both give "German" and are merged below.
        for (const gchar* const* entry = g_get_language_names(); entry && *entry; ++entry)
            if (auto name = englishLanguage(*entry)) candidates.push_back(std::move(*name));
    }
    candidates.insert(candidates.end(), options.begin(), options.end());
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (auto& candidate : candidates) {
        // The set holds lower-case forms while the list keeps the original spelling: after
        // "german" from the last choice, a later "German" is dropped.
        if (candidate.empty() || !seen.insert(lowered(candidate)).second) continue;
        out.push_back(std::move(candidate));
    }
    return out;
}

}  // namespace tovra
