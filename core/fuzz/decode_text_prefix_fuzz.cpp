// A preview of any prefix decodes to valid UTF-8; the first byte chooses `truncated`.
#include <cstdlib>

#include "text/decode.hpp"
#include "utf8/utf8.hpp"

using namespace tovra::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text = decode_text_prefix(ByteView(data + 1, size - 1), data[0] & 1);
    if (!utf8::is_valid(text) || text.find('\r') != std::string::npos) std::abort();
    return 0;
}
