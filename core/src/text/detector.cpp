#include "text/detector.hpp"

#include <uchardet/uchardet.h>

#include <memory>
#include <string_view>

namespace tovra::core {

namespace {

struct DetectorDelete {
    void operator()(uchardet* d) const noexcept { uchardet_delete(d); }
};

bool starts_with_nocase(std::string_view s, std::string_view prefix) noexcept {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<whatwg::Encoding> guess_encoding(ByteView bytes) {
    std::unique_ptr<uchardet, DetectorDelete> detector(uchardet_new());
    if (!detector) return whatwg::Encoding::Windows1252;
    // A refusal to take the data leaves the detector without an answer, which is the default.
    uchardet_handle_data(detector.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size());
    uchardet_data_end(detector.get());
    const char* answer = uchardet_get_charset(detector.get());
    const std::string_view name = answer ? answer : "";

    if (name.empty() || starts_with_nocase(name, "UTF-") || starts_with_nocase(name, "ASCII") ||
        starts_with_nocase(name, "X-ISO-10646"))
        return whatwg::Encoding::Windows1252;
    // The detector's own spelling of an encoding the standard knows under another label.
    if (starts_with_nocase(name, "MAC-CYRILLIC")) return whatwg::Encoding::XMacCyrillic;
    return whatwg::encoding_for_label(name);
}

}  // namespace tovra::core
