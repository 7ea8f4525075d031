// moment_format.cpp - the token scanner and the calendar arithmetic behind format_moment.
#include "daily/moment_format.hpp"

#include <algorithm>
#include <array>

namespace tovra::core::daily {
namespace {

// Turns a Moment.js-style format into text in one pass from left to right. A Formatter first
// derives the calendar values: a day count from 1970-01-01 yields the day of the year and the Unix
// time, and week_of turns the day of the year into a locale week and an ISO week. Its run loop
// then copies literals and escapes and gives each token to append. Long-date tokens go back
// through format_with with English names; their patterns contain no long-date token, so the
// nesting stops after one level.
constexpr std::array<std::string_view, 12> kMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Case matters: MM is the month and mm the minute. The underscore in do_ is there because "do" is
// a C++ keyword.
enum class Token {
    LLLL, llll, YYYY, gggg, GGGG, MMMM, DDDD, dddd, DDDo, LTS, LLL, lll, MMM, DDD, ddd, SSS,
    LT, LL, ll, YY, gg, GG, MM, Mo, Qo, DD, Do, dd, do_, ww, wo, WW, Wo, HH, hh, kk, mm, ss, SS,
    L, l, Y, M, Q, D, d, e, E, w, W, H, h, k, m, s, S, A, a, X, x, ZZ, Z,
};

// The text is what a match consumes from the format and also what an escaped token prints.
struct TokenText {
    std::string_view text;
    Token token;
};

// Tried in this order at each position, so a longer token always wins over its prefix.
constexpr TokenText kTokens[] = {
    {"LLLL", Token::LLLL}, {"llll", Token::llll}, {"YYYY", Token::YYYY}, {"gggg", Token::gggg},
    {"GGGG", Token::GGGG}, {"MMMM", Token::MMMM}, {"DDDD", Token::DDDD}, {"dddd", Token::dddd},
    {"DDDo", Token::DDDo}, {"LTS", Token::LTS},   {"LLL", Token::LLL},   {"lll", Token::lll},
    {"MMM", Token::MMM},   {"DDD", Token::DDD},   {"ddd", Token::ddd},   {"SSS", Token::SSS},
    {"LT", Token::LT},     {"LL", Token::LL},     {"ll", Token::ll},     {"YY", Token::YY},
    {"gg", Token::gg},     {"GG", Token::GG},     {"MM", Token::MM},     {"Mo", Token::Mo},
    {"Qo", Token::Qo},     {"DD", Token::DD},     {"Do", Token::Do},     {"dd", Token::dd},
    {"do", Token::do_},    {"ww", Token::ww},     {"wo", Token::wo},     {"WW", Token::WW},
    {"Wo", Token::Wo},     {"HH", Token::HH},     {"hh", Token::hh},     {"kk", Token::kk},
    {"mm", Token::mm},     {"ss", Token::ss},     {"SS", Token::SS},     {"L", Token::L},
    {"l", Token::l},       {"Y", Token::Y},       {"M", Token::M},       {"Q", Token::Q},
    {"D", Token::D},       {"d", Token::d},       {"e", Token::e},       {"E", Token::E},
    {"w", Token::w},       {"W", Token::W},       {"H", Token::H},       {"h", Token::h},
    {"k", Token::k},       {"m", Token::m},       {"s", Token::s},       {"S", Token::S},
    {"A", Token::A},       {"a", Token::a},       {"X", Token::X},       {"x", Token::x},
    {"ZZ", Token::ZZ},     {"Z", Token::Z},
};

// The first match in table order wins, so "MMMMM" reads as MMMM and then M. The pointer leads into
// the static table; null means that the character at pos starts no token.
const TokenText* token_at(std::string_view format, std::size_t pos) {
    const std::string_view rest = format.substr(pos);
    for (const auto& t : kTokens)
        if (rest.starts_with(t.text)) return &t;
    return nullptr;
}

// C++ division rounds toward zero, which would put year -1 into era 0. This rounds down instead:
// floor_div(-1, 400) is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For a positive b the result lies in 0 to b - 1, also when a is negative: floor_mod(-1, 7) is 6.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// Days from 1970-01-01, proleptic Gregorian. Era arithmetic keeps it linear in `d`, so day 0
// or day 40 simply count on from the first of the month.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // The year is counted from March, so that a leap day comes last and shifts no later month.
    if (m <= 2) --y;
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (m + 9) % 12;  // March = 0
    // The fraction gives the days before each month counted from March: 0 for March, 155 / 5 = 31
    // for April, 308 / 5 = 61 for May.
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves the zero point to 1970-01-01. That
    // date runs as year 1969 with era 4, yoe 369 and doy 306, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Day 0, 1970-01-01, was a Thursday, hence the 4 with Sunday as 0.
int weekday_of_days(std::int64_t days) { return static_cast<int>(floor_mod(days + 4, 7)); }

bool is_leap(std::int64_t y) { return floor_mod(y, 4) == 0 && (floor_mod(y, 100) != 0 || floor_mod(y, 400) == 0); }

// How far the first week of `y` starts before January `min`, in days.
int week_shift(std::int64_t y, int dow, int min) {
    // Week 1 is the week that contains January `min`, so it starts on the last `dow` on or before
    // that date. For ISO 2020, January 4 is a Saturday: (7 + 6 - 1) mod 7 = 5 days back, December
    // 30.
    return static_cast<int>(floor_mod(7 + weekday_of_days(days_from_civil(y, 1, min)) - dow, 7));
}

// The year is the one the week belongs to, which near New Year can differ from the calendar year.
struct Week {
    std::int64_t week;
    std::int64_t year;
};

Week week_of(std::int64_t year, std::int64_t dayOfYear, int dow, int min) {
    // A date before week 1 gives 0 or less, which needs the rounding down. ISO 2021-01-01 has
    // shift 0, so floor_div(1 + 0 - 4, 7) + 1 = 0, and the next branch makes it week 53 of 2020.
    const std::int64_t w = floor_div(dayOfYear + week_shift(year, dow, min) - min, 7) + 1;
    // Packs dow and min into the one number that weeks_in_year takes apart again; 4 for ISO weeks.
    const int doy = 7 + dow - min;
    if (w < 1) return {w + weeks_in_year(year - 1, dow, doy), year - 1};
    const int weeks = weeks_in_year(year, dow, doy);
    // The last days of December can belong to the next year: ISO 2024-12-30 computes as week 53,
    // but 2024 has 52 weeks, so it becomes week 1 of 2025.
    if (w > weeks) return {w - weeks, year + 1};
    return {w, year};
}

// Names what is being counted, because some languages change the ending with it: French has "1er"
// for a day but "1re" for a week.
enum class Ordinal { DayOfMonth, DayOfYear, Weekday, Month, Quarter, Week };

std::string english_suffix(std::int64_t n) {
    const std::int64_t tens = n % 100;
    // 11 to 13 take "th" in every hundred, so day 111 of the year is "111th" while 121 is "121st".
    if (tens >= 11 && tens <= 13) return "th";
    switch (n % 10) {
        case 1: return "st";
        case 2: return "nd";
        case 3: return "rd";
        default: return "th";
    }
}

// The language code is compared exactly, in lower case. A code without a branch of its own, or one
// that is not two bytes long, gets a period.
std::string localised_suffix(std::int64_t n, Ordinal kind, std::string_view language) {
    const bool dayLike =
        kind == Ordinal::DayOfMonth || kind == Ordinal::DayOfYear || kind == Ordinal::Weekday;
    if (language.size() != 2) return ".";
    if (language == "fr") {
        // Only the first day of the month has an ending in French: "1er", then a plain "2".
        if (kind == Ordinal::DayOfMonth) return n == 1 ? "er" : "";
        if (kind == Ordinal::Week) return n == 1 ? "re" : "e";
        return n == 1 ? "er" : "e";
    }
    if (language == "es" || language == "pt" || language == "it") return "º";
    // Gives "1ste", "2de", "8ste", "19de" and "20ste".
    if (language == "nl") return (n == 1 || n == 8 || n >= 20) ? "ste" : "de";
    if (language == "ru") {
        if (kind == Ordinal::DayOfMonth) return "-го";
        return kind == Ordinal::Week ? "-я" : "-й";
    }
    if (language == "uk") return kind == Ordinal::DayOfMonth ? "-го" : "-й";
    if (language == "sv") {
        const std::int64_t last = n % 10, tens = n % 100;
        // 1 and 2 take ":a" and so do 21 and 22, but 11 and 12 take ":e".
        return ((last == 1 || last == 2) && tens != 11 && tens != 12) ? ":a" : ":e";
    }
    if (language == "ja") return dayLike ? "日" : "";
    if (language == "zh") {
        if (dayLike) return "日";
        if (kind == Ordinal::Month) return "月";
        return kind == Ordinal::Week ? "周" : "";
    }
    if (language == "ko") {
        if (dayLike) return "일";
        if (kind == Ordinal::Month) return "월";
        return kind == Ordinal::Week ? "주" : "";
    }
    return ".";
}

// Zero-filled to at least `width` digits, a minus sign in front of negative values.
std::string padded(std::int64_t value, std::size_t width) {
    // The negation is done unsigned because the lowest 64-bit value has no positive counterpart.
    // The sign does not count towards the width: -1 with width 4 gives "-0001".
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

// Only the lengths of months and weekdays are checked up front, so a name absent from another list
// prints as nothing instead of reading past its end.
std::string_view entry(const std::vector<std::string>& list, std::size_t index) {
    return index < list.size() ? std::string_view(list[index]) : std::string_view();
}

// Empty lists fail the length test in Formatter, which selects English. The object is static
// because a Formatter keeps a reference to it.
const DateNames& english_names() {
    static const DateNames empty;
    return empty;
}

// Declared ahead because long_date calls it, while its body needs the complete Formatter.
std::string format_with(std::string_view format, const Moment& at, const DateNames& names);

// Everything a token may need, derived once per call.
class Formatter {
public:
    // Keeps a view and two references, so the format, the moment and the names must outlive the
    // object.
    Formatter(std::string_view format, const Moment& at, const DateNames& names)
        : format_(format), at_(at), names_(names) {
        // One flag decides for names, ordinals and the week rule together, so a value with only 11
        // months also loses its firstWeekday.
        localised_ = names.months.size() == 12 && names.weekdays.size() == 7;
        dow_ = localised_ ? static_cast<int>(names.firstWeekday % 7) : 0;
        // Without localised names, weeks start on Sunday and week 1 is the one that contains
        // January 1.
        minDays_ = localised_ ? static_cast<int>(std::clamp<std::uint32_t>(names.minDaysInFirstWeek, 1, 7)) : 1;
        // Clamped before use, since month_ - 1 indexes the name tables.
        month_ = std::clamp<std::uint32_t>(at.month, 1, 12);
        quarter_ = (month_ - 1) / 3 + 1;
        weekday_ = static_cast<int>(at.weekday % 7);
        const std::int64_t days = days_from_civil(at.year, month_, at.day);
        // An out-of-range day simply counts on: January 40 is day 40 of the year, and January 0 is
        // day 0.
        dayOfYear_ = days - days_from_civil(at.year, 1, 1) + 1;
        // The offset is subtracted to get from local time to UTC: 02:00 at +120 minutes is 00:00
        // UTC. The fields are widened first so that the products do not wrap at 32 bits.
        unixSeconds_ = days * 86400 + std::int64_t{at.hour} * 3600 + std::int64_t{at.minute} * 60 +
                       std::int64_t{at.second} - std::int64_t{at.utcOffsetMinutes} * 60;
        localeWeek_ = week_of(at.year, dayOfYear_, dow_, minDays_);
        // ISO weeks start on Monday and week 1 contains January 4, whatever the names say.
        isoWeek_ = week_of(at.year, dayOfYear_, 1, 4);
    }

    // Brackets and backslashes are tested before tokens, so literal text is never read as a token.
    // Each branch moves i forward or leaves the loop.
    std::string run() const {
        std::string out;
        const std::size_t n = format_.size();
        std::size_t i = 0;
        while (i < n) {
            const char c = format_[i];
            if (c == '[') {
                // The literal ends at the last "]" before the next "[".
                const std::size_t next = format_.find('[', i + 1);
                const std::size_t end = next == std::string_view::npos ? n : next;
                // Searching backwards lets a literal contain "]": "[a]b]" prints "a]b".
                const std::size_t close = format_.substr(0, end).rfind(']');
                // The search can also find a "]" that stands before this bracket; then nothing
                // closes it and the "[" prints as itself.
                if (close != std::string_view::npos && close > i) {
                    out.append(format_.substr(i + 1, close - i - 1));
                    i = close + 1;
                } else {
                    out += '[';
                    ++i;
                }
            } else if (c == '\\') {
                // A backslash at the very end has nothing to escape and is dropped.
                if (i + 1 >= n) break;
                // The escape covers a whole token: "\MMMM" prints "MMMM", where skipping a single
                // letter would leave MMM to be formatted.
                if (const TokenText* t = token_at(format_, i + 1)) {
                    out.append(t->text);
                    i += 1 + t->text.size();
                } else {
                    const std::size_t len = scalar_length(i + 1);
                    out.append(format_.substr(i + 1, len));
                    i += 1 + len;
                }
            } else if (const TokenText* t = token_at(format_, i)) {
                // The position goes along because month_name looks back at the format before the
                // token.
                append(out, t->token, i);
                i += t->text.size();
            } else {
                // Copying single bytes keeps UTF-8 intact, because tokens, brackets and
                // backslashes are ASCII and cannot match inside a longer character.
                out += c;
                ++i;
            }
        }
        return out;
    }

private:
    // Length of the UTF-8 sequence at `pos`, 1 for a byte that starts no valid sequence.
    std::size_t scalar_length(std::size_t pos) const {
        const auto lead = static_cast<unsigned char>(format_[pos]);
        const std::size_t len = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        // Leads from 0xF5 up were given length 3 above and are turned down here, together with a
        // sequence cut off by the end of the format.
        if (lead >= 0xF5 || pos + len > format_.size()) return 1;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(format_[pos + k]) & 0xC0) != 0x80) return 1;
        return len;
    }

    std::string ordinal(std::int64_t n, Ordinal kind) const {
        return std::to_string(n) +
               (localised_ ? localised_suffix(n, kind, names_.language) : english_suffix(n));
    }

    // Inside a date ("D MMMM", "Do MMMM", "D. MMMM") a language may use another month form.
    std::string_view month_name(std::size_t tokenPos) const {
        if (!localised_) return kMonths[month_ - 1];
        // Steps back over spaces, periods and "]" to what stands before the month. In "D. MMMM"
        // that is the D, so the form for dates is used; "MMMM YYYY" has nothing before it and gets
        // the standalone form.
        std::size_t j = tokenPos;
        while (j > 0 && (format_[j - 1] == ' ' || format_[j - 1] == '.' || format_[j - 1] == ']')) --j;
        const bool inDate = j > 0 && (format_[j - 1] == 'D' || format_[j - 1] == 'o');
        return entry(inDate ? names_.months : names_.monthsStandalone, month_ - 1);
    }

    // The letter count applies to English only, where "Wednesday" becomes "We" or "Wed"; localised
    // lists already hold their short forms.
    std::string_view weekday_name(std::size_t letters, const std::vector<std::string>& list) const {
        if (!localised_) return kWeekdays[weekday_].substr(0, letters);
        return entry(list, weekday_);
    }

    std::string offset(bool separator) const {
        const std::int64_t offset = at_.utcOffsetMinutes;
        // The sign is printed separately, so -30 minutes gives "-00:30", which dividing the signed
        // value would lose.
        const std::int64_t magnitude = offset < 0 ? -offset : offset;
        return std::string(offset < 0 ? "-" : "+") + padded(magnitude / 60, 2) +
               (separator ? ":" : "") + padded(magnitude % 60, 2);
    }

    void append(std::string& out, Token token, std::size_t pos) const {
        const std::int64_t hour = at_.hour;
        // Midnight and noon both read as 12, and 13 as 1.
        const std::int64_t hour12 = hour % 12 == 0 ? 12 : hour % 12;
        // The k tokens run from 1 to 24, with midnight as 24.
        const std::int64_t hour24 = hour == 0 ? 24 : hour;
        // Days since the start of the locale's week. Adding 7 keeps the value from going negative:
        // Sunday in a week that starts on Monday is (0 - 1 + 7) % 7 = 6.
        const std::int64_t localeDay = (weekday_ - dow_ + 7) % 7;
        switch (token) {
            case Token::M: out += std::to_string(month_); break;
            case Token::MM: out += padded(month_, 2); break;
            case Token::Mo: out += ordinal(month_, Ordinal::Month); break;
            case Token::MMM:
                out += localised_ ? entry(names_.monthsShort, month_ - 1) : kMonths[month_ - 1].substr(0, 3);
                break;
            case Token::MMMM: out += month_name(pos); break;
            case Token::Q: out += std::to_string(quarter_); break;
            case Token::Qo: out += ordinal(quarter_, Ordinal::Quarter); break;
            case Token::D: out += std::to_string(at_.day); break;
            case Token::DD: out += padded(at_.day, 2); break;
            case Token::Do: out += ordinal(at_.day, Ordinal::DayOfMonth); break;
            case Token::DDD: out += std::to_string(dayOfYear_); break;
            case Token::DDDD: out += padded(dayOfYear_, 3); break;
            case Token::DDDo: out += ordinal(dayOfYear_, Ordinal::DayOfYear); break;
            case Token::d: out += std::to_string(weekday_); break;
            case Token::do_: out += ordinal(weekday_, Ordinal::Weekday); break;
            case Token::dd: out += weekday_name(2, names_.weekdaysMin); break;
            case Token::ddd: out += weekday_name(3, names_.weekdaysShort); break;
            case Token::dddd: out += weekday_name(std::string_view::npos, names_.weekdays); break;
            case Token::e: out += std::to_string(localeDay); break;
            // ISO numbers the days from Monday = 1, so Sunday is 7 instead of 0.
            case Token::E: out += std::to_string(weekday_ == 0 ? 7 : weekday_); break;
            case Token::w: out += std::to_string(localeWeek_.week); break;
            case Token::ww: out += padded(localeWeek_.week, 2); break;
            case Token::wo: out += ordinal(localeWeek_.week, Ordinal::Week); break;
            case Token::W: out += std::to_string(isoWeek_.week); break;
            case Token::WW: out += padded(isoWeek_.week, 2); break;
            case Token::Wo: out += ordinal(isoWeek_.week, Ordinal::Week); break;
            case Token::Y: out += std::to_string(at_.year); break;
            case Token::YY: out += padded(at_.year % 100, 2); break;
            case Token::YYYY: out += padded(at_.year, 4); break;
            // A week-year can be -1 (the last week of year 0); "%" keeps its sign as Moment.js does.
            case Token::gg: out += padded(localeWeek_.year % 100, 2); break;
            case Token::gggg: out += padded(localeWeek_.year, 4); break;
            case Token::GG: out += padded(isoWeek_.year % 100, 2); break;
            case Token::GGGG: out += padded(isoWeek_.year, 4); break;
            case Token::H: out += std::to_string(hour); break;
            case Token::HH: out += padded(hour, 2); break;
            case Token::h: out += std::to_string(hour12); break;
            case Token::hh: out += padded(hour12, 2); break;
            case Token::k: out += std::to_string(hour24); break;
            case Token::kk: out += padded(hour24, 2); break;
            case Token::m: out += std::to_string(at_.minute); break;
            case Token::mm: out += padded(at_.minute, 2); break;
            case Token::s: out += std::to_string(at_.second); break;
            case Token::ss: out += padded(at_.second, 2); break;
            // A Moment has no field below the second, so fractions print as zeros.
            case Token::S: out += "0"; break;
            case Token::SS: out += "00"; break;
            case Token::SSS: out += "000"; break;
            case Token::A: out += hour < 12 ? "AM" : "PM"; break;
            case Token::a: out += hour < 12 ? "am" : "pm"; break;
            case Token::X: out += std::to_string(unixSeconds_); break;
            // Milliseconds by appending digits: seconds x 1000 of a year near 2^32 would overflow
            // a signed 64-bit product.
            case Token::x: out += unixSeconds_ == 0 ? "0" : std::to_string(unixSeconds_) + "000"; break;
            case Token::Z: out += offset(true); break;
            case Token::ZZ: out += offset(false); break;
            case Token::LT: out += long_date("h:mm A"); break;
            case Token::LTS: out += long_date("h:mm:ss A"); break;
            case Token::L: out += long_date("MM/DD/YYYY"); break;
            case Token::LL: out += long_date("MMMM D, YYYY"); break;
            case Token::LLL: out += long_date("MMMM D, YYYY h:mm A"); break;
            case Token::LLLL: out += long_date("dddd, MMMM D, YYYY h:mm A"); break;
            case Token::l: out += long_date("M/D/YYYY"); break;
            case Token::ll: out += long_date("MMM D, YYYY"); break;
            case Token::lll: out += long_date("MMM D, YYYY h:mm A"); break;
            case Token::llll: out += long_date("ddd, MMM D, YYYY h:mm A"); break;
        }
    }

    // Long-date tokens are always English, whatever names the call received.
    std::string long_date(std::string_view pattern) const { return format_with(pattern, at_, english_names()); }

    std::string_view format_;
    const Moment& at_;
    const DateNames& names_;
    bool localised_ = false;
    int dow_ = 0;
    int minDays_ = 1;
    std::int64_t month_ = 1;
    std::int64_t quarter_ = 1;
    int weekday_ = 0;
    // Not limited to 1-366, because the day it comes from is used as given.
    std::int64_t dayOfYear_ = 1;
    std::int64_t unixSeconds_ = 0;
    Week localeWeek_{};
    Week isoWeek_{};
};

// The Formatter lives only for this call, so its references cannot outlast the arguments.
std::string format_with(std::string_view format, const Moment& at, const DateNames& names) {
    return Formatter(format, at, names).run();
}

}  // namespace

int weeks_in_year(std::int64_t year, int dow, int doy) {
    // Undoes the packing in week_of: ISO has dow 1 and doy 4, which gives back 7 + 1 - 4 = 4.
    const int min = 7 + dow - doy;
    const int days = is_leap(year) ? 366 : 365;
    // Measures from the start of week 1 to the start of the next year's week 1, always a multiple
    // of 7. ISO 2020 gives (366 + 5 - 0) / 7 = 53.
    return (days + week_shift(year, dow, min) - week_shift(year + 1, dow, min)) / 7;
}

std::string format_moment(std::string_view format, const Moment& at, const DateNames& names) {
    return format_with(format, at, names);
}

}  // namespace tovra::core::daily
