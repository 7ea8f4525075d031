// FolderSearch+Activate.cpp - opening a result: the file in its window, which in another window
// takes this search's root and query, and for a line the match revealed in the editor.
#include "notes/FolderSearch.hpp"
#include "notes/SearchPort.hpp"
#include "notes/Utf16.hpp"

namespace tovra {

void FolderSearch::activate(std::ptrdiff_t row) {
    if (row < 0 || !hooks_.hasEditor || !hooks_.hasEditor() || !hooks_.open) return;
    const Query shown = shown_;
    const bool explicitRoot = hooks_.explicitRoot && hooks_.explicitRoot();
    const auto root = hooks_.root ? hooks_.root() : std::nullopt;

    const Item* item = port_.itemAt(static_cast<std::size_t>(row));
    if (!item) return;
    std::filesystem::path file;
    std::shared_ptr<const Line> line;
    switch (item->kind) {
    case Item::Kind::nameHit: file = static_cast<const NameHit*>(item)->file; break;
    case Item::Kind::group: file = static_cast<const Group*>(item)->file; break;
    case Item::Kind::line: {
        const auto* hit = static_cast<const Line*>(item);
        const auto group = hit->group.lock();
        if (!group) return;
        file = group->file;
        for (const auto& l : group->lines)
            if (l.get() == hit) line = l;
        break;
    }
    default: return;  // the group rows
    }

    hooks_.open(file, [this, alive = alive_.watch(), shown, explicitRoot, root, file,
                      line](std::shared_ptr<SearchWindow> window) {
        if (!window || alive.expired()) return;
        if (&window->search() != this) {
            // The file opened in another window: it searches the same folder for the same.
            if (root) {
                if (explicitRoot) window->setExplicitRoot(true);
                if (window->root() != root) window->setRoot(*root);
            }
            window->showSearch();
            auto& target = window->search();
            if (target.query() != shown || target.groups().empty())
                target.search(shown, std::pair{file, line ? line->line : 0});
        }
        if (!line) return;
        const auto ranges = valid(line->ranges, utf16Length(line->text));
        const std::int64_t start = ranges.empty() ? 0 : ranges[0];
        const std::int64_t end = ranges.empty() ? 0 : ranges[1];
        window->whenAttached([window, number = line->line, start, match = utf16Slice(line->text, start, end)] {
            window->revealMatch(number, start, match);
        });
    });
}

}  // namespace tovra
