// LinkFilter.cpp
#include "links/LinkFilter.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <thread>

#include "links/NeedleSearch.hpp"
#include "platform/ReadFile.hpp"

namespace fs = std::filesystem;

namespace tovra {

namespace {

// Cuts at the last dot only: "a.b.md" gives "a.b". A leading dot starts a name and not an
// extension, so ".md" stays ".md".
std::string stemOf(const fs::path& path) {
    const auto name = path.filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Needs valid UTF-8, which mayLink checks before its text gets here.
std::string lowered(std::string_view text) {
    gchar* down = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    std::string out(down);
    g_free(down);
    return out;
}

std::string normalized(std::string_view text, GNormalizeMode mode) {
    gchar* out = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), mode);
    // GLib gives null for invalid UTF-8; the name is then searched for as it stands.
    if (!out) return std::string(text);
    std::string result(out);
    g_free(out);
    return result;
}

// Spelled out as ranges so that the result does not depend on the locale.
bool asciiWord(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The separator must follow the folder's name: "n/ab/x.md" starts with "n/a" but has a "b" at
// index 3, so it is not inside. The folder itself is not under itself.
bool under(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Whether `text` holds a written form under which a name's characters escape the needles: a
/// numeric character reference, a percent-escape of an ASCII letter or digit or of a byte of a
/// non-ASCII character, or the Kelvin sign, which lowercases to an ASCII "k".
bool hidesCharacters(std::string_view text) {
    // The ASCII search text is lowercased byte by byte, which leaves the Kelvin sign as it is, so
    // a needle with "k" would miss it.
    if (text.find("&#") != std::string_view::npos || text.find("\xE2\x84\xAA") != std::string_view::npos) return true;
    // The bound on `at` keeps both digits inside the text. "%41" is 4 * 16 + 1 = 65, an "A", and
    // counts; "%C3" is 195 and counts; "%20" is 32, a space, which no needle contains, so the
    // search goes on.
    for (auto at = text.find('%'); at != std::string_view::npos && at + 2 < text.size(); at = text.find('%', at + 1)) {
        const int high = hexValue(text[at + 1]);
        const int low = hexValue(text[at + 2]);
        if (high < 0 || low < 0) continue;
        const auto byte = static_cast<unsigned char>(high * 16 + low);
        if (byte >= 0x80 || asciiWord(static_cast<char>(byte))) return true;
    }
    return false;
}

/// keep[i] for each of `count` items as `keep(i)` says, worked out on a few threads.
std::vector<char> keptOf(std::size_t count, const std::function<bool(std::size_t)>& keep) {
    // Chars and not bools: a vector<bool> packs its items into shared words, and threads setting
    // neighbouring ones would race.
    std::vector<char> kept(count, 0);
    std::atomic<std::size_t> nextIndex{0};
    const auto work = [&] {
        // `keep` runs on several threads at once, so whatever it changes must be atomic or belong
        // to item i alone.
        for (std::size_t i; (i = nextIndex.fetch_add(1)) < count;) kept[i] = keep(i);
    };
    // hardware_concurrency may return 0 when it does not know; the clamp makes that one thread.
    const auto threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads && t < count; ++t) workers.emplace_back(work);
    work();
    for (auto& worker : workers) worker.join();
    return kept;
}

}  // namespace

std::vector<std::string> movedNames(const std::vector<WikiRename::Move>& moves, const std::vector<std::string>& files) {
    std::set<std::string> names;
    for (const auto& move : moves) {
        if (!move.directory) {
            // Links still spell the old name, so that is the one to look for, not the new one.
            names.insert(stemOf(move.old));
            continue;
        }
        names.insert(move.old.filename().string());
        // The folder's new path goes through the whole batch, as another move may have carried it
        // further, and `files` is matched against the place that results.
        const auto folder = WikiRename::relocated(move.next, moves).string();
        for (const auto& file : files)
            if (under(file, folder)) names.insert(stemOf(file));
    }
    // An empty name would give an empty group, which every text holds, and the filter would let
    // everything through.
    names.erase("");
    return {names.begin(), names.end()};
}

// The name is split into runs because what stands between them may be written otherwise in a link.
// "Café 2" gives the single group {"2", "caf"}: the "é" and the space end runs and are not
// searched for.
NeedleGroups nameNeedles(const std::vector<std::string>& names) {
    std::set<std::vector<std::string>> groups;
    for (const auto& name : names) {
        // Composing leaves the fewest ASCII letters: "é" decomposed is an "e" and an accent.
        std::set<std::string> runs;
        std::string run;
        // The added NUL is no word character, so it ends the last run without a step after the
        // loop.
        for (const char c : normalized(name, G_NORMALIZE_NFC) + '\0') {
            if (asciiWord(c)) {
                run += static_cast<char>(g_ascii_tolower(c));
                continue;
            }
            if (!run.empty()) runs.insert(run);
            run.clear();
        }
        if (!runs.empty()) {
            groups.insert({runs.begin(), runs.end()});
            continue;
        }
        // Reached only by names without an ASCII letter or digit. "É" gives two groups: composed,
        // the lowercase "é"; decomposed, only the combining accent, since the "E" is ASCII there
        // and ends the piece. A text needs to hold just one of them.
        for (const auto mode : {G_NORMALIZE_NFC, G_NORMALIZE_NFD}) {
            // The runs of other characters between ASCII ones, which a link may escape or
            // spell otherwise ("%20" for a space).
            std::set<std::string> pieces;
            std::string piece;
            for (const char c : normalized(name, mode) + '\0') {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    piece += c;
                    continue;
                }
                if (!piece.empty()) pieces.insert(lowered(piece));
                piece.clear();
            }
            // A name of ASCII signs alone can be written too many ways: every file may hold it.
            groups.insert({pieces.begin(), pieces.end()});
        }
    }
    return {groups.begin(), groups.end()};
}

// Needles are split by the text they are searched in. Each pair leads back from a group to the
// needle's slot in the result of that search.
struct NameMatcher::Search {
    NeedleSearch ascii, other;
    /// Each group's needles as (in `other`, index).
    std::vector<std::vector<std::pair<bool, std::size_t>>> groups;
};

NameMatcher::NameMatcher(const NeedleGroups& groups) {
    std::vector<std::string> ascii, other;
    std::vector<std::vector<std::pair<bool, std::size_t>>> indexed;
    for (const auto& group : groups) {
        auto& out = indexed.emplace_back();
        for (const auto& needle : group) {
            const bool plain = std::all_of(needle.begin(), needle.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            auto& list = plain ? ascii : other;
            // The index is taken before the needle is added. The groups {"2", "caf"} and {"é"}
            // become (false, 0), (false, 1) and (true, 0), with "2" and "caf" in `ascii` and "é"
            // in `other`.
            out.emplace_back(!plain, list.size());
            list.push_back(needle);
        }
    }
    search_ = std::make_unique<Search>(Search{NeedleSearch(ascii), NeedleSearch(other), std::move(indexed)});
}

// Defined here and not in the header because destroying the unique_ptr needs the complete Search.
NameMatcher::NameMatcher(NameMatcher&&) noexcept = default;
NameMatcher::~NameMatcher() = default;

bool NameMatcher::holds(std::string_view ascii, const std::function<std::string_view()>& text) const {
    auto& s = *search_;
    // A group without needles (a name of ASCII signs alone) is held by every text.
    for (const auto& group : s.groups)
        if (group.empty()) return true;
    // One flag per needle, set by a single search of each text; the groups are then judged from
    // the flags alone. Without any groups the answer is false.
    std::vector<char> inAscii(s.ascii.size(), 0), inOther(s.other.size(), 0);
    s.ascii.find(ascii, inAscii);
    if (!s.other.empty()) s.other.find(text(), inOther);
    return std::any_of(s.groups.begin(), s.groups.end(), [&](const auto& group) {
        return std::all_of(group.begin(), group.end(), [&](const auto& n) { return (n.first ? inOther : inAscii)[n.second]; });
    });
}

// Answers true whenever the text cannot be judged by its plain bytes: a file sent for nothing
// costs time, while one held back wrongly would keep a stale link.
bool mayLink(std::string_view bytes, const NameMatcher& needles) {
    if (bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
    // Besides hinting at another encoding, a NUL would cut the lowercased copy short, as that is
    // taken over as a C string.
    if (bytes.find('\0') != std::string_view::npos) return true;
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return true;
    if (hidesCharacters(bytes)) return true;
    // Lowers ASCII bytes only and leaves the others alone, which is enough for the ASCII needles
    // and spares a full Unicode pass over most texts.
    std::string ascii(bytes);
    for (auto& c : ascii) c = static_cast<char>(g_ascii_tolower(c));
    // Lives outside the callback because the view handed to the search must outlast the call that
    // made it.
    std::optional<std::string> text;
    return needles.holds(ascii, [&]() -> std::string_view {
        if (!text) text = lowered(bytes);
        return *text;
    });
}

// Builds the matcher for this one text; to search many, make a NameMatcher once and pass it.
bool mayLink(std::string_view bytes, const NeedleGroups& needles) { return mayLink(bytes, NameMatcher(needles)); }

FilteredCandidates filterCandidates(const std::vector<std::string>& candidates,
                                    const std::vector<WikiRename::Move>& moves, const std::vector<std::string>& files,
                                    const CandidateBounds& bounds, bool filter) {
    // Built once and then only read, so the worker threads share it.
    const NameMatcher needles(nameNeedles(movedNames(moves, files)));
    std::set<std::string> movedFiles;
    std::vector<std::string> movedFolders;
    for (const auto& move : moves) {
        // Candidates are listed where the batch left them, so moved items are recognised by their
        // final path.
        const auto next = WikiRename::relocated(move.next, moves).string();
        if (move.directory)
            movedFolders.push_back(next);
        else
            movedFiles.insert(next);
    }
    // Each file's size once it goes, 0 when it does not, kTooLarge when it is over the bound.
    constexpr std::uint64_t kTooLarge = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> sizes(candidates.size(), 0);
    std::vector<std::optional<StampedBytes>> kept(candidates.size());
    std::atomic<std::uint64_t> keptBytes{0};
    const auto keep = keptOf(candidates.size(), [&](std::size_t i) {
        const auto& path = candidates[i];
        ReadOptions options;
        options.noFollow = true;
        // One byte over the bound shows the file is too large without reading it all.
        options.limit = static_cast<std::size_t>(bounds.fileBytes) + 1;
        options.prefix = true;
        int error = 0;
        auto read = StampedBytes::read(path, options, &error);
        // Its size stays 0, so an unreadable file is sent without using up any of the total.
        if (!read) return true;  // the page's read reports why
        const auto size = read->bytes.size();
        if (size > bounds.fileBytes) {
            sizes[i] = kTooLarge;
            return false;
        }
        // An empty file counts as one byte, so it too moves the total towards the bound.
        sizes[i] = std::max<std::uint64_t>(size, 1);
        const std::string_view text(reinterpret_cast<const char*>(read->bytes.data()), size);
        // The cheap path tests come first; a moved document goes whatever its text holds, as its
        // own links may need changing.
        const bool goes = !filter || movedFiles.contains(path) ||
                          std::any_of(movedFolders.begin(), movedFolders.end(), [&](const auto& f) { return under(path, f); }) ||
                          mayLink(text, needles);
        // Kept for the rewrite while they fit the bound; one beyond it is read again there.
        if (goes && keptBytes.fetch_add(size) + size <= bounds.totalBytes) kept[i] = std::move(read);
        return goes;
    });
    FilteredCandidates out;
    std::uint64_t total = 0;
    // The total is counted here, on one thread and in the candidates' order, so the choice does
    // not depend on which worker finished first. A file the filter held back lands in neither
    // list.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (sizes[i] == kTooLarge) {
            out.leftOut.push_back(candidates[i]);
        } else if (keep[i]) {
            // Tested before the file is added, so the last one sent may go past the bound: with
            // 100 and files of 60, 60 and 10, the first two are sent, making 120, and the third is
            // left out.
            if (total >= bounds.totalBytes) {
                out.leftOut.push_back(candidates[i]);
                continue;
            }
            total += sizes[i];
            out.sent.push_back(candidates[i]);
            if (kept[i]) out.read.emplace(candidates[i], std::move(*kept[i]));
        }
    }
    return out;
}

std::vector<DocumentCheckInput::Document> linkingDocuments(const DocumentCheckInput& input) {
    const NameMatcher needles(nameNeedles({stemOf(fs::path(input.current))}));
    const auto& documents = input.documents;
    const auto keep = keptOf(documents.size(), [&](std::size_t i) {
        // The current document is kept without a search, since it need not mention its own name.
        return documents[i].path == input.current || mayLink(documents[i].text.view(), needles);
    });
    std::vector<DocumentCheckInput::Document> out;
    for (std::size_t i = 0; i < documents.size(); ++i)
        if (keep[i]) out.push_back(documents[i]);
    return out;
}

}  // namespace tovra
