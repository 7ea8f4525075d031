// Decoding never fails, always yields valid LF-only UTF-8, and a file without mixed line ends
// encodes back to its very bytes.
#include <cstdlib>
#include <cstring>

#include "text/decode.hpp"
#include "utf8/utf8.hpp"

using namespace tovra::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ByteView bytes(data, size);
    const DecodedText decoded = decode_text(bytes);
    if (!utf8::is_valid(decoded.text) || decoded.text.find('\r') != std::string::npos) std::abort();
    if (!decoded.mixed) {
        const Bytes again = encode(decoded.text, decoded.encoding, decoded.bom, decoded.crlf);
        if (again.size() != size || (size && std::memcmp(again.data(), data, size) != 0)) std::abort();
    }
    if (!decode_text_as(bytes, decoded.encoding)) std::abort();
    return 0;
}
