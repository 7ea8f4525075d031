// Records.hpp - the value types the typed interface exchanges with the core.
//
// Records are plain aggregates whose members are declared in wire order; that order is also the
// order of initialisation, equality and hashing. Enums with payloads wrap a std::variant of
// their cases, declared in wire order. Every type compares with == and hashes with std::hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace TovraCore {

// Counting continues from 1, so credit is 2, busy 3 and other 7. No enumerator is 0, so a
// value-initialised AiErrorKind{} matches none of them. A name inserted in the middle shifts the
// numbers after it.
enum class AiErrorKind : std::int32_t { key = 1, credit, busy, empty, signIn, limit, other };
enum class AiProtocol : std::int32_t { openAi = 1, anthropic };
// The underlying type is fixed, so a cast from any 32-bit integer compiles and can yield a value
// that is neither 1 nor 2; a switch over it can fall through all its cases.
enum class AiTool : std::int32_t { claude = 1, codex };

/// The encoding of a document's file.
struct TextEncoding {
    // An empty case carries no data, so two of them are equal whenever both variants hold the same
    // alternative.
    struct Utf8 { bool operator==(const Utf8&) const = default; };
    struct Utf16Le { bool operator==(const Utf16Le&) const = default; };
    struct Utf16Be { bool operator==(const Utf16Be&) const = default; };
    struct Latin1 { bool operator==(const Latin1&) const = default; };
    struct Legacy {
        std::string name;  // a WHATWG encoding label
        bool operator==(const Legacy&) const = default;
    };
    // The first alternative is also the default, so TextEncoding{} is UTF-8. Indices follow the
    // declaration: Utf8 is 0, Latin1 is 3, Legacy is 4. Moving a case changes both the wire order
    // and these indices.
    std::variant<Utf8, Utf16Le, Utf16Be, Latin1, Legacy> value;

    // The inner braces build the case and the outer ones initialise `value`, the only member of
    // the aggregate.
    static TextEncoding utf8() { return {Utf8{}}; }
    static TextEncoding utf16Le() { return {Utf16Le{}}; }
    static TextEncoding utf16Be() { return {Utf16Be{}}; }
    static TextEncoding latin1() { return {Latin1{}}; }
    static TextEncoding legacy(std::string name) { return {Legacy{std::move(name)}}; }
    template <class C> bool is() const noexcept { return std::holds_alternative<C>(value); }
    // Throws std::bad_variant_access when another case is held, so ask is<C>() first. The
    // reference points into this object: it dangles once the object is gone or `value` takes
    // another case, so do not keep one taken from a temporary.
    template <class C> const C& as() const { return std::get<C>(value); }
    bool operator==(const TextEncoding&) const = default;
};

/// The outcome of a chat request.
struct AiAnswer {
    // An empty string here is still a text answer: AiStream::finishShown returns this case with
    // its text left out.
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Truncated { bool operator==(const Truncated&) const = default; };
    struct Failed {
        AiErrorKind kind;
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    // A default-constructed AiAnswer holds Text with an empty string, which looks like a
    // successful answer. Use the factories to state the outcome.
    std::variant<Text, Truncated, Failed> value;

    static AiAnswer text(std::string text) { return {Text{std::move(text)}}; }
    static AiAnswer truncated() { return {Truncated{}}; }
    static AiAnswer failed(AiErrorKind kind, std::string message) { return {Failed{kind, std::move(message)}}; }
    template <class C> bool is() const noexcept { return std::holds_alternative<C>(value); }
    template <class C> const C& as() const { return std::get<C>(value); }
    bool operator==(const AiAnswer&) const = default;
};

/// The outcome of a model-list request.
struct AiModels {
    struct Listed {
        std::vector<std::string> models;
        bool operator==(const Listed&) const = default;
    };
    using Failed = AiAnswer::Failed;
    // Failed is an alias, not a second struct, so one handler can take the failures of both
    // AiAnswer and AiModels. The default is Listed with no models.
    std::variant<Listed, Failed> value;

    static AiModels listed(std::vector<std::string> models) { return {Listed{std::move(models)}}; }
    static AiModels failed(AiErrorKind kind, std::string message) { return {Failed{kind, std::move(message)}}; }
    template <class C> bool is() const noexcept { return std::holds_alternative<C>(value); }
    template <class C> const C& as() const { return std::get<C>(value); }
    bool operator==(const AiModels&) const = default;
};

// For the three optional members, nullopt and an empty string are distinct values, and two actions
// that differ only in that compare unequal.
struct AiAction {
    std::optional<std::string> name;
    std::string change;
    std::optional<std::string> param;
    std::optional<std::string> model;
    std::vector<std::string> options;
    std::string context;
    std::string place;
    std::string prompt;
    bool operator==(const AiAction&) const = default;
};

struct AiCommand {
    std::vector<std::string> args;
    std::string input;
    bool operator==(const AiCommand&) const = default;
};

struct AiFlat {
    std::string system;
    std::string prompt;
    bool operator==(const AiFlat&) const = default;
};

struct AiHeader {
    std::string name;
    std::string value;
    bool operator==(const AiHeader&) const = default;
};

struct AiImage {
    std::string mediaType;
    std::string data;
    bool operator==(const AiImage&) const = default;
};

struct AiMessage {
    std::string role;
    std::string content;
    bool operator==(const AiMessage&) const = default;
};

struct AiRequest {
    std::string url;
    std::vector<AiHeader> headers;
    std::string body;
    bool operator==(const AiRequest&) const = default;
};

// The counters have no initialisers: `AiUsage u;` leaves them indeterminate, while `AiUsage u{};`
// sets them to 0.
struct AiUsage {
    std::uint64_t input;
    std::uint64_t output;
    // nullopt is not the same as a cost of 0.0. A NaN here would make a record unequal to its own
    // copy, since == compares the doubles.
    std::optional<double> cost;
    bool operator==(const AiUsage&) const = default;
};

// Same shape as AiHeader but a separate type, so the two cannot be mixed up or compared with each
// other.
struct AiVar {
    std::string name;
    std::string value;
    bool operator==(const AiVar&) const = default;
};

struct DailyPlan {
    std::string note;
    // The trailing underscore is needed because `template` is a keyword.
    std::optional<std::string> template_;  // the template's path
    bool operator==(const DailyPlan&) const = default;
};

// Six lists of one type stand in a row, so a positional initialiser with two of them swapped still
// compiles. Designated initialisers avoid that, but must keep the declaration order.
struct DateNames {
    std::vector<std::string> months;
    std::vector<std::string> monthsStandalone;
    std::vector<std::string> monthsShort;
    std::vector<std::string> weekdays;
    std::vector<std::string> weekdaysShort;
    std::vector<std::string> weekdaysMin;
    std::uint32_t firstWeekday;
    std::uint32_t minDaysInFirstWeek;
    std::string language;
    bool operator==(const DateNames&) const = default;
};

struct DecodedDestination {
    std::string path;
    std::string suffix;
    bool operator==(const DecodedDestination&) const = default;
};

// Members left out of an initialiser take their defaults: DecodedText{"a"} is UTF-8 with all three
// flags false.
struct DecodedText {
    std::string text;
    TextEncoding encoding;
    bool bom;
    bool crlf;
    bool mixed;
    bool operator==(const DecodedText&) const = default;
};

struct FileTags {
    std::string path;
    std::vector<std::string> tags;
    bool operator==(const FileTags&) const = default;
};

struct FolderTags {
    std::vector<FileTags> files;
    bool partial;
    bool operator==(const FolderTags&) const = default;
};

// Equality goes member by member, not by instant: 10:00 at offset 60 and 09:00 at offset 0 are the
// same time but compare unequal. Nothing here checks that `weekday` fits the date.
struct Moment {
    std::uint32_t year;
    std::uint32_t month;
    std::uint32_t day;
    std::uint32_t weekday;
    std::uint32_t hour;
    std::uint32_t minute;
    std::uint32_t second;
    std::int32_t utcOffsetMinutes;
    bool operator==(const Moment&) const = default;
};

struct SearchHit {
    std::string path;
    std::uint64_t line;
    std::string text;
    std::vector<std::uint32_t> ranges;
    bool operator==(const SearchHit&) const = default;
};

// The flags are not all together: in {true, false, 100, 1000, true} the last value is wholeWord.
// SearchOptions{} sets both maxHits and countCap to 0, so give them explicitly.
struct SearchOptions {
    bool caseSensitive;
    bool regex;
    std::uint32_t maxHits;
    std::uint64_t countCap;
    bool wholeWord;
    bool operator==(const SearchOptions&) const = default;
};

// searchFolder delivers this inside an AsyncResult, whose get() works only on an rvalue:
// std::move(result).get() moves the hits out instead of copying them.
struct SearchResult {
    std::vector<SearchHit> hits;
    std::uint64_t totalMatches;
    std::uint64_t filesWithMatches;
    std::uint64_t filesSearched;
    std::uint64_t bytesSearched;
    bool truncated;
    bool capped;
    bool operator==(const SearchResult&) const = default;
};

struct TextChange {
    std::uint64_t from;
    std::uint64_t to;
    std::string insert;
    bool operator==(const TextChange&) const = default;
};

// workspaceSettings produces this record and updateWorkspaceSettings takes a whole one, so to
// change one member, start from the parsed record; members left out of a fresh one would be passed
// as empty or false.
struct WorkspaceSettings {
    std::string inbox;
    std::string journal;
    std::string templates;
    std::string dailyTemplate;
    bool useDailyNotes;
    bool operator==(const WorkspaceSettings&) const = default;
};

}  // namespace TovraCore

// Hashing visits the members in wire order (defined in Records.cpp).
#define TOVRA_CORE_DECLARE_HASH(T)                                         \
    template <> struct std::hash<TovraCore::T> {                           \
        std::size_t operator()(const TovraCore::T& value) const noexcept;  \
    };
// The macro adds the namespace and the closing semicolon, so the lines below carry neither. A new
// record needs a line here and a definition in Records.cpp, and values equal under == must hash
// alike. Nested cases such as AiAnswer::Text get no std::hash of their own from this list.
TOVRA_CORE_DECLARE_HASH(AiAction)
TOVRA_CORE_DECLARE_HASH(AiAnswer)
TOVRA_CORE_DECLARE_HASH(AiCommand)
TOVRA_CORE_DECLARE_HASH(AiFlat)
TOVRA_CORE_DECLARE_HASH(AiHeader)
TOVRA_CORE_DECLARE_HASH(AiImage)
TOVRA_CORE_DECLARE_HASH(AiMessage)
TOVRA_CORE_DECLARE_HASH(AiModels)
TOVRA_CORE_DECLARE_HASH(AiRequest)
TOVRA_CORE_DECLARE_HASH(AiUsage)
TOVRA_CORE_DECLARE_HASH(AiVar)
TOVRA_CORE_DECLARE_HASH(DailyPlan)
TOVRA_CORE_DECLARE_HASH(DateNames)
TOVRA_CORE_DECLARE_HASH(DecodedDestination)
TOVRA_CORE_DECLARE_HASH(DecodedText)
TOVRA_CORE_DECLARE_HASH(FileTags)
TOVRA_CORE_DECLARE_HASH(FolderTags)
TOVRA_CORE_DECLARE_HASH(Moment)
TOVRA_CORE_DECLARE_HASH(SearchHit)
TOVRA_CORE_DECLARE_HASH(SearchOptions)
TOVRA_CORE_DECLARE_HASH(SearchResult)
TOVRA_CORE_DECLARE_HASH(TextChange)
TOVRA_CORE_DECLARE_HASH(TextEncoding)
TOVRA_CORE_DECLARE_HASH(WorkspaceSettings)
#undef TOVRA_CORE_DECLARE_HASH
