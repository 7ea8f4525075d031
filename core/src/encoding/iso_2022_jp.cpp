// iso_2022_jp.cpp - ISO-2022-JP: 7-bit, switched between ASCII, JIS X 0201 Roman, half-width
// katakana (decoding only) and JIS X 0208 by escape sequences.
#include <iterator>

#include "encoding/codec.hpp"
#include "encoding/tables/tables.hpp"

namespace tovra::core::whatwg::detail {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

enum class DecoderState : std::uint8_t { Ascii, Roman, Katakana, Lead };

/// Returns the state an escape sequence ESC `a` `b` selects.
std::optional<DecoderState> escape_target(std::uint8_t a, std::uint8_t b) {
    if (a == 0x28 && b == 0x42) return DecoderState::Ascii;
    if (a == 0x28 && b == 0x4A) return DecoderState::Roman;
    if (a == 0x28 && b == 0x49) return DecoderState::Katakana;
    if (a == 0x24 && (b == 0x40 || b == 0x42)) return DecoderState::Lead;
    return std::nullopt;
}

enum class EncoderState : std::uint8_t { Ascii, Roman, Jis0208 };

class Encoder {
public:
    Encoder(ErrorMode mode, Encoded& result) : mode_(mode), result_(result), sink_(result.bytes) {}

    /// Encodes one code point; false when it is unmappable in the fatal mode.
    bool put(char32_t cp) {
        for (;;) {
            if (state_ != EncoderState::Jis0208 && (cp == 0x0E || cp == 0x0F || cp == kEsc))
                return error(0xFFFD);
            if (state_ == EncoderState::Ascii && cp < 0x80) {
                sink_.put(static_cast<std::uint8_t>(cp));
                return true;
            }
            if (state_ == EncoderState::Roman) {
                if (cp < 0x80 && cp != 0x5C && cp != 0x7E) {
                    sink_.put(static_cast<std::uint8_t>(cp));
                    return true;
                }
                if (cp == 0x00A5 || cp == 0x203E) {
                    sink_.put(cp == 0x00A5 ? 0x5C : 0x7E);
                    return true;
                }
            }
            if (cp < 0x80) {
                switch_to(EncoderState::Ascii);
                continue;
            }
            if (cp == 0x00A5 || cp == 0x203E) {
                switch_to(EncoderState::Roman);
                continue;
            }
            if (cp == 0x2212) cp = 0xFF0D;
            // Half-width katakana have no pointer in index jis0208 and end up here as errors.
            const long i = find_code_point(tables::kJis0208EncodeCp,
                                           std::size(tables::kJis0208EncodeCp), cp);
            if (i < 0 || tables::kJis0208EncodePointer[i] >= 94 * 94) return error(cp);
            if (state_ != EncoderState::Jis0208) {
                switch_to(EncoderState::Jis0208);
                continue;
            }
            const unsigned pointer = tables::kJis0208EncodePointer[i];
            std::uint8_t* out = sink_.room(2);
            out[0] = static_cast<std::uint8_t>(pointer / 94 + 0x21);
            out[1] = static_cast<std::uint8_t>(pointer % 94 + 0x21);
            sink_.advance(2);
            return true;
        }
    }

    /// Copies a run of plain ASCII while the encoder is in its ASCII state; returns its length.
    std::size_t put_ascii_run(const std::uint8_t* p, const std::uint8_t* end) {
        if (state_ != EncoderState::Ascii) return 0;
        const std::uint8_t* q = p;
        while (q < end && *q < 0x80 && *q != 0x0E && *q != 0x0F && *q != kEsc) ++q;
        sink_.append(p, static_cast<std::size_t>(q - p));
        return static_cast<std::size_t>(q - p);
    }

    /// Ends the stream in the ASCII state, as every ISO-2022-JP text must.
    void finish() {
        if (state_ != EncoderState::Ascii) switch_to(EncoderState::Ascii);
        sink_.finish();
    }

private:
    void switch_to(EncoderState state) {
        static constexpr std::uint8_t kAscii[] = {kEsc, 0x28, 0x42};
        static constexpr std::uint8_t kRoman[] = {kEsc, 0x28, 0x4A};
        static constexpr std::uint8_t kJis0208[] = {kEsc, 0x24, 0x42};
        sink_.append(state == EncoderState::Ascii   ? kAscii
                     : state == EncoderState::Roman ? kRoman
                                                    : kJis0208,
                     3);
        state_ = state;
    }

    // The HTML error mode feeds "&#N;" back through the encoder, so from JIS X 0208 it is
    // preceded by a switch to ASCII.
    bool error(char32_t cp) {
        if (mode_ == ErrorMode::Fatal) return false;
        result_.unmappable = true;
        std::uint8_t reference[kMaxReference];
        const std::size_t n = put_reference(reference, cp);
        for (std::size_t k = 0; k < n; ++k) put(reference[k]);
        return true;
    }

    ErrorMode mode_;
    Encoded& result_;
    ByteSink sink_;
    EncoderState state_ = EncoderState::Ascii;
};

}  // namespace

bool decode_iso_2022_jp(ByteView in, std::string& out) {
    const std::uint8_t* p = in.data();
    const std::uint8_t* end = p + in.size();
    out.reserve(out.size() + in.size());
    TextSink sink(out);
    DecoderState state = DecoderState::Ascii;
    // Set right after an escape sequence; two sequences in a row with nothing between them
    // are an error.
    bool escaped = false;
    while (p < end) {
        const std::uint8_t b = *p++;
        if (b == kEsc) {
            if (end - p < 2) return false;
            const auto target = escape_target(p[0], p[1]);
            if (!target || escaped) return false;
            p += 2;
            state = *target;
            escaped = true;
            continue;
        }
        escaped = false;
        char32_t cp = 0;
        switch (state) {
        case DecoderState::Ascii:
            if (b < 0x80 && b != 0x0E && b != 0x0F) cp = b;
            else return false;
            break;
        case DecoderState::Roman:
            if (b >= 0x80 || b == 0x0E || b == 0x0F) return false;
            cp = b == 0x5C ? 0x00A5 : b == 0x7E ? 0x203E : char32_t(b);
            break;
        case DecoderState::Katakana:
            if (b < 0x21 || b > 0x5F) return false;
            cp = 0xFF61 - 0x21 + b;
            break;
        case DecoderState::Lead: {
            if (b < 0x21 || b > 0x7E || p == end) return false;
            const std::uint8_t trail = *p++;
            if (trail < 0x21 || trail > 0x7E) return false;
            cp = tables::kJis0208[(b - 0x21u) * 94 + trail - 0x21u];
            if (cp == 0) return false;
            break;
        }
        }
        put_utf8(sink, cp);
    }
    return true;
}

bool encode_iso_2022_jp(std::string_view text, ErrorMode mode, Encoded& result) {
    auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = p + text.size();
    result.bytes.reserve(result.bytes.size() + text.size());
    Encoder encoder(mode, result);
    while (p < end) {
        p += encoder.put_ascii_run(p, end);
        if (p == end) break;
        if (!encoder.put(next_code_point(p, end))) return false;
    }
    encoder.finish();
    return true;
}

}  // namespace tovra::core::whatwg::detail
