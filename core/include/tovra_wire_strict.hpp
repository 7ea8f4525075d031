// tovra_wire_strict.hpp - the core's reading of the wire format: every doubtful byte is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "tovra_wire.hpp"

namespace tovra::core::ffi {

/// A value the core cannot read from an argument buffer; the text is the reason.
class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Supplies wire::Reader with the strict answer to each doubtful input. The [[noreturn]] hooks
// leave by throwing WireError, so none of them can hand back a substitute value; boolean and text
// return a value only once the bytes have passed their check.
struct StrictPolicy {
    [[noreturn]] static void overflow(std::size_t left, std::size_t needed) {
        throw WireError("not enough bytes remaining in buffer (" + std::to_string(left) + " < " +
                        std::to_string(needed) + ")");
    }
    [[noreturn]] static void negative(std::int32_t value) {
        throw WireError("out of range integral type conversion attempted (" +
                        std::to_string(value) + ")");
    }
    // The tag is left unnamed because its value does not go into the text, unlike the number in
    // enumCase.
    [[noreturn]] static void optionalTag(std::uint8_t) {
        throw WireError("unexpected tag byte for Option");
    }
    [[noreturn]] static void enumCase(const char* name, std::int32_t tag) {
        throw WireError(std::string("Invalid ") + name + " enum value: " + std::to_string(tag));
    }
    [[noreturn]] static void junk(std::size_t left) {
        throw WireError("junk data left in buffer after lifting (count: " + std::to_string(left) +
                        ")");
    }
    // Only 0 and 1 pass. A byte of 2 throws instead of counting as true.
    static bool boolean(std::uint8_t byte) {
        if (byte > 1) throw WireError("unexpected byte for Boolean");
        return byte == 1;
    }
    static std::string text(const std::uint8_t* data, std::size_t len) {
        // The length of the valid part doubles as the index in the message: if 3 of 5 bytes are
        // valid, the text names index 3.
        const std::size_t valid = wire::utf8_valid_up_to(data, len);
        if (valid != len)
            throw WireError("invalid utf-8 sequence from index " + std::to_string(valid));
        // Copies by length, so zero bytes inside the text are kept and the result does not depend
        // on the buffer.
        return std::string(reinterpret_cast<const char*>(data), len);
    }
};

using StrictReader = wire::Reader<StrictPolicy>;

}  // namespace tovra::core::ffi
