// EncodingNames.cpp
#include "document/EncodingNames.hpp"

#include <string_view>
#include <utility>

#include "document/EncodingLabels.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

// Turns an encoding into the name a user reads. encodingDisplayName asks encodingLabel for the
// label and looks it up in this table; encodingTitle passes the result on to Localization. Keys
// must be spelled exactly as encodingLabel returns them, because the comparison is exact and a
// missed key shows the bare label instead. Names need not be unique: both UTF-16 byte orders share
// one, so a name cannot be turned back into an encoding.
constexpr std::pair<std::string_view, std::string_view> kNames[] = {
    {"UTF-8", "Unicode (UTF-8)"},
    {"UTF-16LE", "Unicode (UTF-16)"},
    {"UTF-16BE", "Unicode (UTF-16)"},
    {"ISO-8859-1", "Western (ISO Latin 1)"},
    {"windows-1252", "Western (Windows Latin 1)"},
    {"macintosh", "Western (Mac OS Roman)"},
    {"windows-1250", "Central European (Windows Latin 2)"},
    {"ISO-8859-2", "Central European (ISO Latin 2)"},
    {"windows-1257", "Baltic (Windows)"},
    {"ISO-8859-4", "Central European (ISO Latin 4)"},
    {"ISO-8859-13", "Baltic (ISO Latin 7)"},
    {"windows-1251", "Cyrillic (Windows)"},
    {"KOI8-U", "Ukrainian (KOI8-U)"},
    {"KOI8-R", "Cyrillic (KOI8-R)"},
    {"ISO-8859-5", "Cyrillic (ISO 8859-5)"},
    {"IBM866", "Cyrillic (DOS)"},
    {"windows-1253", "Greek (Windows)"},
    {"ISO-8859-7", "Greek (ISO 8859-7)"},
    {"windows-1254", "Turkish (Windows Latin 5)"},
    {"windows-1255", "Hebrew (Windows)"},
    {"ISO-8859-8", "Hebrew (ISO 8859-8)"},
    {"ISO-8859-8-I", "Hebrew (ISO 8859-8)"},
    {"windows-1256", "Arabic (Windows)"},
    {"ISO-8859-6", "Arabic (ISO 8859-6)"},
    {"windows-1258", "Vietnamese (Windows)"},
    {"windows-874", "Thai (Windows)"},
    {"Shift_JIS", "Japanese (Shift JIS)"},
    {"EUC-JP", "Japanese (EUC)"},
    {"ISO-2022-JP", "Japanese (ISO 2022-JP)"},
    {"GBK", "Chinese (GBK)"},
    {"gb18030", "Chinese (GB 18030)"},
    {"Big5", "Traditional Chinese (Big 5)"},
    {"EUC-KR", "Korean (EUC)"},
};

}  // namespace

// Scans the table in order and takes the first equal key: "IBM866" gives "Cyrillic (DOS)", while a
// label with no row comes back unchanged.
std::string encodingDisplayName(const TovraCore::TextEncoding& encoding) {
    const auto label = encodingLabel(encoding);
    for (const auto& [key, name] : kNames)
        if (key == label) return std::string(name);
    return label;
}

// Localization receives the English name from kNames, or the label where there is none, so editing
// a name there also changes the string handed over here.
std::string encodingTitle(const TovraCore::TextEncoding& encoding) {
    return Localization::title(encodingDisplayName(encoding).c_str());
}

}  // namespace tovra
