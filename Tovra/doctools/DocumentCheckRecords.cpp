// DocumentCheckRecords.cpp - the records' JSON forms, issue titles and the copy plan's rule.
#include "doctools/DocumentCheckRecords.hpp"

#include <array>
#include <limits>
#include <string_view>
#include <utility>

#include "shell/Localization.hpp"

namespace tovra {

using ordered_json = nlohmann::ordered_json;
using json = nlohmann::json;

namespace {

// One text for each kind of error. The path of the faulty member is not part of it; RecordError
// keeps that separately.
std::string recordMessage(RecordError::Kind kind) {
    return kind == RecordError::Kind::missing
               ? Localization::title("The data couldn\u2019t be read because it is missing.")
               : Localization::title("The data couldn\u2019t be read because it isn\u2019t in the correct format.");
}

/// The members of one JSON object being read, each named by its path for the error.
class Fields {
public:
    // Keeps references to both arguments, so a Fields must not outlive the read call that made it.
    // Members that are never asked for are not looked at, so extra keys do no harm.
    Fields(const json& value, const std::string& path) : value_(value), path_(path) {
        if (!value_.is_object()) throw RecordError(RecordError::Kind::wrongType, path_);
    }

    // A null is present but no string, so it is reported as a wrong type and not as missing.
    std::string string(const char* key) const {
        const auto& v = required(key);
        if (!v.is_string()) wrong(key);
        return v.get<std::string>();
    }
    // An absent member and an explicit null both give nullopt. A value of another type is still an
    // error and is not treated as absent.
    std::optional<std::string> optionalString(const char* key) const {
        const auto it = value_.find(key);
        if (it == value_.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) wrong(key);
        return it->get<std::string>();
    }
    std::int64_t integer(const char* key) const {
        const auto& v = required(key);
        // A number with a fraction or an exponent parses as a float, one above the signed range
        // as unsigned: neither is a signed 64-bit integer.
        if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
        if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(v.get<std::uint64_t>());
        // wrong never returns, which is why no value follows it.
        wrong(key);
    }
    bool boolean(const char* key) const {
        const auto& v = required(key);
        if (!v.is_boolean()) wrong(key);
        return v.get<bool>();
    }
    std::vector<std::string> strings(const char* key) const {
        const auto& v = required(key);
        if (!v.is_array()) wrong(key);
        std::vector<std::string> out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            // The path names the element itself: a number in third place of "files" is reported as
            // ".files[2]" after the record's path.
            if (!v[i].is_string()) throw RecordError(RecordError::Kind::wrongType, at(key) + "[" + std::to_string(i) + "]");
            out.push_back(v[i].get<std::string>());
        }
        return out;
    }
    // Reads an object whose members must all be true or false. The map sorts them by name, so
    // their order in the JSON is not kept.
    std::map<std::string, bool> booleans(const char* key) const {
        const auto& v = required(key);
        if (!v.is_object()) wrong(key);
        std::map<std::string, bool> out;
        for (const auto& [name, flag] : v.items()) {
            if (!flag.is_boolean()) throw RecordError(RecordError::Kind::wrongType, at(key) + "." + name);
            out.emplace(name, flag.get<bool>());
        }
        return out;
    }
    // Reads a nested record through its own codec and hands it the longer path, so an error deep
    // inside still tells the whole way from the outermost record.
    template <class T> T record(const char* key) const { return RecordCodec<T>::read(required(key), at(key)); }

private:
    // Throws `missing` just when the key is absent. The type is left to the caller, so the two
    // kinds of error stay apart.
    const json& required(const char* key) const {
        const auto it = value_.find(key);
        if (it == value_.end()) throw RecordError(RecordError::Kind::missing, at(key));
        return *it;
    }
    [[noreturn]] void wrong(const char* key) const { throw RecordError(RecordError::Kind::wrongType, at(key)); }
    std::string at(const char* key) const { return path_ + "." + key; }

    const json& value_;
    const std::string& path_;
};

// Saves the callers from spelling out the vector's codec, as the element type is deduced from the
// argument.
template <class T> ordered_json records(const std::vector<T>& values) { return RecordCodec<std::vector<T>>::write(values); }

}  // namespace

RecordError::RecordError(Kind kind, std::string path)
    : std::runtime_error(recordMessage(kind)), kind_(kind), path_(std::move(path)) {}

// Issue titles and the copy plan's rule.

std::string DocumentCheckIssue::title() const {
    // The size must follow the rows. With fewer rows than 20 the rest would be filled with an
    // empty code and a null title, and an issue with an empty code would match them; with more
    // rows it does not compile.
    static constexpr std::array<std::pair<std::string_view, const char*>, 20> kTitles{{
        {"missing", "File not found"},
        {"anchor", "Heading or block not found"},
        {"ambiguous", "More than one file matches"},
        {"outside", "Outside the folder; not checked"},
        {"unreadable", "File could not be read"},
        {"uncheckedAnchor", "Heading or block not checked"},
        {"undefinedReference", "Link reference is not defined"},
        {"invalid", "Invalid file address"},
        {"notIncluded", "Linked file is not included"},
        {"obsidianSyntax", "Requires Obsidian syntax"},
        {"unsupportedResource", "HTML resource not checked"},
        {"referenceContext", "Reference has different link and image targets"},
        {"partialInventory", "Folder scan was limited"},
        {"unchecked", "File could not be checked"},
        {"sectionDefinedOutside", "Defined outside"},
        {"sectionUsedOutside", "Used outside"},
        {"sectionHeadingLink", "Changes a heading\u2019s anchor"},
        {"sectionWiki", "No wikilink can reach it"},
        {"sectionAnchor", "HTML anchor has this name"},
        {"sectionStructure", "Changes other headings"},
    }};
    // The table holds the English texts and the translation is looked up at each call, so the
    // table can be built once at compile time.
    for (const auto& [known, english] : kTitles)
        if (code == known) return Localization::title(english);
    // A code that the table does not know still gets a title the user can read.
    return Localization::title("Not checked");
}

bool PortableCopyPlan::blocked() const {
    // A plan with nothing to copy is blocked, even when it has no issues.
    if (entries.empty()) return true;
    // Three codes are tolerated and all others block, including unknown ones. A plan with just an
    // "undefinedReference" goes ahead; one "missing" beside it stops the copy.
    for (const auto& issue : issues)
        if (issue.code != "obsidianSyntax" && issue.code != "partialInventory" && issue.code != "undefinedReference")
            return true;
    return false;
}

// Codecs, keys in the records' order.

ordered_json RecordCodec<DocumentCheckIssue>::write(const DocumentCheckIssue& v) {
    // A list of pairs that each start with a string becomes a JSON object, and ordered_json keeps
    // the keys in the order written here.
    return {{"file", v.file},   {"from", v.from},   {"to", v.to},     {"line", v.line},
            {"column", v.column}, {"match", v.match}, {"code", v.code}, {"target", v.target}};
}
DocumentCheckIssue RecordCodec<DocumentCheckIssue>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    // The values fill the struct by position, so they must follow its member order. The four
    // integers stand side by side, and swapping two of them would still compile. Braces evaluate
    // from left to right, so the first bad member in this order is the one reported.
    return {f.string("file"),  f.integer("from"), f.integer("to"),   f.integer("line"),
            f.integer("column"), f.string("match"), f.string("code"), f.string("target")};
}

ordered_json RecordCodec<DocumentCheckInput::Document>::write(const DocumentCheckInput::Document& v) {
    ordered_json out{{"path", v.path}, {"text", v.text}};
    // The key is left out when there is no value, instead of being written as null. Reading
    // accepts both forms.
    if (v.imageRoot) out["imageRoot"] = *v.imageRoot;
    return out;
}
DocumentCheckInput::Document RecordCodec<DocumentCheckInput::Document>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    return {f.string("path"), f.string("text"), f.optionalString("imageRoot")};
}

ordered_json RecordCodec<DocumentCheckInput::Skipped>::write(const DocumentCheckInput::Skipped& v) {
    return {{"path", v.path}, {"reason", v.reason}};
}
DocumentCheckInput::Skipped RecordCodec<DocumentCheckInput::Skipped>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    return {f.string("path"), f.string("reason")};
}

ordered_json RecordCodec<DocumentCheckInput>::write(const DocumentCheckInput& v) {
    // Starts as an empty object because a default value would be null: a record without flags
    // would then be written as null, and reading it back would fail as a wrong type.
    ordered_json flags = ordered_json::object();
    for (const auto& [name, on] : v.flags) flags[name] = on;
    // The nested documents and skipped entries go through their own codecs, while the plain string
    // lists are converted directly by the JSON library.
    return {{"root", v.root},
            {"current", v.current},
            {"documents", records(v.documents)},
            {"files", v.files},
            {"directories", v.directories},
            {"unavailable", v.unavailable},
            {"skipped", records(v.skipped)},
            {"caseSensitive", v.caseSensitive},
            {"flags", std::move(flags)},
            {"inventoryComplete", v.inventoryComplete}};
}
DocumentCheckInput RecordCodec<DocumentCheckInput>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    // Filled member by member and by name, so the order of these lines does not have to follow the
    // struct. A failure in any of them throws, and no half-read input is returned.
    DocumentCheckInput out;
    out.root = f.string("root");
    out.current = f.string("current");
    out.documents = f.record<std::vector<DocumentCheckInput::Document>>("documents");
    out.files = f.strings("files");
    out.directories = f.strings("directories");
    out.unavailable = f.strings("unavailable");
    out.skipped = f.record<std::vector<DocumentCheckInput::Skipped>>("skipped");
    out.caseSensitive = f.boolean("caseSensitive");
    // A flag that is not a boolean is reported with its own name after ".flags".
    out.flags = f.booleans("flags");
    out.inventoryComplete = f.boolean("inventoryComplete");
    return out;
}

ordered_json RecordCodec<DocumentCheckReport>::write(const DocumentCheckReport& v) {
    return {{"issues", records(v.issues)}, {"checked", v.checked}, {"local", v.local}, {"web", v.web}};
}
DocumentCheckReport RecordCodec<DocumentCheckReport>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    // The three counts are neighbouring integers and are matched by position, so a change to the
    // struct's order has to be repeated here.
    return {f.record<std::vector<DocumentCheckIssue>>("issues"), f.integer("checked"), f.integer("local"),
            f.integer("web")};
}

ordered_json RecordCodec<PortableCopyPlan::Entry>::write(const PortableCopyPlan::Entry& v) {
    ordered_json out{{"source", v.source}, {"path", v.path}};
    // An empty text and no text are different: an empty one is written as "", while a missing one
    // leaves the key out, and reading keeps the two apart.
    if (v.text) out["text"] = *v.text;
    return out;
}
PortableCopyPlan::Entry RecordCodec<PortableCopyPlan::Entry>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    return {f.string("source"), f.string("path"), f.optionalString("text")};
}

ordered_json RecordCodec<PortableCopyPlan>::write(const PortableCopyPlan& v) {
    // The issues use the same codec as in the check report, so both records share one JSON form
    // for them.
    return {{"entries", records(v.entries)}, {"issues", records(v.issues)}, {"web", v.web}};
}
PortableCopyPlan RecordCodec<PortableCopyPlan>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    return {f.record<std::vector<PortableCopyPlan::Entry>>("entries"),
            f.record<std::vector<DocumentCheckIssue>>("issues"), f.integer("web")};
}

ordered_json RecordCodec<HeadingRenamePlan::Change>::write(const HeadingRenamePlan::Change& v) {
    return {{"from", v.from}, {"to", v.to}, {"insert", v.insert}};
}
HeadingRenamePlan::Change RecordCodec<HeadingRenamePlan::Change>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    // from and to are both integers filled by position; the insert may be an empty string but must
    // be present.
    return {f.integer("from"), f.integer("to"), f.string("insert")};
}

ordered_json RecordCodec<HeadingRenamePlan::Document>::write(const HeadingRenamePlan::Document& v) {
    return {{"path", v.path}, {"changes", records(v.changes)}};
}
HeadingRenamePlan::Document RecordCodec<HeadingRenamePlan::Document>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    // An empty list of changes is accepted, but the key itself must be there.
    return {f.string("path"), f.record<std::vector<HeadingRenamePlan::Change>>("changes")};
}

ordered_json RecordCodec<HeadingRenamePlan>::write(const HeadingRenamePlan& v) {
    return {{"anchor", v.anchor},
            {"documents", records(v.documents)},
            {"links", records(v.links)},
            {"invalid", v.invalid},
            {"conflict", v.conflict}};
}
HeadingRenamePlan RecordCodec<HeadingRenamePlan>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    // Two booleans end the record, so the compiler would not notice if invalid and conflict
    // changed places.
    return {f.string("anchor"), f.record<std::vector<HeadingRenamePlan::Document>>("documents"),
            f.record<std::vector<DocumentCheckIssue>>("links"), f.boolean("invalid"), f.boolean("conflict")};
}

ordered_json RecordCodec<SectionExtractPlan>::write(const SectionExtractPlan& v) {
    // The documents reuse the heading rename's form, so their edits have the same JSON in both
    // plans.
    return {{"path", v.path},
            {"text", v.text},
            {"firstLine", v.firstLine},
            {"lastLine", v.lastLine},
            {"documents", records(v.documents)},
            {"links", records(v.links)},
            {"blocked", records(v.blocked)},
            {"invalid", v.invalid},
            {"exists", v.exists}};
}
SectionExtractPlan RecordCodec<SectionExtractPlan>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    // links and blocked have the same type and stand next to each other, as do invalid and exists.
    // Just the order here keeps them apart, so it must match the struct.
    return {f.string("path"),
            f.string("text"),
            f.integer("firstLine"),
            f.integer("lastLine"),
            f.record<std::vector<HeadingRenamePlan::Document>>("documents"),
            f.record<std::vector<DocumentCheckIssue>>("links"),
            f.record<std::vector<DocumentCheckIssue>>("blocked"),
            f.boolean("invalid"),
            f.boolean("exists")};
}

ordered_json RecordCodec<BacklinkLine>::write(const BacklinkLine& v) {
    return {{"file", v.file}, {"line", v.line}, {"text", v.text}};
}
BacklinkLine RecordCodec<BacklinkLine>::read(const json& value, const std::string& path) {
    const Fields f(value, path);
    // Each of the three members is required, and the line must be a whole number within the signed
    // 64-bit range.
    return {f.string("file"), f.integer("line"), f.string("text")};
}

}  // namespace tovra
