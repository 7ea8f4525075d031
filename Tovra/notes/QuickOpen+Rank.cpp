// QuickOpen+Rank.cpp - every typed word must occur in a candidate; where it occurs gives points.
// Candidates were folded when made, so a keystroke folds only the query.
#include <algorithm>

#include "document/PageSync.hpp"
#include "folders/Folding.hpp"
#include "notes/QuickOpen.hpp"

namespace tovra {

// A term found in the name scores by the name alone.
std::optional<int> QuickOpen::score(const Candidate& candidate, const std::vector<std::string>& terms) {
    // Example: in the root, with the name "plan b" and the path "work/plan b", the words "plan"
    // and "work" give 3 + 3 + 2 = 8.
    int points = candidate.inRoot ? 3 : 0;
    for (const auto& term : terms) {
        if (const auto at = candidate.foldedName.find(term); at != std::string::npos) {
            points += at == 0 ? 3 : 2;
        } else if (const auto in = candidate.folded.find(term); in != std::string::npos) {
            // The test for 0 comes first, so the byte before the match is read only when there is
            // one.
            points += in == 0 || candidate.folded[in - 1] == '/' ? 2 : 1;
        } else {
            return std::nullopt;
        }
    }
    return points;
}

namespace {

// Orders by the text as shown, not folded: among ASCII texts "Zoo" comes before "apple". If either
// text has other characters, both are compared in their canonical() form.
bool displayBefore(const QuickOpen::Candidate& a, const QuickOpen::Candidate& b) {
    if (isAscii(a.display) && isAscii(b.display)) return a.display < b.display;
    return canonical(a.display) < canonical(b.display);
}

// Borrows its candidate from one of the member vectors, so it is good only within one update().
struct Scored {
    int points;
    const QuickOpen::Candidate* candidate;
};

}  // namespace

// Rebuilds the rows for the current text: headings after "#", all files when no word is typed,
// otherwise scored files. The rows are pointers into candidates_, headingCandidates_ and
// homeFound_, so whoever changes one of these must call this before the rows are read again.
void QuickOpen::update() {
    const std::string query = fold(text_);
    results_.clear();
    std::vector<Scored> scored;

    if (!query.empty() && query[0] == '#') {
        headingCandidates_.clear();
        const auto headings = request_.headings ? request_.headings() : std::vector<OutlineHeading>{};
        for (const auto& heading : headings) {
            Candidate candidate;
            candidate.file = request_.current.value_or(std::filesystem::path("/"));
            candidate.display = heading.text;
            candidate.folded = fold(heading.text);
            candidate.foldedName = candidate.folded;
            // The offset is unsigned in the outline and signed here, so it is capped rather than
            // wrapping to a negative number.
            candidate.heading = static_cast<std::int64_t>(
                std::min<std::uint64_t>(heading.from, std::numeric_limits<std::int64_t>::max()));
            candidate.level = heading.level;
            candidate.length = characterCount(candidate.display);
            headingCandidates_.push_back(std::move(candidate));
        }
        const auto terms = words(std::string_view(query).substr(1));
        // Pointers are taken only once the vector is complete, since growing it could move the
        // candidates.
        for (const auto& candidate : headingCandidates_) {
            if (terms.empty()) {
                // With "#" alone, the headings keep the order in which the window gave them.
                results_.push_back(&candidate);
            } else if (const auto points = score(candidate, terms)) {
                scored.push_back({*points, &candidate});
            }
        }
        std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
            if (a.points != b.points) return a.points > b.points;
            return *a.candidate->heading < *b.candidate->heading;
        });
    } else if (const auto terms = words(query); terms.empty()) {
        for (const auto& candidate : candidates_) results_.push_back(&candidate);
        // Recent documents come first, newest on top. The others share kNotRecent, the largest
        // value, and so follow in order of their text.
        std::stable_sort(results_.begin(), results_.end(), [](const Candidate* a, const Candidate* b) {
            if (a->recent != b->recent) return a->recent < b->recent;
            return displayBefore(*a, *b);
        });
    } else {
        // Must run before homeFound_ is read: for new words it empties the list, so finds for the
        // earlier words are not offered.
        askHome(terms);
        scored.reserve(candidates_.size() / 4);
        for (const auto& candidate : candidates_)
            if (const auto points = score(candidate, terms)) scored.push_back({*points, &candidate});
        for (const auto& candidate : homeFound_) {
            if (candidatePaths_.count(candidate.file.native())) continue;  // offered as listed
            if (const auto points = score(candidate, terms)) scored.push_back({*points, &candidate});
        }
        // At equal points the shorter path wins: "a.md" (4 characters) comes before "old/a.md"
        // (8).
        std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
            if (a.points != b.points) return a.points > b.points;
            if (a.candidate->length != b.candidate->length) return a.candidate->length < b.candidate->length;
            return displayBefore(*a.candidate, *b.candidate);
        });
    }
    // Adds nothing when no words were typed, as those branches fill results_ directly.
    for (const auto& entry : scored) results_.push_back(entry.candidate);
    if (hooks_.changed) hooks_.changed();
}

}  // namespace tovra
