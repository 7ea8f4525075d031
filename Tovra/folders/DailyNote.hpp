// DailyNote.hpp - "Open Today’s Note": today's note of the project folder's own settings, or of
// the vault around the folder, made from its template when it does not exist yet and never
// rewritten; and the moment and date names the core plans and fills notes with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "TovraCore/Records.hpp"
#include "folders/NoteWindow.hpp"

namespace tovra {
class Alerts;
}

namespace tovra::DailyNote {

struct Services {
    Alerts& alerts;
    /// The folder notes go to when no project folder applies (the quick-notes folder); required.
    std::function<std::filesystem::path()> quickNoteFolder;
    /// Opens the note when no editor window asked for it.
    OpenNote openDocument;
    /// The moment and the date names; now() and names() when empty.
    std::function<TovraCore::Moment()> now = {};
    std::function<TovraCore::DateNames()> names = {};
};

/// Opens today's note, making it first when it does not exist, in `editor` (the window the
/// command came from; null for none). Failures are shown in alerts.
void openToday(NoteWindow* editor, const Services& services);

/// Now, in the local time zone.
TovraCore::Moment now();
/// The moment `unixSeconds` after 1970 began, in the local time zone.
TovraCore::Moment momentAt(std::int64_t unixSeconds);

/// The date names of the user's date language (timeLanguage()).
TovraCore::DateNames names();
/// The date names of `language` (a language code): empty lists for English, where the core has
/// its own; else ICU's, with the first weekday and minimal days of the language's usual calendar.
TovraCore::DateNames names(std::string_view language);
/// The language code of the locale dates are shown in (LC_ALL, LC_TIME, LANG); "en" for none.
std::string timeLanguage();

}  // namespace tovra::DailyNote
