/*
 * Checks the path from file bytes to text and back. Decoding yields text with plain line feeds,
 * plus the encoding, mark and line-ending flags that encoding needs to rebuild the bytes. The
 * encoding is either detected from the bytes or given by the caller, and a given one that does not
 * suit the bytes yields no result. Further tests cover input cut off in the middle of a character
 * and the search for the first character an encoding cannot hold. The helpers at the top build
 * byte strings, and the tests share no changing state.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/decode.hpp"

using namespace tovra::core;

namespace {

// Reads two digits per byte. Spaces may stand between pairs but must not split one, and a single
// digit left at the end is ignored.
Bytes hex(std::string_view h) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size();) {
        if (h[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// A literal passed here ends at its first zero byte. Input that contains one needs a string_view
// with an explicit length.
Bytes raw(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

const TextEncoding kUtf8 = TextEncoding::utf8();

}  // namespace

TEST(DecodeText, DecisionTable) {
    // crlf tells which ending to write back, and mixed tells that this one ending does not
    // describe the whole input.
    struct Case {
        const char* name;
        Bytes bytes;
        std::string text;
        TextEncoding encoding;
        bool bom, crlf, mixed;
    };
    // CRLF wins a tie: "a\r\nb\n" has one of each and sets crlf, while two LF against one CRLF
    // leave it false. Both set mixed. A lone CR becomes a line feed and sets mixed even when it is
    // the only ending. UTF-16 is recognised by its mark, so 41 00 42 00 without one is UTF-8 text
    // with zero characters. The Latin literal is split after \xe9 and \xe7 because a following e
    // or a would be read as another hex digit.
    const Case cases[] = {
        {"empty", {}, "", kUtf8, false, false, false},
        {"bare utf-8 mark", hex("EF BB BF"), "", kUtf8, true, false, false},
        {"bare utf-16le mark", hex("FF FE"), "", TextEncoding::utf16Le(), true, false, false},
        {"bare utf-16be mark", hex("FE FF"), "", TextEncoding::utf16Be(), true, false, false},
        {"utf-8 with mark", hex("EF BB BF 61 C3 A9"), "a\u00e9", kUtf8, true, false, false},
        {"utf-16le", hex("FF FE 41 00 3D D8 00 DE"), "A\U0001F600", TextEncoding::utf16Le(), true, false, false},
        {"utf-16be", hex("FE FF 00 41 00 0D 00 0A"), "A\n", TextEncoding::utf16Be(), true, true, false},
        {"utf-16 zeros read as utf-8", hex("41 00 42 00"), std::string("A\0B\0", 4), kUtf8, false, false, false},
        {"crlf only", raw("a\r\nb\r\n"), "a\nb\n", kUtf8, false, true, false},
        {"crlf ties lf", raw("a\r\nb\n"), "a\nb\n", kUtf8, false, true, true},
        {"lf wins", raw("a\nb\nc\r\n"), "a\nb\nc\n", kUtf8, false, false, true},
        {"lone cr", raw("a\rb"), "a\nb", kUtf8, false, false, true},
        {"lone cr beside crlf", raw("a\r\r\nb"), "a\n\nb", kUtf8, false, true, true},
        {"terminal colours stay utf-8", raw("\x1b[31mred\x1b[0m\n"), "\x1b[31mred\x1b[0m\n", kUtf8, false, false, false},
        {"iso-2022-jp",
         hex("1b 24 42 24 33 24 73 24 4b 24 41 24 4f 21 22 40 24 33 26 21 23 46 7c 4b 5c 38 6c 24 4e 25 46 25 2d 25 39 "
             "25 48 24 47 24 39 21 23 1b 28 42"),
         "こんにちは、世界。日本語のテキストです。", TextEncoding::legacy("ISO-2022-JP"), false, false, false},
        {"shift_jis",
         hex("93fa967b8cea82cc8365834c8358836782cd81418356837483674a495382c58f9182a982ea82c482a282dc82b7814282b182ea"
             "82cd95b68e9a8352815b836882cc94bb92e882f08e8e82b782bd82df82cc95b68fcd82c582b78142"),
         "日本語のテキストは、シフトJISで書かれています。これは文字コードの判定を試すための文章です。",
         TextEncoding::legacy("Shift_JIS"), false, false, false},
        {"latin text", raw("caf\xe9 cr\xe8me br\xfbl\xe9" "e, na\xefve fa\xe7" "ade\r\n"),
         "café crème brûlée, naïve façade\n", TextEncoding::legacy("windows-1252"), false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText d = decode_text(c.bytes);
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_EQ(d.bom, c.bom);
        EXPECT_EQ(d.crlf, c.crlf);
        EXPECT_EQ(d.mixed, c.mixed);
    }
}

TEST(DecodeText, BrokenUnicodeFallsToLegacyGuessWithMarkAsText) {
    // Each input starts with a valid mark and then breaks its encoding: an odd byte after the
    // UTF-16 mark, FF inside UTF-8, and the high surrogate D800 followed by 0041 instead of a low
    // surrogate.
    for (const Bytes& bytes : {hex("FF FE 41"), hex("EF BB BF 41 FF 42"), hex("FF FE 00 D8 41 00")}) {
        const DecodedText d = decode_text(bytes);
        EXPECT_EQ(d.encoding.kind, TextEncoding::Kind::Legacy) << str(bytes);
        EXPECT_FALSE(d.bom);
        // The mark's bytes are part of the text, so the text encodes back to every byte.
        EXPECT_EQ(encode(d.text, d.encoding, false, false), bytes);
    }
}

TEST(DecodeText, AsGivenEncoding) {
    // These bytes read the same as windows-1252, which the label LATIN1 selects, and as literal
    // Latin-1: 81 is U+0081 and FF is U+00FF in both.
    const Bytes any = hex("61 81 FF 0D 0A");
    const auto latin = decode_text_as(any, TextEncoding::legacy("LATIN1"));
    ASSERT_TRUE(latin);
    EXPECT_EQ(latin->encoding, TextEncoding::legacy("LATIN1"));  // the label as given
    EXPECT_EQ(latin->text, "a\u0081\u00ff\n");
    EXPECT_TRUE(latin->crlf);

    const auto literal = decode_text_as(any, TextEncoding::latin1());
    ASSERT_TRUE(literal);
    EXPECT_EQ(literal->text, "a\u0081\u00ff\n");

    // An unknown label is refused when decoding, although encode accepts one and falls back to
    // windows-1252.
    EXPECT_FALSE(decode_text_as(any, TextEncoding::legacy("no-such-encoding")));
    // Well-formed UTF-16 code units are not enough; without the mark the bytes are refused.
    EXPECT_FALSE(decode_text_as(raw(std::string_view("A\0", 2)), TextEncoding::utf16Le()));
    EXPECT_FALSE(decode_text_as(hex("FF FE 41 00"), kUtf8));
    // One byte is left over after the mark, which is half a code unit.
    EXPECT_FALSE(decode_text_as(hex("FF FE 41"), TextEncoding::utf16Le()));
    // The unit is DC00, a low surrogate with no high surrogate before it.
    EXPECT_FALSE(decode_text_as(hex("FF FE 00 DC"), TextEncoding::utf16Le()));
    // Shift_JIS bytes that are not a whole character.
    EXPECT_FALSE(decode_text_as(hex("93"), TextEncoding::legacy("sjis")));
    // UTF-16 labels encode as UTF-8, so they never reproduce non-empty bytes.
    EXPECT_FALSE(decode_text_as(hex("41 00"), TextEncoding::legacy("utf-16le")));

    // The mark is reported through bom and does not appear in the text.
    const auto be = decode_text_as(hex("FE FF 00 41"), TextEncoding::utf16Be());
    ASSERT_TRUE(be);
    EXPECT_EQ(be->text, "A");
    EXPECT_TRUE(be->bom);
}

TEST(DecodeText, Prefix) {
    // The second argument says that the bytes may have been cut. E2 82 starts a three-byte
    // character, so it is dropped and "ab" remains.
    EXPECT_EQ(decode_text_prefix(hex("61 62 E2 82"), true), "ab");
    EXPECT_NE(decode_text_prefix(hex("61 62 E2 82"), false), "ab");  // invalid: the legacy guess reads it
    // An invalid byte before the cut leaves everything to the legacy guess.
    EXPECT_EQ(decode_text_prefix(hex("61 FF 62 E2 82"), true), decode_text(hex("61 FF 62 E2 82")).text);
    // 3D D8 is the high surrogate D83D still waiting for its partner, so it is dropped as a whole
    // unit. The next line does the same in big-endian order.
    EXPECT_EQ(decode_text_prefix(hex("FF FE 41 00 3D D8"), true), "A");
    EXPECT_EQ(decode_text_prefix(hex("FE FF 00 41 D8 3D"), true), "A");
    // The final 42 is only half of a code unit.
    EXPECT_EQ(decode_text_prefix(hex("FF FE 41 00 42"), true), "A");
    EXPECT_EQ(decode_text_prefix(hex("61 0D 0A 62"), true), "a\nb");
}

TEST(Encode, Table) {
    struct Case {
        const char* name;
        std::string text;
        TextEncoding encoding;
        bool bom, crlf;
        Bytes want;
    };
    // The mark is written only for Unicode encodings: the Latin-1 and windows-1252 rows ask for
    // one and get none. Characters that do not fit are treated differently, too. Latin-1 keeps the
    // low eight bits, so U+20AC becomes AC, while windows-1252 writes a decimal reference, so
    // U+2713 becomes "&#10003;".
    const Case cases[] = {
        {"utf-8 mark and crlf", "a\nb", kUtf8, true, true, hex("EF BB BF 61 0D 0A 62")},
        {"every lf doubles", "\n\n", kUtf8, false, true, hex("0D 0A 0D 0A")},
        {"utf-16be mark", "A", TextEncoding::utf16Be(), true, false, hex("FE FF 00 41")},
        {"utf-16le pair", "\U0001F600", TextEncoding::utf16Le(), false, false, hex("3D D8 00 DE")},
        {"latin1 low bits", "\u20ac", TextEncoding::latin1(), true, false, hex("AC")},
        {"windows-1252 html mode", "\u2713", TextEncoding::legacy("windows-1252"), true, false, raw("&#10003;")},
        {"windows-1252 euro", "\u20ac\n", TextEncoding::legacy("cp1252"), false, true, hex("80 0D 0A")},
        {"unknown label is windows-1252", "\u00e9\u20ac", TextEncoding::legacy("klingon"), false, false, hex("E9 80")},
        {"shift_jis", "日本", TextEncoding::legacy("Shift_JIS"), false, false, hex("93 FA 96 7B")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encode(c.text, c.encoding, c.bom, c.crlf), c.want);
    }
}

TEST(Unencodable, Table) {
    struct Case {
        const char* name;
        std::string text;
        TextEncoding encoding;
        std::optional<std::string> want;
    };
    // The result is the whole first character that does not fit, not its position. In "first of
    // several" U+00E9 fits windows-1252, so U+4E2D is returned and U+2713 is not reached.
    const Case cases[] = {
        {"latin1", "a\u20acb", TextEncoding::latin1(), "\u20ac"},
        {"latin1 fits", "a\u00ffb", TextEncoding::latin1(), std::nullopt},
        {"windows-1252 fits", "abc", TextEncoding::legacy("windows-1252"), std::nullopt},
        {"check mark", "a\u2713", TextEncoding::legacy("windows-1252"), "\u2713"},
        {"first of several", "\u00e9\u4e2d\u2713", TextEncoding::legacy("windows-1252"), "\u4e2d"},
        {"emoji in shift_jis", "日本\U0001F600", TextEncoding::legacy("Shift_JIS"), "\U0001F600"},
        {"unknown label", "\u2713", TextEncoding::legacy("klingon"), std::nullopt},
        {"utf-8", "\u2713", kUtf8, std::nullopt},
        {"utf-16le", "\u2713", TextEncoding::utf16Le(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(unencodable(c.text, c.encoding), c.want);
    }
}
