// UserThemes.cpp
#include "themes/UserThemes.hpp"

#include <glib.h>

#include <algorithm>

#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/ReadFile.hpp"
#include "shell/Localization.hpp"
#include "storage/AtomicFile.hpp"
#include "storage/DataFolder.hpp"
#include "themes/ThemeFolderWatch.hpp"
#include "themes/ThemeLibrary.hpp"
#include "themes/ThemeTarget.hpp"

using nlohmann::json;

namespace tovra {

namespace {

// Reads the user's theme and style files, sends them to the attached editor pages and keeps what
// the pages accept. read() fills themes_, css_ and errors_ and raises generation_; send() passes
// that state on with the generation, and answered() uses it to drop replies to an older read.
// Accepted objects go into lastGood_ by file name, from which taken() feeds the theme library. A
// file that breaks later is thus still represented by its last accepted version.
std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

/// An array whose elements are all strings, else empty.
std::vector<std::string> stringList(const json& reply, const char* key) {
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_array()) return {};
    std::vector<std::string> list;
    for (const auto& element : *found) {
        if (!element.is_string()) return {};
        list.push_back(element.get<std::string>());
    }
    return list;
}

/// The page's errors: objects whose present values are strings; anything else counts as none.
std::vector<ThemeFileError> pageErrors(const json& reply) {
    const auto found = reply.find("errors");
    if (found == reply.end() || !found->is_array()) return {};
    std::vector<ThemeFileError> errors;
    for (const auto& element : *found) {
        if (!element.is_object()) return {};
        const auto file = element.find("file");
        const auto error = element.find("error");
        if ((file != element.end() && !file->is_string()) || (error != element.end() && !error->is_string())) return {};
        // A missing file name shows as "?", a missing message as empty text; a present value of
        // another type has already discarded the whole list.
        errors.push_back({file != element.end() ? file->get<std::string>() : "?",
                          error != element.end() ? error->get<std::string>() : ""});
    }
    return errors;
}

std::optional<std::int64_t> revision(const json& object) {
    const auto rev = object.find("$rev");
    // A fractional number is no revision, not even 2.0.
    if (rev == object.end() || !rev->is_number_integer()) return std::nullopt;
    return rev->get<std::int64_t>();
}

/// ASCII letters, digits and single "-", never empty: a theme id made fit for a file name.
std::string slug(const std::string& id) {
    std::string result;
    for (const char c : id) {
        // Explicit ASCII ranges make each byte of a multi-byte character a separator, and runs
        // collapse: "Solar é 2!" becomes "Solar-2".
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) result += c;
        else if (!result.empty() && result.back() != '-') result += '-';
    }
    while (!result.empty() && result.back() == '-') result.pop_back();
    // A name stays well below the file system's limit.
    if (result.size() > 100) result.resize(100);
    return result.empty() ? "theme" : result;
}

}  // namespace

UserThemes::UserThemes(std::filesystem::path folder, Services services)
    : folder_(std::move(folder)), services_(std::move(services)) {}

UserThemes::~UserThemes() = default;

std::filesystem::path UserThemes::standardFolder() { return appDataDir() / "Themes"; }

void UserThemes::start() {
    std::error_code ignored;
    // A failure here is ignored because read() treats a folder it cannot list as empty.
    std::filesystem::create_directories(folder_, ignored);
    // Reads before the watch is set, so the themes are there even when the folder cannot be
    // watched.
    read();
    if (watch_) return;
    watch_ = ThemeFolderWatch::start(folder_, services_.context, services_.scheduler, [this] {
        // The read must come first: send() copies the state and generation it leaves behind.
        read();
        sendAll();
    });
}

void UserThemes::read() {
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    // A listing that failed midway counts as empty, not as a folder with fewer files.
    if (error) entries.clear();
    // Sorting by file name fixes the order of the themes and, below, the order in which the style
    // texts are joined.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });

    std::vector<json> themes;
    std::vector<ThemeFileError> errors;
    for (const auto& entry : entries) {
        if (lowerExtension(entry) != ".json") continue;
        // A name that is no UTF-8 is repaired, so the payload never holds invalid text.
        const std::string name = displayBaseName(entry);
        const auto bytes = readFile(entry);
        auto object = bytes ? json::parse(*bytes, nullptr, false) : json();
        if (object.is_object()) {
            object["$file"] = name;
            // generation_ is raised only after the loop, so the stamp is one ahead: with
            // generation_ at 4, objects get 5 and the counter then becomes 5 too.
            object["$rev"] = generation_ + 1;
            themes.push_back(std::move(object));
            continue;
        }
        errors.push_back({name, kNotValidJson});
        // A file caught half saved or broken still sends its last accepted object, with the older
        // "$rev" that one carries, so its theme does not vanish while the error is reported.
        if (const auto good = lastGood_.find(name); good != lastGood_.end()) themes.push_back(good->second);
    }
    // Rises on each read, even when nothing differs, which makes answers still under way for the
    // previous read outdated.
    ++generation_;
    themes_ = std::move(themes);

    std::string css;
    bool first = true;
    for (const auto& entry : entries) {
        if (lowerExtension(entry) != ".css") continue;
        const auto text = readFile(entry);
        // JSON text must be valid UTF-8, so a style file that is not is left out; it adds no entry
        // to the errors.
        if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr)) continue;
        // Puts a line break between two files, none before the first, so the end of one never runs
        // into the start of the next.
        if (!std::exchange(first, false)) css += '\n';
        css += *text;
    }
    css_ = std::move(css);
    // Without an attached page no reply posts the change: a file broken or mended would go
    // unreported in the settings until a note was opened.
    const bool errorsChanged = errors != errors_;
    // Errors a page reported earlier are dropped here as well, since only read errors are in the
    // new list; that too counts as a change.
    errors_ = std::move(errors);
    g_debug("user themes read: %zu themes, %zu errors", themes_.size(), errors_.size());
    if (errorsChanged) changed_.emit();
}

json UserThemes::payload() const {
    json lastGood = json::array();
    // Includes the objects of files that read well now, so a page gets the accepted version beside
    // the current one.
    for (const auto& [file, object] : lastGood_) lastGood.push_back(object);
    return json{{"themes", themes_}, {"css", css_}, {"lastGood", std::move(lastGood)}};
}

void UserThemes::send(const std::shared_ptr<ThemeTarget>& target) {
    if (!target || !target->attached()) return;
    // errors_ may also hold what a page reported last time. Only the read errors go along, because
    // the reply brings the page's own anew and they would otherwise be listed twice.
    std::vector<ThemeFileError> readErrors;
    std::copy_if(errors_.begin(), errors_.end(), std::back_inserter(readErrors),
                 [](const ThemeFileError& e) { return e.error == kNotValidJson; });
    target->request(ThemeTarget::Request::user, payload(),
                    [this, alive = alive_.watch(), weak = std::weak_ptr(target), generation = generation_,
                     readErrors = std::move(readErrors)](std::optional<json> reply) mutable {
                        const auto target = weak.lock();
                        if (alive.expired() || !target) return;
                        answered(target, generation, std::move(readErrors), reply);
                    });
}

void UserThemes::answered(const std::shared_ptr<ThemeTarget>& target, std::int64_t generation,
                          std::vector<ThemeFileError> readErrors, const std::optional<json>& reply) {
    // A newer read has happened and its own send follows.
    if (generation != generation_ || !reply || !reply->is_object()) return;
    loaded_ = stringList(*reply, "loaded");
    loadedFiles_ = stringList(*reply, "files");
    auto errors = std::move(readErrors);
    for (auto& error : pageErrors(*reply)) errors.push_back(std::move(error));
    errors_ = std::move(errors);

    bool stale = false;
    if (const auto taken = reply->find("taken"); taken != reply->end() && taken->is_array()) {
        for (const auto& element : *taken) {
            if (!element.is_object()) continue;
            const auto file = element.find("$file");
            if (file == element.end() || !file->is_string()) continue;
            const std::string name = file->get<std::string>();
            if (const auto known = lastGood_.find(name); known != lastGood_.end()) {
                const std::int64_t stored = revision(known->second).value_or(0);
                const auto own = revision(element);
                // An accepted object must not be replaced by an older one: stored 7 against 5
                // keeps 7 and marks the page stale. An equal revision overwrites, and one without
                // a revision loses to any stored above 0.
                if ((own && *own < stored) || (!own && stored > 0)) {
                    stale = true;
                    continue;
                }
            }
            lastGood_[name] = element;
        }
    }
    if (stale) {
        // Posted rather than called, so this answer is finished before the next request starts;
        // the flag makes it one resend however many objects were old.
        services_.mainQueue.post([this, alive = alive_.watch(), weak = std::weak_ptr(target)] {
            if (const auto target = weak.lock(); target && !alive.expired()) send(target);
        });
    }
    // Must follow the updates of loadedFiles_ and lastGood_, which taken() reads, and precede
    // applySettings(), so the settings are sent with the library already up to date.
    services_.library.refreshUser(taken());
    g_debug("user themes taken: %zu", taken().size());
    target->applySettings();
    changed_.emit();
}

void UserThemes::sendAll() {
    if (!services_.targets) return;
    // Pages that are not attached are skipped inside send().
    for (const auto& target : services_.targets()) send(target);
}

std::vector<json> UserThemes::taken() const {
    std::vector<json> list;
    // The page's "files" list decides both which objects count and their order; a name without an
    // accepted object is passed over.
    for (const auto& name : loadedFiles_)
        if (const auto good = lastGood_.find(name); good != lastGood_.end()) list.push_back(good->second);
    return list;
}

std::optional<std::filesystem::path> UserThemes::newTheme(const Theme& from) {
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    const std::string base = "my-" + slug(from.rawValue);
    // Tries "my-github", then "my-github-2", "my-github-3" and so on until a name is free; the
    // label gets the same number from 2 on.
    for (int number = 1;; ++number) {
        const std::string id = number == 1 ? base : base + "-" + std::to_string(number);
        const auto file = folder_ / (id + ".json");
        // The slug keeps the name a single component inside the folder.
        if (file.parent_path() != folder_ || file.filename() != id + ".json") return std::nullopt;
        std::error_code error;
        // symlink_status() does not follow links, so a link whose target is gone still counts as a
        // taken name.
        if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) continue;
        const json object{
            {"apiVersion", 1},
            {"extends", services_.library.isBuiltIn(from.rawValue) ? from.rawValue : "system"},
            {"id", id},
            {"label", Localization::title("My ") + from.label + (number == 1 ? "" : " " + std::to_string(number))},
            {"page", {{"background", "#fbfaf7"}, {"textPrimary", "#1d1d1f"}}},
        };
        AtomicFile::Options options;
        // A file may appear between the check above and the write; this asks the write not to
        // replace it.
        options.replace = false;
        // The replace handler swaps invalid UTF-8, say in a label, for a substitute character
        // where the default would throw.
        const auto text = object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
        if (AtomicFile::write(file, text, options)) return std::nullopt;
        return file;
    }
}

}  // namespace tovra
