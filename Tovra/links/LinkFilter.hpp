// LinkFilter.hpp - which closed files a batch of moves must send to the page, and which
// documents a heading rename or section extraction must: only those that may hold a link the
// operation changes. What it lets through is a superset of those, so the outcome equals sending
// every file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "doctools/DocToolsLimits.hpp"
#include "doctools/DocumentCheckRecords.hpp"
#include "folders/WikiRename.hpp"
#include "links/StampedBytes.hpp"

namespace tovra {

/// The names links to the batch's items are written with: moved files' names without their
/// extension, moved folders' names and the names (without extension) of the notes `files` lists
/// inside moved folders. Without duplicates.
std::vector<std::string> movedNames(const std::vector<WikiRename::Move>& moves, const std::vector<std::string>& files);

/// What to look for in a file's lowercased text for `names`, one group per name form: a file
/// holds the name when it holds every needle of a group. A name with ASCII letters or digits
/// gives one group, the runs of them in its composed form; any other name one group per
/// normal form (composed, decomposed), the runs of its characters between ASCII ones. Escapes
/// of those characters are mayLink's to catch.
using NeedleGroups = std::vector<std::vector<std::string>>;
NeedleGroups nameNeedles(const std::vector<std::string>& names);

/// The needle groups made ready to search many texts: each text is read once, however many
/// names there are.
class NameMatcher {
public:
    explicit NameMatcher(const NeedleGroups& groups);
    NameMatcher(NameMatcher&&) noexcept;
    ~NameMatcher();
    /// Whether `text` (lowercased: ASCII needles are searched in `ascii`, others in `text`)
    /// holds every needle of some group; `text` is made only when a non-ASCII needle needs it.
    bool holds(std::string_view ascii, const std::function<std::string_view()>& text) const;

private:
    struct Search;
    std::unique_ptr<Search> search_;
};

/// Whether a file of `bytes` must go to the page: it is not plain UTF-8 (a byte-order mark, a
/// NUL byte, invalid UTF-8), it holds a written form that may hide a name's characters (a
/// numeric character reference, a percent-escape of a letter, digit or non-ASCII byte, the
/// Kelvin sign that lowercases to "k"), or its text, without regard to case, holds a group of
/// `needles`.
bool mayLink(std::string_view bytes, const NameMatcher& needles);
bool mayLink(std::string_view bytes, const NeedleGroups& needles);

/// How much of the closed files one batch reads: the document checks' bounds.
struct CandidateBounds {
    /// A larger file is neither read whole nor sent.
    std::uint64_t fileBytes = DocToolsLimits{}.documentBytes;
    /// Files are sent while the bytes sent so far stay below this.
    std::uint64_t totalBytes = DocToolsLimits{}.totalBytes;
};

/// The closed files of a batch that go to the page, and those left out for the bounds.
struct FilteredCandidates {
    std::vector<std::string> sent;
    std::vector<std::string> leftOut;
    /// The bytes read of files in `sent`, for their rewrite to take in place of reading them
    /// again; those of all files together stay within `totalBytes`.
    std::map<std::string, StampedBytes> read;
};

/// Of `candidates`, the files that must go to the page, in their order: the moved documents
/// (where the batch left them, or inside a moved folder), files that cannot be read, and those
/// mayLink lets through. A file over `bounds.fileBytes`, or met once the files sent reach
/// `bounds.totalBytes`, is left out instead. `filter` false sends every file within the
/// bounds. Reads the files on a few threads; blocks.
FilteredCandidates filterCandidates(const std::vector<std::string>& candidates,
                                    const std::vector<WikiRename::Move>& moves, const std::vector<std::string>& files,
                                    const CandidateBounds& bounds, bool filter = true);

/// The documents of `input` that a plan about the links to its current document must see, in
/// their order: the current one and those whose text mayLink to the current note's name.
/// Reads the texts on a few threads; blocks.
std::vector<DocumentCheckInput::Document> linkingDocuments(const DocumentCheckInput& input);

}  // namespace tovra
