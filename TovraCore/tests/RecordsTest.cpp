// The wire format read by both sides: the core's strict policy and the application's lenient
// one over the same bytes, and a round trip of every interface type.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Lenient.hpp"
#include "tovra_wire_strict.hpp"

using namespace TovraCore;
using Bytes = std::vector<std::uint8_t>;
using Kind = detail::BridgeError::Kind;
using tovra::core::ffi::StrictPolicy;

namespace {

// One writer feeds both readers below, so where their results differ it is the reading rules that
// differ.
template <class T> Bytes encode(const T& v) { return tovra::wire::encode(v); }

// What the application's reader makes of `bytes`: the value's encoding again, or the error.
template <class T> std::variant<T, Kind> readLenient(const Bytes& b) {
    // A BridgeError becomes its Kind; another exception leaves the function and fails the test.
    // Callers name the side they expect with std::get, which throws if the variant holds the other
    // one.
    try {
        return detail::decodeLenient<T>(b.data(), b.size());
    } catch (const detail::BridgeError& e) {
        return e.kind();
    }
}

// What the core's reader makes of it.
template <class T> T readStrict(const Bytes& b) { return tovra::wire::decode<T, StrictPolicy>(b.data(), b.size()); }

// The core reader's failure text, or "" when it reads the value.
template <class T> std::string strictError(const Bytes& b) {
    try {
        // The value itself is dropped, so an empty result says that the bytes were accepted, not
        // that they were read correctly.
        readStrict<T>(b);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

TEST(WireFormat, WorkedEncodings) {
    // The wanted bytes are written out by hand. A round trip alone would not notice a change made
    // to the writer and the readers alike.
    struct Case {
        const char* name;
        Bytes got;
        Bytes want;
    };
    // Numbers are big-endian: 200 ends in C8, 10000 in 27 10, and -330 is the two's complement FF
    // FF FE B6. A text's length counts bytes, so the single character C3 A9 has length 2. Lists
    // and dictionaries start with a four-byte count, optionals with one marker byte, and enums
    // with a four-byte tag.
    const Case cases[] = {
        {"text", encode(std::string("\xC3\xA9")), {0, 0, 0, 2, 0xC3, 0xA9}},
        {"empty text", encode(std::string()), {0, 0, 0, 0}},
        {"absent text", encode(std::optional<std::string>()), {0}},
        {"present text", encode(std::optional<std::string>("ab")), {1, 0, 0, 0, 2, 'a', 'b'}},
        {"list", encode(std::vector<std::uint32_t>{1, 2}), {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}},
        {"empty list", encode(std::vector<std::uint32_t>{}), {0, 0, 0, 0}},
        {"dictionary", encode(std::map<std::string, std::string>{{"k", "v"}}),
         {0, 0, 0, 1, 0, 0, 0, 1, 'k', 0, 0, 0, 1, 'v'}},
        {"double", encode(1.5), {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        {"absent double", encode(std::optional<double>()), {0}},
        {"negative", encode(std::int32_t{-330}), {0xFF, 0xFF, 0xFE, 0xB6}},
        {"search options", encode(SearchOptions{true, false, 200, 10000, true}),
         {1, 0, 0, 0, 0, 0xC8, 0, 0, 0, 0, 0, 0, 0x27, 0x10, 1}},
        {"latin1", encode(TextEncoding::latin1()), {0, 0, 0, 4}},
        {"legacy without name", encode(TextEncoding::legacy("")), {0, 0, 0, 5, 0, 0, 0, 0}},
        {"bool", encode(true), {1}},
        {"error", encode(CoreError(CoreError::RevisionMismatch{3, 5})),
         {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 5}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, which would otherwise show bytes alone.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.want);
    }
    // Eight numbers of four bytes each, with no prefix or padding: 8 * 4 = 32. The truncation
    // check in the next tests builds on this size.
    EXPECT_EQ(encode(Moment{2024, 2, 29, 4, 13, 5, 9, -330}).size(), 32u);
}

TEST(WireFormat, AbsentAndEmptyOptionalsDiffer) {
    AiAction absent{std::nullopt, "rewrite", std::nullopt, std::nullopt, {}, "nearby", "replace", "p"};
    AiAction empty = absent;
    // The first member goes from absent to present but empty, the one difference between the two
    // values.
    empty.name = "";
    const Bytes a = encode(absent), e = encode(empty);
    EXPECT_EQ(a[0], 0);
    // Marker 1 and then a length of zero take five bytes, where the absent name takes the single
    // byte 0. A reader that merged the two would lose the difference.
    EXPECT_EQ(Bytes(e.begin(), e.begin() + 5), (Bytes{1, 0, 0, 0, 0}));
    EXPECT_NE(absent, empty);
}

// The same bytes through both readers: the application forgives what the core refuses.
TEST(WireFormat, BothReadersOnEdgeCases) {
    // Byte strings.
    EXPECT_EQ(std::get<Bytes>(readLenient<Bytes>({0, 0, 0, 3, 'a', 'b', 'c'})), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(readStrict<Bytes>({0, 0, 0, 3, 'a', 'b', 'c'}), (Bytes{'a', 'b', 'c'}));
    // The length promises three bytes and two remain. Neither reader accepts a short value; they
    // differ only in how they report it.
    EXPECT_EQ(std::get<Kind>(readLenient<Bytes>({0, 0, 0, 3, 'a', 'b'})), Kind::bufferOverflow);
    EXPECT_EQ(strictError<Bytes>({0, 0, 0, 3, 'a', 'b'}),
              "not enough bytes remaining in buffer (2 < 3)");
    // The opposite case: the two promised bytes are read and "c" is left over. Both readers insist
    // that a value uses up its whole buffer.
    EXPECT_EQ(std::get<Kind>(readLenient<Bytes>({0, 0, 0, 2, 'a', 'b', 'c'})), Kind::incompleteData);
    EXPECT_EQ(strictError<Bytes>({0, 0, 0, 2, 'a', 'b', 'c'}),
              "junk data left in buffer after lifting (count: 1)");
    // Optionals, Booleans, text.
    EXPECT_EQ(std::get<Kind>(readLenient<std::optional<std::string>>({2})), Kind::unexpectedOptionalTag);
    EXPECT_EQ(strictError<std::optional<std::string>>({2}), "unexpected tag byte for Option");
    // The lenient reader takes the byte 2 as true, while the strict one accepts no such byte.
    EXPECT_EQ(std::get<bool>(readLenient<bool>({2})), true);
    EXPECT_EQ(strictError<bool>({2}), "unexpected byte for Boolean");
    // The lenient reader puts U+FFFD, the bytes EF BF BD, in place of the bad byte and keeps its
    // neighbours. The expected literal is split because "b" is a hex digit and would be read as
    // part of the \xBD escape.
    EXPECT_EQ(std::get<std::string>(readLenient<std::string>({0, 0, 0, 3, 'a', 0xFF, 'b'})), "a\xEF\xBF\xBD" "b");
    EXPECT_NE(strictError<std::string>({0, 0, 0, 3, 'a', 0xFF, 'b'}).find("utf-8"),
              std::string::npos);
    // A length of all ones with nothing behind it must end as an ordinary read error.
    EXPECT_EQ(std::get<Kind>(readLenient<std::string>({0xFF, 0xFF, 0xFF, 0xFF})), Kind::bufferOverflow);
    // A repeated key: the later value wins on both sides.
    const Bytes twice{0, 0, 0, 2, 0, 0, 0, 1, 'a', 0, 0, 0, 1, '1', 0, 0, 0, 1, 'a', 0, 0, 0, 1, '2'};
    using Dict = std::map<std::string, std::string>;
    EXPECT_EQ(std::get<Dict>(readLenient<Dict>(twice)), (Dict{{"a", "2"}}));
    EXPECT_EQ(readStrict<Dict>(twice), (Dict{{"a", "2"}}));
    // Enum tags out of range.
    EXPECT_EQ(std::get<Kind>(readLenient<TextEncoding>({0, 0, 0, 9})), Kind::unexpectedEnumCase);
    EXPECT_EQ(strictError<TextEncoding>({0, 0, 0, 9}), "Invalid TextEncoding enum value: 9");
    // The message shows -1 and not 4294967295, so the tag is read as a signed number.
    EXPECT_EQ(strictError<AiTool>({0xFF, 0xFF, 0xFF, 0xFF}), "Invalid AiTool enum value: -1");
    // Each entry hides its type behind one signature, so that readers of different types fit in
    // one table: 0 if a value was read, otherwise the Kind. A tag wrongly accepted thus shows up
    // as a plain mismatch.
    const std::pair<const char*, std::function<std::variant<int, Kind>()>> enums[] = {
        {"answer 0", [] { auto r = readLenient<AiAnswer>({0, 0, 0, 0}); return r.index() ? std::variant<int, Kind>(std::get<Kind>(r)) : 0; }},
        {"answer 4", [] { auto r = readLenient<AiAnswer>({0, 0, 0, 4}); return r.index() ? std::variant<int, Kind>(std::get<Kind>(r)) : 0; }},
        {"kind 8", [] { auto r = readLenient<AiErrorKind>({0, 0, 0, 8}); return r.index() ? std::variant<int, Kind>(std::get<Kind>(r)) : 0; }},
        {"protocol 3", [] { auto r = readLenient<AiProtocol>({0, 0, 0, 3}); return r.index() ? std::variant<int, Kind>(std::get<Kind>(r)) : 0; }},
        {"tool 3", [] { auto r = readLenient<AiTool>({0, 0, 0, 3}); return r.index() ? std::variant<int, Kind>(std::get<Kind>(r)) : 0; }},
    };
    for (const auto& [name, read] : enums) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read(), (std::variant<int, Kind>(Kind::unexpectedEnumCase)));
    }
    // Records: a bad optional marker, one byte too many or too few.
    EXPECT_EQ(std::get<Kind>(readLenient<DailyPlan>({0, 0, 0, 0, 2})), Kind::unexpectedOptionalTag);
    // A Moment takes 32 bytes. With one added, all members are read and a byte remains; cut to 31,
    // the last number lacks a byte. The same buffer serves both cases.
    Bytes moment = encode(Moment{});
    moment.push_back(0);
    EXPECT_EQ(std::get<Kind>(readLenient<Moment>(moment)), Kind::incompleteData);
    moment.resize(31);
    EXPECT_EQ(std::get<Kind>(readLenient<Moment>(moment)), Kind::bufferOverflow);
}

// Writes each of the 27 types and reads it back with both readers.
TEST(WireFormat, EveryTypeRoundTrips) {
    int checked = 0;
    // Compares values and not bytes, so a type needs a working operator== to be listed. A NaN
    // member would fail here even after a perfect round trip, as it never equals itself.
    auto check = [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        const Bytes b = encode(value);
        EXPECT_EQ(std::get<T>(readLenient<T>(b)), value);
        EXPECT_EQ(readStrict<T>(b), value);
        ++checked;
    };
    const AiImage image{"image/png", "AAAA"};
    check(AiAction{"Fix", "rewrite", "p", std::nullopt, {"a", "b"}, "document", "below", "Fix it"});
    check(AiCommand{{"-p", ""}, "input"});
    check(AiFlat{"sys", "prompt"});
    check(AiHeader{"x-api-key", "k"});
    check(image);
    check(AiMessage{"user", "h\xC3\xA9llo"});
    check(AiRequest{"https://x/v1", {{"a", "b"}, {"c", "d"}}, "{}"});
    check(AiTextTail{3, "h\xC3\xA9"});
    check(AiUsage{1, 2, 0.25});
    check(AiVar{"PATH", "/bin"});
    check(DailyPlan{"Journal/2024-01-01.md", std::nullopt});
    check(DateNames{{"Jan"}, {"January"}, {"J"}, {"Sun"}, {"Su"}, {"S"}, 1, 4, "en"});
    check(DecodedDestination{"a b.md", "#x"});
    check(DecodedText{"text\n", TextEncoding::legacy("Shift_JIS"), true, false, true});
    check(FileTags{"a.md", {"x", "y"}});
    // Nests lists in records in a list, and the second file has no tags, so a count of zero sits
    // in the middle of the data.
    check(FolderTags{{{"a.md", {"x"}}, {"b.md", {}}}, true});
    check(Moment{2024, 12, 31, 2, 23, 59, 59, -330});
    check(SearchHit{"/r/a.md", 7, "line", {0, 4}});
    check(SearchOptions{false, true, 2000, 10000, false});
    check(SearchResult{{{"/r/a.md", 1, "x", {0, 1}}}, 5, 1, 3, 1234, true, false});
    // One character of four UTF-8 bytes, which lies outside the basic plane and takes two UTF-16
    // units.
    check(TextChange{3, 5, "\xF0\x9F\x98\x80"});
    check(WorkspaceSettings{"Inbox", "Journal", "Templates", "Daily.md", true});
    check(AiAnswer::failed(AiErrorKind::signIn, "no"));
    check(AiErrorKind::limit);
    check(AiModels::listed({"a", "b"}));
    check(AiProtocol::anthropic);
    check(AiTool::codex);
    check(TextEncoding::utf16Be());
    // Counts the check() calls above, so adding or removing one means changing this number.
    EXPECT_EQ(checked, 28);
}

TEST(Records, EqualityAndHashingFollowTheMembers) {
    const std::hash<AiUsage> hashUsage;
    // The two zeros compare equal although their bits differ. Their hashes must then agree as
    // well, or an unordered container could hold both as separate keys.
    EXPECT_EQ((AiUsage{1, 2, 0.0}), (AiUsage{1, 2, -0.0}));
    EXPECT_EQ(hashUsage(AiUsage{1, 2, 0.0}), hashUsage(AiUsage{1, 2, -0.0}));
    const AiUsage nan{1, 2, std::nan("")};
    // A record takes this over from its double member: one that holds a NaN is not equal even to
    // itself.
    EXPECT_FALSE(nan == nan);
    EXPECT_NE((AiUsage{1, 2, std::nullopt}), (AiUsage{1, 2, 0.0}));
    // The order of a list counts: the same two files the other way round make a different value.
    EXPECT_NE((FolderTags{{{"a", {}}, {"b", {}}}, false}), (FolderTags{{{"b", {}}, {"a", {}}}, false}));
    EXPECT_NE(AiAnswer::failed(AiErrorKind::key, "m"), AiAnswer::failed(AiErrorKind::busy, "m"));
    // Two values built separately, so equal hashes show that the members are hashed and not their
    // addresses.
    EXPECT_EQ(std::hash<SearchResult>{}(SearchResult{{{"p", 1, "t", {1, 2}}}, 1, 1, 1, 1, false, false}),
              std::hash<SearchResult>{}(SearchResult{{{"p", 1, "t", {1, 2}}}, 1, 1, 1, 1, false, false}));
}
