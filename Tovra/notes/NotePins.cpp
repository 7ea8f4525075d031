// NotePins.cpp - the preferences hold UTF-8 text only: a path that is not UTF-8 is kept as
// repaired text, with its bytes under keys::pinnedNotesBytes keyed by that text; bookmarks are
// keyed by the same text.
#include "notes/NotePins.hpp"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "folders/Bookmark.hpp"
#include "folders/Paths.hpp"
#include "platform/PathNames.hpp"
#include "settings/Defaults.hpp"
#include "settings/StateKeys.hpp"
#include "storage/PathJson.hpp"
#include "storage/Trash.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tovra {

namespace {

bool exists(const std::string& path) {
    struct ::stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The two values that hold `notes`, sorted as the set is.
std::vector<KeyValue> notesValues(const std::set<std::string>& notes) {
    const auto [texts, bytes] = putPathList({notes.begin(), notes.end()});
    return {{keys::pinnedNotes, texts.get<StringList>()}, {keys::pinnedNotesBytes, bytes}};
}

}  // namespace

std::set<std::string> NotePins::pinned() const {
    const auto notes = getPathList(defaults_.get(keys::pinnedNotes), defaults_.get(keys::pinnedNotesBytes));
    return {notes.begin(), notes.end()};
}

void NotePins::setPinned(const std::set<std::string>& notes) { defaults_.setMany(notesValues(notes)); }

std::map<std::string, std::string> NotePins::bookmarks() const {
    const auto stored = defaults_.get(keys::pinnedBookmarks);
    std::map<std::string, std::string> marks;
    if (!stored.is_object()) return marks;
    for (const auto& [text, mark] : stored.items()) {
        if (!mark.is_string()) return {};
        marks.emplace(text, mark.get<std::string>());
    }
    return marks;
}

void NotePins::store(const std::set<std::string>& notes, const std::map<std::string, std::string>& bookmarks) {
    auto values = notesValues(notes);
    values.emplace_back(keys::pinnedBookmarks, bookmarks.empty() ? json() : json(bookmarks));
    defaults_.setMany(values);
}

void NotePins::toggle(const fs::path& note) {
    const auto key = standardized(note).string();
    auto keys = pinned();
    auto marks = bookmarks();
    if (keys.erase(key)) {
        marks.erase(validUtf8(key));
    } else {
        keys.insert(key);
        // The note itself, as given, so that a link to it is kept as such.
        if (const auto mark = Bookmark::make(note))
            marks.insert_or_assign(validUtf8(key), *mark);
        else
            marks.erase(validUtf8(key));
    }
    store(keys, marks);
}

bool NotePins::follow() {
    const auto read = pinned();
    auto keys = read;
    auto marks = bookmarks();
    bool changed = false;
    for (const auto& key : read) {
        // Only missing notes cost more than a stat: this runs at every render of every list.
        if (exists(key)) continue;
        const auto mark = marks.find(validUtf8(key));
        if (mark == marks.end()) continue;
        const auto resolved = Bookmark::resolve(mark->second);
        if (!resolved || !exists(resolved->string())) continue;
        std::error_code error;
        const auto real = fs::canonical(*resolved, error);
        if (error || Trash::contains(real)) continue;
        const auto moved = standardized(*resolved).string();
        const auto data = Bookmark::make(*resolved).value_or(mark->second);
        marks.erase(mark);
        marks.insert_or_assign(validUtf8(moved), data);
        keys.erase(key);
        keys.insert(moved);
        changed = true;
    }
    if (changed) store(keys, marks);
    return changed;
}

}  // namespace tovra
