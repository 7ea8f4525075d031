// Any bytes, as a string value and as a key, give the library's own ensure_ascii text, and
// every byte of it is ASCII.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "web/AsciiJson.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json value{{text, nlohmann::json::array({text, size})}};
    std::string ours;
    tovra::appendAsciiJson(ours, value);
    if (ours != value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)) std::abort();
    for (const char c : ours)
        if (static_cast<unsigned char>(c) >= 0x80) std::abort();
    return 0;
}
