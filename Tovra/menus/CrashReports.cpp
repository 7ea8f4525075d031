// CrashReports.cpp
#include "menus/CrashReports.hpp"

#include <glib.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "document/Regex.hpp"
#include "settings/Defaults.hpp"
#include "settings/Keys.hpp"
#include "shell/Resources.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Text in backticks, straight or curly quotes; a straight single quote stops at a line end so
// apostrophes in two lines of prose do not swallow what lies between them.
const Regex& quotedText() {
    // Compiled once, at the first call. Backtick, double and curly pairs may be empty and may run
    // over line ends; a straight single pair needs at least one character between its quotes.
    static const Regex pattern("`[^`]*`|\"[^\"]*\"|“[^”]*”|‘[^’]*’|'[^'\\n]+'");
    return pattern;
}

// An absolute or home path not glued to a word, up to a quote, a bracket or the line end.
const Regex& pathText() {
    // The lookbehind tests the character before the slash, so "and/or" stays whole, and so does
    // "Tovra.app/page.js", which cleanText has already shortened. Spaces do not end a match: in
    // "open /home/u/a b.md now" everything after "open " is taken.
    static const Regex pattern("(?:file://)?(?<![\\w.])(?:~/|/)(?=\\S)[^\\n\"'`)]*");
    return pattern;
}

// The search resumes behind the inserted text, so a replacement that contains `what` is not
// replaced again. An empty `what` would be found at every position and the loop would never end.
void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

// The length is counted in UTF-8 characters, not bytes. The replacement ignores word boundaries,
// so a one- or two-letter name would be cut out of ordinary words.
void replaceName(std::string& text, const std::string& name) {
    if (g_utf8_strlen(name.c_str(), -1) > 2) replaceAll(text, name, CrashReports::kPlaceholder);
}

// Rewrites the frames in place, for an exception or a thread alike. Paths go through cleanPath,
// not cleanText, so a system library keeps its path and another file its name; cleanText would
// leave only the placeholder.
void cleanFrames(json& owner, const CrashReports::Environment& environment) {
    if (!owner.is_object() || !owner.contains("stacktrace")) return;
    auto& frames = owner["stacktrace"]["frames"];
    if (!frames.is_array()) return;
    for (auto& frame : frames) {
        if (!frame.is_object()) continue;
        for (const char* key : {"filename", "package"})
            if (frame.contains(key) && frame[key].is_string())
                frame[key] = CrashReports::cleanPath(frame[key].get<std::string>(), environment);
    }
}

void cleanString(json& owner, const char* key, const CrashReports::Environment& environment) {
    if (owner.is_object() && owner.contains(key) && owner[key].is_string())
        owner[key] = CrashReports::cleanText(owner[key].get<std::string>(), environment);
}

}  // namespace

CrashReports::CrashReports(Defaults& defaults, std::optional<std::string> dsn, Environment environment,
                           std::function<void(json)> send)
    : defaults_(defaults), dsn_(std::move(dsn)), environment_(std::move(environment)), send_(std::move(send)) {}

CrashReports::~CrashReports() = default;

CrashReports::Environment CrashReports::currentEnvironment() {
    Environment environment;
    std::error_code error;
    auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    // A program in a shared bin folder has no folder of its own; its resources do.
    if (error || folder == "/usr/bin" || folder == "/bin" || folder == "/usr/local/bin") folder = Resources::root();
    environment.bundlePath = folder.string();
    environment.fullName = g_get_real_name();
    environment.userName = g_get_user_name();
    return environment;
}

bool CrashReports::consented() const {
    // Asked anew on each call, so withdrawn consent stops scrub() and editorError() although
    // running_ stays set.
    return dsn_ && !dsn_->empty() && defaults_.get(keys::sendCrashReports);
}

void CrashReports::start() {
    // Without consent nothing changes, so start() may be called again once the user agrees; when
    // already running it keeps the options it has.
    if (running_ || !consented()) return;
    running_ = Options{};
}

std::string CrashReports::cleanText(std::string_view input, const Environment& environment) {
    std::string text(input);
    if (!environment.bundlePath.empty()) {
        replaceAll(text, "file://" + environment.bundlePath, kDisplayPath);
        replaceAll(text, environment.bundlePath, kDisplayPath);
    }
    text = quotedText().replaceAll(text, kPlaceholder);
    text = pathText().replaceAll(text, kPlaceholder);
    // The full name goes first: were the user name part of it, replacing that first would break
    // the match and leave the rest of the full name standing.
    replaceName(text, environment.fullName);
    replaceName(text, environment.userName);
    return text;
}

json CrashReports::cleanAny(const json& value, const Environment& environment) {
    if (value.is_string()) return cleanText(value.get<std::string>(), environment);
    if (value.is_array()) {
        json out = json::array();
        for (const auto& element : value) out.push_back(cleanAny(element, environment));
        return out;
    }
    if (value.is_object()) {
        json out = json::object();
        for (const auto& [key, element] : value.items()) out[key] = cleanAny(element, environment);
        return out;
    }
    return value;
}

std::string CrashReports::cleanPath(std::string_view path, const Environment& environment) {
    const auto& bundle = environment.bundlePath;
    // Tested before the system folders, so an application installed below /usr/ is still
    // shortened: with bundlePath "/usr/share/tovra", "/usr/share/tovra/a.js" gives
    // "Tovra.app/a.js", while "/usr/lib/libc.so.6" stays whole and "/home/u/x.so" gives "x.so".
    if (!bundle.empty() && path.starts_with(bundle)) return std::string(kDisplayPath) + std::string(path.substr(bundle.size()));
    if (path.starts_with("/System/") || path.starts_with("/usr/") || !path.starts_with("/")) return std::string(path);
    return std::filesystem::path(path).filename().string();
}

std::optional<json> CrashReports::scrub(json event) const {
    if (!consented() || !event.is_object()) return std::nullopt;
    const auto& env = environment_;
    event.erase("server_name");
    event.erase("user");
    if (auto contexts = event.find("contexts"); contexts != event.end() && contexts->is_object()) {
        contexts->erase("user info");
        if (auto device = contexts->find("device"); device != contexts->end() && device->is_object())
            device->erase("name");
        for (auto& [name, context] : contexts->items()) {
            if (!context.is_object()) continue;
            for (auto& [key, value] : context.items()) value = cleanAny(value, env);
        }
    }
    // A plain string and an object with "formatted" both end as an object holding only the cleaned
    // "formatted"; the object's other members are dropped. Any other shape gives an empty text.
    if (auto message = event.find("message"); message != event.end()) {
        std::string formatted;
        if (message->is_string())
            formatted = message->get<std::string>();
        else if (message->is_object() && message->contains("formatted") && (*message)["formatted"].is_string())
            formatted = (*message)["formatted"].get<std::string>();
        *message = json{{"formatted", cleanText(formatted, env)}};
    }
    if (event.contains("exception") && event["exception"].contains("values")) {
        for (auto& exception : event["exception"]["values"]) {
            cleanString(exception, "value", env);
            if (exception.is_object() && exception.contains("mechanism") && exception["mechanism"].contains("data"))
                exception["mechanism"]["data"] = cleanAny(exception["mechanism"]["data"], env);
            cleanFrames(exception, env);
        }
    }
    if (event.contains("threads") && event["threads"].contains("values")) {
        for (auto& thread : event["threads"]["values"]) {
            cleanString(thread, "name", env);
            cleanFrames(thread, env);
        }
    }
    if (event.contains("debug_meta") && event["debug_meta"].contains("images")) {
        for (auto& image : event["debug_meta"]["images"])
            if (image.is_object() && image.contains("code_file") && image["code_file"].is_string())
                image["code_file"] = cleanPath(image["code_file"].get<std::string>(), env);
    }
    // Free-form data, such as the stack editorError puts here, is cleaned at every depth.
    if (event.contains("extra")) event["extra"] = cleanAny(event["extra"], env);
    if (auto tags = event.find("tags"); tags != event.end() && tags->is_object())
        for (auto& [key, value] : tags->items())
            if (value.is_string()) value = cleanText(value.get<std::string>(), env);
    return event;
}

void CrashReports::editorError(const std::string& message, const std::string& stack) {
    if (!running_ || !consented()) return;
    if (editorErrorsSent_ >= kMaxEditorErrors) return;
    // Counted before the scrub, so the limit covers attempts, including those made with no
    // `send_`. Calls before start() or without consent have returned above and do not count.
    ++editorErrorsSent_;
    json event{{"level", "error"},
               {"exception", {{"values", json::array({{{"type", "EditorError"}, {"value", message}}})}}},
               {"extra", {{"stack", stack}}}};
    // Only what scrub() answers is handed on, and scrub() tests consent again; the raw event does
    // not reach `send_`.
    if (auto clean = scrub(std::move(event)); clean && send_) send_(std::move(*clean));
}

}  // namespace tovra
