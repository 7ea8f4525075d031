// DocumentCheckRecords.hpp - the records that cross between the application and the editor page
// in a document-tool job, each with its JSON form: the job input, the link-check report, the copy
// plan, the issue they carry, and the replies of the cross-document edits.
//
// Writing gives each record's keys in its own order; an optional key without a value is left
// out. Reading takes required keys as required and optional ones as absent-or-null, ignores
// other keys, and fails with RecordError for a missing key or a value of the wrong type
// (integers are signed 64-bit numbers without a fraction).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doctools/SharedText.hpp"

namespace tovra {

/// One problem in one document, or one link of a rename or extract plan.
struct DocumentCheckIssue {
    std::string file;
    std::int64_t from = 0;
    std::int64_t to = 0;
    /// Counted from 1; below 1 the issue concerns the whole file.
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::string match;
    std::string code;
    std::string target;

    /// The title of `code` in the interface language; "Not checked" for a code it does not know
    /// (codes compare exactly, letter case included).
    std::string title() const;
    bool operator==(const DocumentCheckIssue&) const = default;
};

/// What every job hands the page: the texts and the folder's inventory.
struct DocumentCheckInput {
    struct Document {
        std::string path;
        /// The same characters as the snapshot's captured file, never a copy.
        SharedText text;
        /// Where root-relative image paths of the document resolve; none when it names none.
        std::optional<std::string> imageRoot;
        bool operator==(const Document&) const = default;
    };
    struct Skipped {
        std::string path;
        std::string reason;  // a finished sentence in the interface language
        bool operator==(const Skipped&) const = default;
    };

    std::string root;
    std::string current;
    std::vector<Document> documents;
    std::vector<std::string> files;
    std::vector<std::string> directories;
    std::vector<std::string> unavailable;
    std::vector<Skipped> skipped;
    bool caseSensitive = true;
    std::map<std::string, bool> flags;
    bool inventoryComplete = true;
    bool operator==(const DocumentCheckInput&) const = default;
};

/// The reply of "document.check".
struct DocumentCheckReport {
    std::vector<DocumentCheckIssue> issues;
    std::int64_t checked = 0;
    std::int64_t local = 0;
    std::int64_t web = 0;
    bool operator==(const DocumentCheckReport&) const = default;
};

/// The reply of "document.copyPlan".
struct PortableCopyPlan {
    struct Entry {
        std::string source;
        std::string path;  // inside the copy, "/"-separated
        /// The rewritten text; none: the file is copied byte for byte. An empty text is a text.
        std::optional<std::string> text;
        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> entries;
    std::vector<DocumentCheckIssue> issues;
    std::int64_t web = 0;

    /// Whether the plan may not be written: it has no entries, or an issue whose code is none
    /// of "obsidianSyntax", "partialInventory" and "undefinedReference".
    bool blocked() const;
    bool operator==(const PortableCopyPlan&) const = default;
};

/// The reply of "heading.plan".
struct HeadingRenamePlan {
    struct Change {
        std::int64_t from = 0;
        std::int64_t to = 0;
        std::string insert;
        bool operator==(const Change&) const = default;
    };
    struct Document {
        std::string path;
        std::vector<Change> changes;
        bool operator==(const Document&) const = default;
    };

    std::string anchor;
    std::vector<Document> documents;
    std::vector<DocumentCheckIssue> links;
    bool invalid = false;
    bool conflict = false;
    bool operator==(const HeadingRenamePlan&) const = default;
};

/// The reply of "section.plan".
struct SectionExtractPlan {
    std::string path;
    std::string text;
    std::int64_t firstLine = 0;
    std::int64_t lastLine = 0;
    std::vector<HeadingRenamePlan::Document> documents;
    std::vector<DocumentCheckIssue> links;
    std::vector<DocumentCheckIssue> blocked;
    bool invalid = false;
    bool exists = false;
    bool operator==(const SectionExtractPlan&) const = default;
};

/// One element of the reply of "document.backlinks".
struct BacklinkLine {
    std::string file;
    std::int64_t line = 0;
    std::string text;
    bool operator==(const BacklinkLine&) const = default;
};

/// A JSON value that is not the record it should be.
class RecordError : public std::runtime_error {
public:
    enum class Kind { missing, wrongType };
    /// `path` names the value for logs ("issues[2].line"); the message is the user's.
    RecordError(Kind kind, std::string path);
    Kind kind() const noexcept { return kind_; }
    const std::string& path() const noexcept { return path_; }

private:
    Kind kind_;
    std::string path_;
};

/// Reads and writes one record type; specialised for each record and for arrays of them.
template <class T> struct RecordCodec;

#define TOVRA_RECORD_CODEC(Type)                                                    \
    template <> struct RecordCodec<Type> {                                          \
        static nlohmann::ordered_json write(const Type& value);                     \
        static Type read(const nlohmann::json& value, const std::string& path);     \
    }
TOVRA_RECORD_CODEC(DocumentCheckIssue);
TOVRA_RECORD_CODEC(DocumentCheckInput);
TOVRA_RECORD_CODEC(DocumentCheckInput::Document);
TOVRA_RECORD_CODEC(DocumentCheckInput::Skipped);
TOVRA_RECORD_CODEC(DocumentCheckReport);
TOVRA_RECORD_CODEC(PortableCopyPlan);
TOVRA_RECORD_CODEC(PortableCopyPlan::Entry);
TOVRA_RECORD_CODEC(HeadingRenamePlan);
TOVRA_RECORD_CODEC(HeadingRenamePlan::Document);
TOVRA_RECORD_CODEC(HeadingRenamePlan::Change);
TOVRA_RECORD_CODEC(SectionExtractPlan);
TOVRA_RECORD_CODEC(BacklinkLine);
#undef TOVRA_RECORD_CODEC

template <class T> struct RecordCodec<std::vector<T>> {
    static nlohmann::ordered_json write(const std::vector<T>& values) {
        auto out = nlohmann::ordered_json::array();
        for (const auto& value : values) out.push_back(RecordCodec<T>::write(value));
        return out;
    }
    static std::vector<T> read(const nlohmann::json& value, const std::string& path) {
        if (!value.is_array()) throw RecordError(RecordError::Kind::wrongType, path);
        std::vector<T> out;
        out.reserve(value.size());
        for (std::size_t i = 0; i < value.size(); ++i)
            out.push_back(RecordCodec<T>::read(value[i], path + "[" + std::to_string(i) + "]"));
        return out;
    }
};

/// The value as it came, for a reply whose form the caller reads itself.
template <> struct RecordCodec<nlohmann::json> {
    static nlohmann::ordered_json write(const nlohmann::json& value) { return nlohmann::ordered_json(value); }
    static nlohmann::json read(const nlohmann::json& value, const std::string&) { return value; }
};

/// The JSON form of `value`, keys in the record's order.
template <class T> nlohmann::ordered_json encodeRecord(const T& value) { return RecordCodec<T>::write(value); }
/// `value` read as a T; throws RecordError.
template <class T> T decodeRecord(const nlohmann::json& value) { return RecordCodec<T>::read(value, "$"); }

}  // namespace tovra
