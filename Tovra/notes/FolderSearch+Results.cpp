// FolderSearch+Results.cpp - the lines the core found, grouped by file, the summary above them,
// and showing them in the list with selection, expansion and scroll put back.
#include <limits>

#include "folders/Paths.hpp"
#include "notes/CountFormat.hpp"
#include "notes/FolderSearch.hpp"
#include "notes/SearchPort.hpp"
#include "platform/PathNames.hpp"
#include "shell/Localization.hpp"

namespace tovra {

namespace {

// Turns the core's answer into the rows of the list and puts the view back around them. show()
// builds the groups and the summary text without touching the list; reload() then makes the list
// read the rows again through kids() and restores expansion, selection and scroll, in that order.
// The rows are handed out as raw pointers into groups_, names_ and the two header members, so a
// reload has to follow whenever those vectors are replaced. Line numbers above the signed range
// are clamped to its maximum, so they cannot turn negative.
std::int64_t signedOffset(std::uint64_t value) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace

void FolderSearch::show(const TovraCore::SearchResult& result, const std::filesystem::path& root) {
    std::vector<std::shared_ptr<Group>> groups;
    for (const auto& hit : result.hits) {
        const std::filesystem::path file = standardized(hit.path);
        // Only the last group is compared, so the hits of one file must arrive next to each other:
        // a, a, b makes two groups, while a, b, a would make three.
        if (groups.empty() || groups.back()->file != file) {
            // A file that is not below the root gets an empty folder text, as does one directly in
            // it. Both sides are standardized so that they compare by the same spelling.
            const auto folder = below(file.parent_path(), standardized(root));
            groups.push_back(std::make_shared<Group>(file, folder ? validUtf8(folder->string()) : std::string()));
        }
        auto& group = groups.back();
        std::vector<std::int64_t> ranges(hit.ranges.begin(), hit.ranges.end());
        // The line gets a weak reference to its group, since the group owns the line and a shared
        // one would keep both alive forever.
        group->lines.push_back(std::make_shared<Line>(group, signedOffset(hit.line), validUtf8(hit.text), std::move(ranges)));
    }
    groups_ = std::move(groups);

    std::string text;
    // This text stays visible only when file names matched; finish() clears it when there are no
    // names either.
    if (result.totalMatches == 0) {
        text = Localization::title("In Documents: No Results");
    } else if (result.capped) {
        // A capped total is a lower bound, hence the plus sign, and the number of files is left
        // out. A total of 12345 reads "12,345+ Results" where the locale groups with commas.
        text = Localization::format("In Documents: %@+ Results", {groupedNumber(result.totalMatches)});
    } else {
        text = Localization::format("In Documents: %@ in %@", {countText("%llu Results", result.totalMatches),
                                                                countText("%llu Files", result.filesWithMatches)});
    }
    // Wraps whichever text was chosen above, so it has to come last. It counts the hits delivered,
    // which can be fewer than the total matches.
    if (result.truncated)
        text = Localization::format("%@, First %@ Shown", {text, groupedNumber(result.hits.size())});
    summary_.text = std::move(text);
}

// A fresh search passes no `keep` and brings the selection into view; a rerun passes one and
// leaves the view where the user had it.
void FolderSearch::reload(const std::optional<Selection>& selection, const std::optional<Kept>& keep) {
    port_.reload();
    if (hooks_.updateEmpty) hooks_.updateEmpty();
    port_.expand(namesHeader_);
    port_.expand(summary_);
    for (const auto& group : groups_) {
        // A file known before the rerun keeps its state, even closed; a new one follows the
        // default by group count. With known {a, b} and open {a}, a opens, b stays closed and c
        // depends on how many groups there are.
        const bool open = keep && keep->known.count(group->file) ? keep->open.count(group->file) != 0
                                                                 : groups_.size() <= kSearchExpandedGroups;
        if (open) port_.expand(*group);
    }

    if (selection) {
        const auto file = standardized(selection->file);
        const Group* group = nullptr;
        for (const auto& g : groups_)
            if (g->file == file) {
                group = g.get();
                break;
            }
        if (group) {
            if (!keep) port_.expand(*group);
            const Item* item = nullptr;
            if (selection->text) {
                for (const auto& line : group->lines)
                    if (line->line == selection->line && line->text == *selection->text) {
                        item = line.get();
                        break;
                    }
                if (!item) {  // the line moved: the same text elsewhere
                    for (const auto& line : group->lines)
                        if (line->text == *selection->text) {
                            item = line.get();
                            break;
                        }
                }
            } else {
                for (const auto& line : group->lines)
                    if (line->line == selection->line) {
                        item = line.get();
                        break;
                    }
                if (!item) item = group;
            }
            if (item) {
                if (const auto row = port_.rowOf(*item)) {
                    port_.select(*row);
                    if (!keep) port_.scrollTo(*row);
                }
            }
        }
    }
    // Comes last because expanding rows and selecting can change what the saved position refers
    // to.
    if (keep && port_.scrollOrigin()) port_.setScrollOrigin(keep->scroll);
}

std::vector<const FolderSearch::Item*> FolderSearch::kids(const Item* item) const {
    std::vector<const Item*> result;
    // The top rows appear only when they have something to show, so an empty search has no rows at
    // all.
    if (!item) {
        if (!names_.empty()) result.push_back(&namesHeader_);
        if (!summary_.text.empty()) result.push_back(&summary_);
        return result;
    }
    switch (item->kind) {
    case Item::Kind::namesHeader:
        for (const auto& name : names_) result.push_back(name.get());
        break;
    case Item::Kind::summary:
        for (const auto& group : groups_) result.push_back(group.get());
        break;
    case Item::Kind::group:
        for (const auto& line : static_cast<const Group*>(item)->lines) result.push_back(line.get());
        break;
    default:
        break;
    }
    return result;
}

bool FolderSearch::expandable(const Item& item) {
    return item.kind == Item::Kind::summary || item.kind == Item::Kind::namesHeader || item.kind == Item::Kind::group;
}

bool FolderSearch::isGroupRow(const Item& item) {
    return item.kind == Item::Kind::summary || item.kind == Item::Kind::namesHeader;
}

// A file's group row is expandable yet selectable; only the two header rows are excluded.
bool FolderSearch::selectable(const Item& item) { return !isGroupRow(item); }

}  // namespace tovra
