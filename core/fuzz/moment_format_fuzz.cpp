// Fuzzes the date formatter: the first 32 bytes fill a Moment (any field values), the next byte
// picks English or a localised set of names, the rest is the format.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "daily/moment_format.hpp"

using namespace tovra::core;

namespace {

std::uint32_t read_u32(const std::uint8_t* p) {
    std::uint32_t v;
    // Copied rather than cast because p may not be aligned for a 32-bit read; the value follows
    // the host's byte order.
    std::memcpy(&v, p, sizeof v);
    return v;
}

DateNames names_for(std::uint8_t pick) {
    // An empty set stands for English.
    if (pick % 3 == 0) return {};
    DateNames names;
    names.months.assign(12, "mois");
    names.monthsStandalone.assign(pick % 3 == 1 ? 12 : 3, "Mois");
    // Lists may be shorter than the 12 months or 7 weekdays, so the formatter must cope with
    // missing names. Pick 37 gives 12 standalone months, 2 short months, 5 short weekdays, a
    // minimum of 2 days and language "x".
    names.monthsShort.assign(pick % 5, "m.");
    names.weekdays.assign(7, "jour");
    names.weekdaysShort.assign(pick % 8, "j.");
    names.weekdaysMin.assign(7, "j");
    names.firstWeekday = pick;
    names.minDaysInFirstWeek = pick >> 4;
    static const char* const languages[] = {"fr", "nl", "ru", "sv", "zh", "ko", "ja", "x", "pt-BR", "es"};
    names.language = languages[pick % 10];
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // 32 bytes for eight 4-byte fields and one for the names; with exactly 33 the format is empty.
    if (size < 33) return 0;
    Moment at;
    at.year = read_u32(data);
    at.month = read_u32(data + 4);
    at.day = read_u32(data + 8);
    at.weekday = read_u32(data + 12);
    at.hour = read_u32(data + 16);
    at.minute = read_u32(data + 20);
    at.second = read_u32(data + 24);
    // The same four bytes read as signed, so offsets can be negative: FF FF FF FF gives -1.
    at.utcOffsetMinutes = static_cast<std::int32_t>(read_u32(data + 28));
    const DateNames names = names_for(data[32]);
    const std::string_view format(reinterpret_cast<const char*>(data + 33), size - 33);
    (void)daily::format_moment(format, at, names);
    return 0;
}
