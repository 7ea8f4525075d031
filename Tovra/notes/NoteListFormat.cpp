// NoteListFormat.cpp - ICU calendars and formats. Days are counted between the starts of the two
// calendar days in the time zone, so a daylight-saving change or a late evening never shifts a
// note into another section.
#include "notes/NoteListFormat.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>

#include "notes/NoteList.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

UDate udate(FileTime time) {
    return std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

struct NoteListFormat::Impl {
    icu::Locale locale;
    std::unique_ptr<icu::TimeZone> zone;
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::DateFormat> month;  // "LLLL": the month's name standing alone
    std::unique_ptr<icu::DateFormat> time;
    std::unique_ptr<icu::DateFormat> day;
    std::map<int, std::string> monthNames;

    std::unique_ptr<icu::DateFormat> skeleton(const char* pattern) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> format(
            icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(pattern), locale, status));
        if (U_FAILURE(status)) return nullptr;
        if (format) format->setTimeZone(*zone);
        return format;
    }

    // The calendar set to the start of the day of `time`.
    void startOfDay(UDate time) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(time, status);
        calendar->set(UCAL_HOUR_OF_DAY, 0);
        calendar->set(UCAL_MINUTE, 0);
        calendar->set(UCAL_SECOND, 0);
        calendar->set(UCAL_MILLISECOND, 0);
    }
    int field(UDate time, UCalendarDateFields which) {
        UErrorCode status = U_ZERO_ERROR;
        calendar->setTime(time, status);
        const int value = calendar->get(which, status);
        return U_SUCCESS(status) ? value : 0;
    }
};

NoteListFormat::NoteListFormat(const std::string& locale, const std::string& timeZone)
    : impl_(std::make_unique<Impl>()) {
    auto& d = *impl_;
    d.locale = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    d.zone.reset(timeZone.empty() ? icu::TimeZone::createDefault()
                                  : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    UErrorCode status = U_ZERO_ERROR;
    d.calendar.reset(icu::Calendar::createInstance(*d.zone, d.locale, status));
    if (U_FAILURE(status) || !d.calendar) {
        status = U_ZERO_ERROR;
        d.calendar.reset(icu::Calendar::createInstance(*d.zone, icu::Locale::getRoot(), status));
    }
    d.month = d.skeleton("LLLL");
    d.time = d.skeleton("jm");
    d.day.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShortRelative, d.locale));
    if (d.day) {
        d.day->setTimeZone(*d.zone);
        // A label of its own: "Yesterday", not "yesterday".
        status = U_ZERO_ERROR;
        d.day->setContext(UDISPCTX_CAPITALIZATION_FOR_STANDALONE, status);
    }
}

NoteListFormat::~NoteListFormat() = default;

std::string NoteListFormat::section(FileTime date, FileTime now) {
    auto& d = *impl_;
    if (date == kDistantPast) return Localization::title("Older");
    if (!d.calendar) return Localization::title("Today");
    UErrorCode status = U_ZERO_ERROR;
    d.startOfDay(udate(now));
    const UDate today = d.calendar->getTime(status);
    d.startOfDay(udate(date));
    const int days = d.calendar->fieldDifference(today, UCAL_DATE, status);
    if (U_FAILURE(status) || days <= 0) return Localization::title("Today");
    if (days == 1) return Localization::title("Yesterday");
    if (days < 7) return Localization::title("Previous 7 Days");
    if (days < 30) return Localization::title("Previous 30 Days");

    const int year = d.field(udate(date), UCAL_YEAR);
    const bool sameYear =
        year == d.field(udate(now), UCAL_YEAR) && d.field(udate(date), UCAL_ERA) == d.field(udate(now), UCAL_ERA);
    if (!sameYear) return std::to_string(year);
    const int month = d.field(udate(date), UCAL_MONTH) + 1;
    if (const auto known = d.monthNames.find(month); known != d.monthNames.end()) return known->second;
    icu::UnicodeString name;
    if (d.month) d.month->format(udate(date), name);
    return d.monthNames[month] = utf8(name);
}

bool NoteListFormat::sameDay(FileTime a, FileTime b) const {
    if (a == kDistantPast || b == kDistantPast) return a == b;
    auto& d = *impl_;
    if (!d.calendar) return false;
    UErrorCode status = U_ZERO_ERROR;
    d.startOfDay(udate(a));
    const UDate first = d.calendar->getTime(status);
    d.startOfDay(udate(b));
    return U_SUCCESS(status) && first == d.calendar->getTime(status);
}

std::string NoteListFormat::time(FileTime date) const {
    icu::UnicodeString text;
    if (impl_->time) impl_->time->format(udate(date), text);
    return utf8(text);
}

std::string NoteListFormat::day(FileTime date) const {
    icu::UnicodeString text;
    if (impl_->day) impl_->day->format(udate(date), text);
    return utf8(text);
}

std::string NoteListFormat::number(std::int64_t n) const {
    UErrorCode status = U_ZERO_ERROR;
    const auto text = icu::number::NumberFormatter::withLocale(impl_->locale).formatInt(n, status).toString(status);
    return U_SUCCESS(status) ? utf8(text) : std::to_string(n);
}

}  // namespace tovra
