// NotePins.hpp - the notes the user pinned, shared by every window and kept in the preferences:
// their paths, and a bookmark of each that finds it again after it was moved or renamed.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace tovra {

class Defaults;

/// Over `pinnedNotes` (standardized paths, sorted) and `pinnedBookmarks` (a bookmark by path).
/// A pin is never dropped by itself: one whose note is gone matches no note. Main thread only.
class NotePins {
public:
    explicit NotePins(Defaults& defaults) : defaults_(defaults) {}

    /// The pinned notes' keys (NoteList::Note::key).
    std::set<std::string> pinned() const;
    /// Stores the set, sorted; the bookmarks stay as they are.
    void setPinned(const std::set<std::string>& keys);
    /// The bookmark of each pinned path that has one; none at all when any entry is not one.
    std::map<std::string, std::string> bookmarks() const;

    /// Pins the note with a bookmark of it, or unpins it and forgets its bookmark.
    void toggle(const std::filesystem::path& note);
    /// Points each pin whose file is gone at where its bookmark finds the note now, unless that
    /// is inside a Trash. Writes the preferences only when a pin moved; true then.
    bool follow();

private:
    void store(const std::set<std::string>& keys, const std::map<std::string, std::string>& bookmarks);

    Defaults& defaults_;
};

}  // namespace tovra
