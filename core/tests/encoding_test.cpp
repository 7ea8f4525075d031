// Tests of the WHATWG encodings: every decoder and encoder against the expected results that
// core/tests/encoding/make_expected.js took from the reference implementation, plus label
// lookup and the properties other modules rely on.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "encoding/whatwg.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core::whatwg {

// Names the encoding in test output instead of its byte value.
void PrintTo(Encoding encoding, std::ostream* os) { *os << encoding_name(encoding); }

namespace {

// Without the variable the path is relative, so the tests must then run from the source root. The
// trailing slash lets callers append a file name directly.
std::string expected_dir() {
    const char* root = std::getenv("TOVRA_SOURCE_DIR");
    return std::string(root ? root : ".") + "/core/tests/encoding/expected/";
}

// A file that cannot be opened gives an empty list and no error, so callers have to check for
// that. Returned lines are never empty, which lets check_decoding look at the first character.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// Empty parts are kept and there is at least one part, even for an empty string, so callers may
// read the first element without a check.
std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(sep, start);
        parts.emplace_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

std::string utf8_of(char32_t cp) {
    std::string s;
    utf8::append(s, cp);
    return s;
}

// Values as the expected files write them: bytes in hex, texts as code points in hex joined
// by ".", "-" for empty and "!" for a decoder error.
Bytes parse_bytes(std::string_view hex) {
    Bytes out;
    if (hex == "-") return out;
    // Two digits make one byte; a single digit at the end would be ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// No value means the decoder must report an error, which differs from "-", a successful decode to
// empty text. "41.1f600" becomes the letter A followed by U+1F600.
std::optional<std::string> parse_text(std::string_view text) {
    if (text == "!") return std::nullopt;
    std::string out;
    if (text == "-") return out;
    for (const auto& cp : split(text, '.')) utf8::append(out, static_cast<char32_t>(std::stoul(cp, nullptr, 16)));
    return out;
}

std::string show_bytes(ByteView bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (const std::uint8_t b : bytes) {
        s += kHex[b >> 4];
        s += kHex[b & 15];
    }
    return s.empty() ? "-" : s;
}

// Shows UTF-8 bytes, not the code points of the expected files: U+00E9 stands as "e9" in a file
// but prints here as "c3a9 (UTF-8)". The suffix marks the difference.
std::string show_text(const std::optional<std::string>& text) {
    return text ? show_bytes(as_bytes(*text)) + " (UTF-8)" : "!";
}

// A 32-bit FNV-1a digest, which lets one short line stand for thousands of results. It depends on
// the order of the bytes, so loops that feed it must run in the same order as the generator's.
struct Fnv {
    std::uint32_t h = 0x811c9dc5;
    void put(std::uint8_t b) { h = (h ^ b) * 0x01000193u; }
    std::string hex() const {
        // Eight digits and the terminating zero. Padding and lower case matter, because the result
        // is compared as a string with the field in the file.
        char buf[9];
        std::snprintf(buf, sizeof buf, "%08x", h);
        return buf;
    }
};

// Relies on the enum values running from 0 to kEncodingCount - 1 without gaps; the cast itself
// checks nothing.
constexpr Encoding encoding_at(int i) { return static_cast<Encoding>(i); }

std::vector<Encoding> all_encodings() {
    std::vector<Encoding> all;
    for (int i = 0; i < kEncodingCount; ++i) all.push_back(encoding_at(i));
    return all;
}

/// Checks the lines of one expected file against `encoding`, collecting mismatches.
class Checker {
public:
    explicit Checker(Encoding encoding) : encoding_(encoding) {}

    // The first field and the number of fields choose the kind of check: D and E are single cases,
    // P is a row of 256 decodes, and Q and M compare digests over a range. Cases count lines while
    // failures count mismatches, so one P line can add up to 256 failures.
    void check(const std::string& line) {
        const auto f = split(line, ' ');
        ++cases_;
        if (f[0] == "D" && f.size() == 3) return decode_case(line, parse_bytes(f[1]), parse_text(f[2]));
        if (f[0] == "E" && f.size() == 4) return encode_case(line, f[1], parse_bytes(f[2]), f[3] == "U");
        if (f[0] == "P" && f.size() == 3) return decode_row(line, parse_bytes(f[1]), split(f[2], ','));
        if (f[0] == "Q" && f.size() == 5) return decode_square(line, parse_bytes(f[1]), f[2], f[3], f[4]);
        if (f[0] == "M" && f.size() == 3) return encode_sweep(line, f[1], f[2]);
        fail(line, "unreadable line");
    }

    /// Only the decoding lines: for an encoding that shares another's decoder.
    void check_decoding(const std::string& line) {
        // E and M lines are skipped because the encoder is not shared, only the decoder.
        if (line[0] == 'D' || line[0] == 'P' || line[0] == 'Q') check(line);
    }

    int cases() const { return cases_; }
    int failures() const { return failures_; }
    const std::string& report() const { return report_; }

private:
    void fail(const std::string& line, const std::string& what) {
        // Each mismatch is counted, but only the first 20 are described. The line is cut to 160
        // characters because a P line carries 256 entries.
        if (++failures_ <= 20) report_ += what + "\n    in: " + line.substr(0, 160) + "\n";
    }

    void decode_case(const std::string& line, const Bytes& in, const std::optional<std::string>& want) {
        // Comparing the optionals covers both directions: an error where text was expected and
        // text where an error was expected.
        const auto got = decode_strict(encoding_, in);
        if (got != want) fail(line, "decode gave " + show_text(got));
    }

    void encode_case(const std::string& line, const std::string& text_field, const Bytes& want,
                     bool unmappable) {
        // The text field of an E line must not be "!", since the optional is dereferenced without
        // a check.
        const std::string text = *parse_text(text_field);
        const Encoded got = encode_html(encoding_, text);
        if (got.bytes != want || got.unmappable != unmappable) {
            fail(line, "encode_html gave " + show_bytes(got.bytes) + (got.unmappable ? " U" : " -"));
        }
        const auto strict = encode_strict(encoding_, text);
        // encode_strict must give nothing exactly when a character is unmappable, and otherwise
        // the same bytes as encode_html. Equality of the two flags therefore means a mismatch: a
        // value despite an unmappable character, or none although all of them fit.
        if (strict.has_value() == unmappable || (strict && *strict != want)) {
            fail(line, "encode_strict gave " + (strict ? show_bytes(*strict) : std::string("nothing")));
        }
    }

    void decode_row(const std::string& line, const Bytes& prefix, const std::vector<std::string>& want) {
        // Entry n is the result for the prefix followed by byte n, so a shorter row could not be
        // indexed below.
        if (want.size() != 256) return fail(line, "row needs 256 entries");
        // One buffer serves the whole row; only its last byte changes.
        Bytes in = prefix;
        in.push_back(0);
        for (int b = 0; b < 256; ++b) {
            in.back() = static_cast<std::uint8_t>(b);
            const auto got = decode_strict(encoding_, in);
            if (got != parse_text(want[b])) fail(line, "decode of " + show_bytes(in) + " gave " + show_text(got));
        }
    }

    // Both ends are in hex and belong to the range: "81-fe" gives 129 and 254.
    static std::pair<int, int> parse_range(const std::string& r) {
        const auto parts = split(r, '-');
        return {std::stoi(parts[0], nullptr, 16), std::stoi(parts[1], nullptr, 16)};
    }

    // Decodes the prefix followed by each pair of bytes from the two ranges, with the first byte
    // in the outer loop, and compares one digest for all of them.
    void decode_square(const std::string& line, const Bytes& prefix, const std::string& r3,
                       const std::string& r4, const std::string& want) {
        const auto [lo3, hi3] = parse_range(r3);
        const auto [lo4, hi4] = parse_range(r4);
        Fnv fnv;
        Bytes in = prefix;
        // Makes room for the two varying bytes, which the loops overwrite in place.
        in.resize(prefix.size() + 2);
        for (int b3 = lo3; b3 <= hi3; ++b3) {
            for (int b4 = lo4; b4 <= hi4; ++b4) {
                in[in.size() - 2] = static_cast<std::uint8_t>(b3);
                in[in.size() - 1] = static_cast<std::uint8_t>(b4);
                const auto got = decode_strict(encoding_, in);
                if (!got) {
                    // An error is recorded as a byte that does not occur in UTF-8, so it stays
                    // distinct from decoded text.
                    fnv.put(0xFF);
                    continue;
                }
                // The length goes in first so that neighbouring results cannot run together: "a"
                // then "bc" would otherwise hash like "ab" then "c".
                fnv.put(static_cast<std::uint8_t>(got->size()));
                for (const char c : *got) fnv.put(static_cast<std::uint8_t>(c));
            }
        }
        if (fnv.hex() != want) fail(line, "decode digest " + fnv.hex());
    }

    void encode_sweep(const std::string& line, const std::string& r, const std::string& want) {
        const auto parts = split(r, '-');
        const auto first = static_cast<char32_t>(std::stoul(parts[0], nullptr, 16));
        const auto last = static_cast<char32_t>(std::stoul(parts[1], nullptr, 16));
        Fnv fnv;
        // The last code point is included.
        for (char32_t cp = first; cp <= last; ++cp) {
            // Surrogates are not characters and have no valid UTF-8 form, so they are left out of
            // the digest too.
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            const std::string text = utf8_of(cp);
            const Encoded got = encode_html(encoding_, text);
            // For each code point the digest takes the length, the bytes and then the unmappable
            // flag. The length fits in a byte: even the longest reference, "&#1114111;", has ten
            // characters.
            fnv.put(static_cast<std::uint8_t>(got.bytes.size()));
            for (const std::uint8_t b : got.bytes) fnv.put(b);
            fnv.put(got.unmappable ? 1 : 0);
            const auto strict = encode_strict(encoding_, text);
            // The digest covers only encode_html, so the strict encoder is compared with it
            // directly, by the same rule as in encode_case.
            if (strict.has_value() == got.unmappable || (strict && *strict != got.bytes)) {
                fail(line, "encode_strict disagrees with encode_html at U+" + show_bytes(as_bytes(text)));
            }
        }
        if (fnv.hex() != want) {
            fail(line, "encode digest " + fnv.hex() +
                           " (make_expected.js --dump <encoding> <first> <last> lists the reference)");
        }
    }

    Encoding encoding_;
    int cases_ = 0;
    int failures_ = 0;
    std::string report_;
};

class ReferenceConformance : public ::testing::TestWithParam<Encoding> {};

TEST_P(ReferenceConformance, MatchesReferenceImplementation) {
    const Encoding encoding = GetParam();
    const std::string name(encoding_name(encoding));
    const auto lines = read_lines(expected_dir() + name + ".txt");
    // Without this check a missing file would mean no lines to compare, and the test would pass
    // without testing anything.
    ASSERT_FALSE(lines.empty()) << "no expected results for " << name << " in " << expected_dir();
    Checker checker(encoding);
    for (const auto& line : lines) checker.check(line);
    // GBK's decoder is gb18030's; the exhaustive decoding rows live in gb18030's file only.
    if (encoding == Encoding::Gbk) {
        // A missing file would add no lines here, but the gb18030 run asserts that its file is
        // present.
        for (const auto& line : read_lines(expected_dir() + "gb18030.txt")) checker.check_decoding(line);
    }
    // All mismatches end up in one failure with a bounded report, instead of one failure for each
    // line.
    EXPECT_EQ(checker.failures(), 0) << checker.failures() << " of " << checker.cases()
                                     << " cases differ, first ones:\n" << checker.report();
}

INSTANTIATE_TEST_SUITE_P(AllEncodings, ReferenceConformance, ::testing::ValuesIn(all_encodings()),
                         [](const ::testing::TestParamInfo<Encoding>& info) {
                             std::string id;
                             for (const char c : encoding_name(info.param)) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, so "windows-1252" becomes "windows_1252". The
                                 // results must also stay distinct from each other.
                                 id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return id;
                         });

TEST(EncodingLabels, EveryLabelInAnyCaseAndPadding) {
    const auto lines = read_lines(expected_dir() + "labels.txt");
    // Guards against a missing or shortened file, with which the loop would check little or
    // nothing.
    ASSERT_GT(lines.size(), 200u);
    for (const auto& line : lines) {
        const auto f = split(line, ' ');
        ASSERT_EQ(f.size(), 2u) << line;
        std::string upper = f[0];
        // The cast to unsigned char is required because toupper is undefined for negative values.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The paddings together use all five ASCII white space characters: tab, line feed, form
        // feed, carriage return and space.
        for (const std::string& label : {f[0], upper, " \t" + f[0] + "\n\f\r ", "\r\n" + upper}) {
            const auto got = encoding_for_label(label);
            ASSERT_TRUE(got.has_value()) << "label \"" << label << "\"";
            EXPECT_EQ(encoding_name(*got), f[1]) << "label \"" << label << "\"";
        }
    }
}

TEST(EncodingLabels, LookupRules) {
    struct Case {
        std::string_view label;
        std::optional<Encoding> want;
    };
    // Several labels select an encoding of another name: latin1 and ASCII mean windows-1252, and
    // utf-16 means little-endian. Only white space at the ends is ignored, so "utf 8" is unknown.
    // The explicit length 6 keeps the zero byte in the view, which must spoil the match. A longer
    // string that merely begins with a label does not match either.
    const Case cases[] = {
        {"latin1", Encoding::Windows1252},
        {"ASCII", Encoding::Windows1252},
        {"utf-16", Encoding::Utf16Le},
        {"iso-2022-kr", Encoding::Replacement},
        {"  Shift_JIS\n", Encoding::ShiftJis},
        {"x-user-defined", Encoding::XUserDefined},
        {"", std::nullopt},
        {" \t\n", std::nullopt},
        {"replacement", std::nullopt},
        {"utf-7", std::nullopt},
        {"utf 8", std::nullopt},
        {"latin-1", std::nullopt},
        {"\vutf-8", std::nullopt},             // vertical tab is not ASCII whitespace here
        {"\xC2\xA0utf-8", std::nullopt},       // nor is a no-break space
        {"\xE2\x84\xAAoi8-r", std::nullopt},   // Kelvin sign: no Unicode case folding
        {std::string_view("utf-8\0", 6), std::nullopt},
        {"unicode-1-1-utf-8-and-then-some-more", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        EXPECT_EQ(encoding_for_label(c.label), c.want);
    }
}

TEST(EncodingNames, NameIsALabelOfItsOwnEncoding) {
    for (const Encoding e : all_encodings()) {
        const std::string_view name = encoding_name(e);
        SCOPED_TRACE(std::string(name));
        ASSERT_FALSE(name.empty());
        // "replacement" is the one canonical name that is not also a label.
        if (e == Encoding::Replacement) {
            EXPECT_FALSE(encoding_for_label(name).has_value());
        } else {
            // This also proves that these names are distinct, since one lookup cannot return two
            // encodings.
            EXPECT_EQ(encoding_for_label(name), e);
        }
    }
}

TEST(OutputEncoding, UnicodeAndReplacementEncodeAsUtf8) {
    for (const Encoding e : all_encodings()) {
        // These three have no encoder of their own in the standard; the others must map to
        // themselves.
        const bool to_utf8 = e == Encoding::Utf16Be || e == Encoding::Utf16Le || e == Encoding::Replacement;
        EXPECT_EQ(output_encoding(e), to_utf8 ? Encoding::Utf8 : e) << encoding_name(e);
    }
    const auto bytes = encode_strict(Encoding::Utf16Le, "A\xC3\xA9");
    ASSERT_TRUE(bytes);
    // The result is UTF-8 with no mark. UTF-16LE would have been 41 00 E9 00.
    EXPECT_EQ(*bytes, (Bytes{0x41, 0xC3, 0xA9}));
}

// Includes the five bytes windows-1252 leaves unassigned, such as 81, which decode to the control
// character of the same value. Without that rule arbitrary bytes could not survive a decode and
// encode.
TEST(Windows1252, EveryByteRoundTrips) {
    for (int b = 0; b < 256; ++b) {
        const Bytes in{static_cast<std::uint8_t>(b)};
        const auto text = decode_strict(Encoding::Windows1252, in);
        ASSERT_TRUE(text) << "byte " << b;
        EXPECT_EQ(encode_strict(Encoding::Windows1252, *text), in) << "byte " << b;
    }
}

// The ASCII fast paths read eight bytes at a time; a character right at, before or after a
// word boundary must come out the same as anywhere else.
TEST(AsciiRuns, CharactersAtEveryOffsetOfAWord) {
    struct Case {
        Encoding encoding;
        std::string_view text;  // UTF-8
    };
    // Each text fits its encoding and mixes encoded lengths where it can: the UTF-8 row has
    // characters of two, three and four bytes, and the half-width katakana takes one byte in
    // Shift_JIS but two in EUC-JP.
    const Case cases[] = {
        {Encoding::Utf8, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {Encoding::Windows1252, "\xC3\xA9\xE2\x82\xAC"},
        {Encoding::Gb18030, "\xE4\xB8\xAD\xF0\x9F\x98\x80\xE2\x82\xAC"},
        {Encoding::Big5, "\xE4\xB8\xAD\xE2\x95\x9E"},
        {Encoding::EucJp, "\xE6\x97\xA5\xEF\xBD\xB6"},
        {Encoding::ShiftJis, "\xE6\x97\xA5\xEF\xBD\xB6"},
        {Encoding::EucKr, "\xED\x95\x9C"},
        {Encoding::Iso2022Jp, "\xE6\x97\xA5\xC2\xA5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(encoding_name(c.encoding)));
        const auto middle = encode_strict(c.encoding, c.text);
        ASSERT_TRUE(middle);
        // The ASCII total stays at 24 while the text moves from the very start to the very end, so
        // it begins at each of the eight offsets of a word at least three times.
        for (std::size_t n = 0; n <= 24; ++n) {
            const std::string before(n, 'a');
            const std::string after(24 - n, 'b');
            const std::string text = before + std::string(c.text) + after;
            const auto bytes = encode_strict(c.encoding, text);
            ASSERT_TRUE(bytes) << n;
            EXPECT_EQ(decode_strict(c.encoding, *bytes), text) << n;
            // ISO-2022-JP keeps a state between characters. Alone, the text ends with an escape
            // back to ASCII, but after the yen sign the letters b can follow in the Roman set,
            // with that escape coming later. The pieces therefore do not simply join, and only the
            // round trip is checked.
            if (c.encoding != Encoding::Iso2022Jp) {
                Bytes want(before.begin(), before.end());
                want.insert(want.end(), middle->begin(), middle->end());
                want.insert(want.end(), after.begin(), after.end());
                EXPECT_EQ(*bytes, want) << n;
            }
        }
    }
}

TEST(Encoders, MalformedUtf8InputReadsAsReplacementCharacter) {
    // Each bad byte gives its own U+FFFD, written as "&#65533;": one for FF and two for the
    // unfinished E2 82. The literal is split because b would be read as a further hex digit of
    // \xFF.
    const Encoded latin = encode_html(Encoding::Windows1252, "a\xFF" "b\xE2\x82");
    EXPECT_EQ(as_chars(latin.bytes), "a&#65533;b&#65533;&#65533;");
    EXPECT_TRUE(latin.unmappable);
    // UTF-8 can hold U+FFFD, so even the strict encoder succeeds here. Windows-1252 cannot, so the
    // next line expects nothing.
    EXPECT_EQ(encode_strict(Encoding::Utf8, "a\xC0\x80"), (Bytes{'a', 0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD}));
    EXPECT_EQ(encode_strict(Encoding::Windows1252, "a\xFF"), std::nullopt);
}

// Whole documents: the output buffers grow many times over and must keep every byte.
TEST(LargeInput, MegabytesRoundTrip) {
    std::string text;
    // Runs until the text reaches 3 MiB. The lines take turns with characters of three, two and
    // four UTF-8 bytes, and the growing number shifts their position within a word.
    for (int i = 0; text.size() < (3 << 20); ++i) {
        text += "line ";
        text += std::to_string(i);
        text += i % 3 == 0 ? " \xE4\xB8\xAD\xE6\x96\x87 " : i % 3 == 1 ? " caf\xC3\xA9 " : " \xF0\x9F\x98\x80 ";
        text += '\n';
    }
    for (const Encoding e : {Encoding::Utf8, Encoding::Gb18030, Encoding::Utf16Be}) {
        SCOPED_TRACE(std::string(encoding_name(e)));
        const auto bytes = encode_strict(e, text);
        ASSERT_TRUE(bytes);
        // Encoding for UTF-16BE writes UTF-8, so its bytes have to be read back as UTF-8.
        EXPECT_EQ(decode_strict(e == Encoding::Utf16Be ? Encoding::Utf8 : e, *bytes), text);
    }
    Bytes latin(4 << 20);
    // Scatters byte values over 4 MiB in the same way on each run. Index 0 gives 0; index 1 gives
    // 2654435761 >> 13 = 324027, whose low byte is 187.
    for (std::size_t i = 0; i < latin.size(); ++i) latin[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    const auto decoded = decode_strict(Encoding::Windows1252, latin);
    ASSERT_TRUE(decoded);
    // Holds for arbitrary bytes because each single byte round-trips, as checked in
    // EveryByteRoundTrips.
    EXPECT_EQ(encode_strict(Encoding::Windows1252, *decoded), latin);
}

}  // namespace
}  // namespace tovra::core::whatwg
