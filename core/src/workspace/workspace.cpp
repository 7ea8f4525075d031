// workspace.cpp - the per-folder settings file: strict reading, sorted rewriting, path checks.
#include "workspace/workspace.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/core_error.hpp"
#include "daily/containment.hpp"
#include "daily/planning.hpp"

namespace tovra::core::workspace {
namespace {

using Json = nlohmann::json;  // std::map-backed: members stay sorted by key, byte order

// Shown to the user unchanged.
namespace message {
constexpr const char* kTooLarge = "Folder settings are too large.";
constexpr const char* kUnreadable = "Couldn’t read the folder settings.";
constexpr const char* kNotObject = "Folder settings must be a JSON object.";
constexpr const char* kVersion = "This version of the folder settings isn’t supported.";
constexpr const char* kDailyNotes = "The daily notes setting must be true or false.";
constexpr const char* kPathText = "Folder paths must be text.";
constexpr const char* kRelative =
    "Use a relative path inside the project folder, without “..” or reserved file names.";
constexpr const char* kReserved = "Choose a notes folder outside “.tovra”, “.obsidian” and “.git”.";
constexpr const char* kRootUnavailable = "The notes workspace isn’t available.";
constexpr const char* kRootNotFolder = "The notes workspace isn’t a folder.";
constexpr const char* kUnreadablePath = "Couldn’t read a configured path.";
constexpr const char* kMissingPath = "The configured path isn’t available.";
constexpr const char* kUnresolvablePath = "A configured path isn’t available.";
constexpr const char* kOutside = "A configured path points outside the project folder.";
constexpr const char* kContainsFile = "A configured folder path contains a file.";
constexpr const char* kWrongType = "The configured path has the wrong file type.";
constexpr const char* kDailyOutside = "The daily note path isn’t in the project folder.";
constexpr const char* kSaveFailed = "Couldn’t save the folder settings.";
}  // namespace message

// Marked noreturn, so code after a failed check can rely on the check, as checked_daily_path does
// when it reads `*rest`.
[[noreturn]] void invalid(const char* text) { throw CoreError(CoreError::InvalidWorkspace{text}); }

// The shared gate for reading and updating: it returns a JSON object of a supported version or
// throws. The size is checked first, so the parser is not given more than the limit. Empty text is
// not JSON and is refused too; settings without content have to be "{}".
Json object(std::string_view text) {
    if (text.size() > kMaxSettingsBytes) invalid(message::kTooLarge);
    // The JSON reader would skip a byte-order mark; strict JSON allows only white space.
    if (text.starts_with("\xEF\xBB\xBF")) invalid(message::kUnreadable);
    // With exceptions off, a syntax error comes back as a discarded value, which the next line
    // turns into the user's message.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) invalid(message::kUnreadable);
    if (!value.is_object()) invalid(message::kNotObject);
    // A file without a version is accepted. A version that is present must be the unsigned integer
    // 1, so 1.0, "1" and null are refused.
    const auto version = value.find("version");
    if (version != value.end() && !(version->is_number_unsigned() && version->get<std::uint64_t>() == 1))
        invalid(message::kVersion);
    return value;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

// Empty pieces are kept: "a//b" gives "a", "" and "b", and "/a" starts with "". is_relative
// depends on this to refuse leading, doubled and trailing slashes.
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            out.push_back(path.substr(start));
            return out;
        }
        out.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

// Device names that other systems reserve in every folder, with or without an extension.
bool is_reserved_name(std::string_view segment) {
    // Cut at the first dot, so "con.tar.gz" is tested as "con". Without a dot the whole segment is
    // the stem.
    const std::string_view stem = segment.substr(0, segment.find('.'));
    for (const char* name : {"CON", "PRN", "AUX", "NUL"})
        if (equals_ignoring_ascii_case(stem, name)) return true;
    // "COM1" to "COM9" and "LPT1" to "LPT9" match; "COM0" and "COM10" do not.
    return stem.size() == 4 &&
           (equals_ignoring_ascii_case(stem.substr(0, 3), "COM") ||
            equals_ignoring_ascii_case(stem.substr(0, 3), "LPT")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

bool is_valid_segment(std::string_view segment) {
    if (segment.empty() || segment == "." || segment == "..") return false;
    // Windows drops trailing spaces and dots from names, so such a segment could name another file
    // there.
    if (segment.back() == ' ' || segment.back() == '.') return false;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then
        // pass for a control character.
        const auto c = static_cast<unsigned char>(segment[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // U+0080-U+009F are C2 80-C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < segment.size() && static_cast<unsigned char>(segment[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(segment[i + 1]) <= 0x9F)
            return false;
        if (std::string_view("\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos) return false;
    }
    return !is_reserved_name(segment);
}

bool is_relative(std::string_view path) {
    // The empty path is allowed and stands for an unset field or, in workspace_path, the root
    // itself. It must be let through here, as its single empty segment would fail below.
    if (path.empty()) return true;
    if (path.size() > kMaxPathBytes) return false;
    for (const std::string_view segment : segments(path))
        if (!is_valid_segment(segment)) return false;
    return true;
}

// Looks at every level and compares whole segments: "notes/.GIT/x" is refused, while ".github" is
// allowed.
bool goes_through_reserved_folder(std::string_view path) {
    for (const std::string_view segment : segments(path))
        for (const char* folder : {".tovra", ".obsidian", ".git"})
            if (equals_ignoring_ascii_case(segment, folder)) return true;
    return false;
}

void validate(const WorkspaceSettings& settings) {
    for (const std::string* path : {&settings.inbox, &settings.journal, &settings.templates, &settings.dailyTemplate}) {
        if (!is_relative(*path)) invalid(message::kRelative);
        if (goes_through_reserved_folder(*path)) invalid(message::kReserved);
    }
}

// A missing key leaves `field` as it was, which is how the caller's default survives. A null is
// present but not text, so it is refused.
void read_path(const Json& object, const char* key, std::string& field) {
    const auto it = object.find(key);
    if (it == object.end()) return;
    if (!it->is_string()) invalid(message::kPathText);
    field = it->get<std::string>();
}

// Lays out `root` with sorted members, two spaces per level. Iterative, so a deeply nested kept
// member cannot exhaust the stack; once the text passes the size limit only scalars are still
// rendered, so that a value that cannot be written is still reported as such.
struct Written {
    std::string text;
    // Once set, `text` is an incomplete document and must not be used.
    bool tooLarge = false;
};

// The library would write a non-finite number as null and so change the value silently; it throws
// instead. The strict handler likewise throws on text that is not UTF-8. update_workspace_settings
// turns both into its save error.
std::string scalar(const Json& value) {
    if (value.is_number_float() && !std::isfinite(value.get<double>()))
        throw std::domain_error("non-finite number");
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

// Each frame is an open container with the position of its next child. The frames point into
// `root`, which must stay unchanged until the walk ends.
Written write_sorted(const Json& root) {
    struct Frame {
        const Json* container;
        Json::const_iterator next;
        std::size_t depth;
    };
    Written out;
    std::vector<Frame> stack;
    const auto emit = [&](std::string_view piece) {
        if (out.tooLarge) return;
        out.text.append(piece);
        // Reaching the limit already counts as too large: it leaves room for the line feed that
        // update_workspace_settings adds, so the result still passes the size check in object().
        if (out.text.size() >= kMaxSettingsBytes) out.tooLarge = true;
    };
    const auto indent = [&](std::size_t depth) {
        // The cap keeps a very deep level from building a huge string of spaces just to exceed the
        // limit.
        if (!out.tooLarge) emit(std::string(std::min(2 * depth, kMaxSettingsBytes), ' '));
    };
    // Scalars and empty containers are finished at once. Only containers with children get a
    // frame, so the closing branch below runs after at least one child was written.
    const auto open = [&](const Json& value, std::size_t depth) {
        if (!value.is_object() && !value.is_array()) {
            emit(scalar(value));
        } else if (value.empty()) {
            emit(value.is_object() ? "{}" : "[]");
        } else {
            emit(value.is_object() ? "{\n" : "[\n");
            stack.push_back({&value, value.cbegin(), depth});
        }
    };
    open(root, 0);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.container->cend()) {
            emit("\n");
            indent(frame.depth);
            emit(frame.container->is_object() ? "}" : "]");
            stack.pop_back();
            continue;
        }
        // The separator goes before each child but the first, so no comma is left before the
        // closing bracket.
        if (frame.next != frame.container->cbegin()) emit(",\n");
        indent(frame.depth + 1);
        if (frame.container->is_object()) {
            // Wrapping the key as a JSON string gives it the same escaping and UTF-8 check as a
            // value.
            emit(scalar(Json(frame.next.key())));
            emit(": ");
        }
        const Json& child = *frame.next;
        const std::size_t depth = frame.depth + 1;
        // The step must come before open(), which may move the frames. `child` refers to the
        // element, not to the iterator, so it stays valid.
        ++frame.next;
        open(child, depth);  // may grow the stack; `frame` is not used after this
    }
    return out;
}

// Makes spellings comparable: "/a//b/./c" and "/a/b/c" give the same parts. ".." is kept, not
// resolved.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    for (const std::string_view part : segments(path))
        if (!part.empty() && part != ".") out.push_back(part);
    return out;
}

// The planned path with `root` removed from its front, compared component by component.
std::optional<std::string> relative_to(std::string_view root, std::string_view path) {
    if (root.starts_with('/') != path.starts_with('/')) return std::nullopt;
    const std::vector<std::string_view> rootParts = components(root);
    const std::vector<std::string_view> pathParts = components(path);
    // The length test must come first, since std::equal reads as many parts from the path as the
    // root has. Whole parts are compared, so "/a/bc" is not beneath "/a/b".
    if (pathParts.size() < rootParts.size() ||
        !std::equal(rootParts.begin(), rootParts.end(), pathParts.begin()))
        return std::nullopt;
    std::string rest;
    // Root "/n" and path "/n/J/x.md" give "J/x.md"; equal paths give the empty string.
    for (std::size_t i = rootParts.size(); i < pathParts.size(); ++i) {
        if (!rest.empty()) rest += '/';
        rest += pathParts[i];
    }
    return rest;
}

// The prefix is removed from the root as the caller spelled it, because the planned path was built
// on that spelling. The rest then goes through workspace_path, whose segment rules also refuse a
// ".." that relative_to left in.
std::string checked_daily_path(std::string_view root, std::string_view path) {
    const std::optional<std::string> rest = relative_to(root, path);
    if (!rest) invalid(message::kDailyOutside);
    return workspace_path(root, *rest, false);
}

bool ends_with_md(std::string_view name) {
    return name.size() >= 3 && equals_ignoring_ascii_case(name.substr(name.size() - 3), ".md");
}

}  // namespace

// Starts from the defaults and overwrites only what the file names. Unknown members are ignored.
// Validation comes last, so it covers defaults and read values alike; an explicit empty
// "templates" replaces the default folder.
WorkspaceSettings workspace_settings(std::string_view text) {
    const Json json = object(text);
    WorkspaceSettings settings{.inbox = {}, .journal = {}, .templates = "Templates", .dailyTemplate = {},
                               .useDailyNotes = false};
    if (const auto it = json.find("useDailyNotes"); it != json.end()) {
        if (!it->is_boolean()) invalid(message::kDailyNotes);
        settings.useDailyNotes = it->get<bool>();
    }
    read_path(json, "inbox", settings.inbox);
    read_path(json, "journal", settings.journal);
    read_path(json, "templates", settings.templates);
    read_path(json, "dailyTemplate", settings.dailyTemplate);
    validate(settings);
    return settings;
}

// Changes the parsed object rather than building a new one, so members this code does not know are
// kept. They come back in sorted order, not in the order of the input.
std::string update_workspace_settings(std::string_view text, const WorkspaceSettings& settings) {
    Json json = object(text);
    validate(settings);
    // Stored as a signed integer, but the written "1" parses as unsigned, which is what object()
    // asks for.
    json["version"] = 1;
    json["inbox"] = settings.inbox;
    json["journal"] = settings.journal;
    json["templates"] = settings.templates;
    json["dailyTemplate"] = settings.dailyTemplate;
    json["useDailyNotes"] = settings.useDailyNotes;

    Written written;
    try {
        written = write_sorted(json);
    } catch (const std::exception&) {  // text that is not UTF-8, a number JSON cannot hold
        invalid(message::kSaveFailed);
    }
    // Tested after the walk has finished, so a value that cannot be written is reported ahead of
    // the size.
    if (written.tooLarge) invalid(message::kTooLarge);
    written.text += '\n';
    return std::move(written.text);
}

// The text rules run before the file system is touched. The target is then built on the canonical
// root, so the placement check compares against the real folder, and the returned path has that
// spelling too.
std::string workspace_path(std::string_view root, std::string_view relativePath, bool directory) {
    if (!is_relative(relativePath)) invalid(message::kRelative);
    const std::optional<std::string> canonicalRoot = daily::canonical_path(std::string(root));
    if (!canonicalRoot) invalid(message::kRootUnavailable);
    struct stat st {};
    // stat follows symbolic links, so the type tested is that of the final target.
    if (stat(canonicalRoot->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) invalid(message::kRootNotFolder);

    std::string target = daily::join_path(*canonicalRoot, relativePath);
    switch (daily::place_beneath(*canonicalRoot, target, directory)) {
        case daily::Placement::Inside: return target;
        case daily::Placement::Unreadable: invalid(message::kUnreadablePath);
        case daily::Placement::Missing: invalid(message::kMissingPath);
        case daily::Placement::Unresolvable: invalid(message::kUnresolvablePath);
        case daily::Placement::Outside: invalid(message::kOutside);
        case daily::Placement::ContainsFile: invalid(message::kContainsFile);
        case daily::Placement::WrongType: invalid(message::kWrongType);
    }
    // Reached only for a placement value that no case names; it is reported as unreadable instead
    // of returning a path.
    invalid(message::kUnreadablePath);
}

DailyPlan workspace_daily_plan(std::string_view root, const WorkspaceSettings& settings, const Moment& at,
                               const DateNames& names) {
    // The settings may have been filled in by the caller without going through workspace_settings,
    // so they are checked again.
    validate(settings);
    std::optional<std::string> templateCandidate;
    if (!settings.dailyTemplate.empty()) {
        std::string name = daily::join_path(settings.templates, settings.dailyTemplate);
        // "day" becomes "day.md", while "Day.MD" keeps its own ending.
        if (!ends_with_md(name)) name += ".md";
        templateCandidate = daily::join_path(root, name);
    }
    // The plain date, no template: only the note of this plan is used.
    const DailyPlan planned =
        daily::plan_daily_note(root, std::string(root), settings.journal, "", "", at, names);

    // Note and template pass the same check, and a failure in either throws, so no partial plan is
    // returned. Without a configured template the second member stays empty.
    DailyPlan plan{checked_daily_path(root, planned.note), std::nullopt};
    if (templateCandidate) plan.template_ = checked_daily_path(root, *templateCandidate);
    return plan;
}

}  // namespace tovra::core::workspace
