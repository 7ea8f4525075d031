// NoteListFormat.hpp - the dates and numbers of the notes list in the user's language and time
// zone: date sections, month names, row dates and grouped counts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/FileVersion.hpp"

namespace tovra {

/// Main thread only: it keeps a calendar and the month names it formatted.
class NoteListFormat {
public:
    /// For `locale` and `timeZone` (an Olson name); empty ones take the process's.
    explicit NoteListFormat(const std::string& locale = {}, const std::string& timeZone = {});
    ~NoteListFormat();
    NoteListFormat(const NoteListFormat&) = delete;
    NoteListFormat& operator=(const NoteListFormat&) = delete;

    /// The title of the date section of `date` seen at `now`, by calendar days: "Today" (also
    /// for the future), "Yesterday", "Previous 7 Days", "Previous 30 Days", then the month's
    /// name within the year of `now`, else the year; "Older" for kDistantPast.
    std::string section(FileTime date, FileTime now);
    /// True when both lie on the same calendar day.
    bool sameDay(FileTime a, FileTime b) const;
    /// The hour and minute of `date`, as the locale writes a time.
    std::string time(FileTime date) const;
    /// The short date of `date`, with a word such as "Yesterday" for the days next to today.
    std::string day(FileTime date) const;
    /// `n` with the locale's grouping ("20,000").
    std::string number(std::int64_t n) const;

private:
    struct Impl;  // ICU's calendar and formats, kept out of this header
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovra
