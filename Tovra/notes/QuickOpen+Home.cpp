// QuickOpen+Home.cpp - files of the home folder whose names hold every typed word. The folder
// is walked once per showing, off the main thread, and matched again whenever the words change.
#include <exception>

#include "folders/Paths.hpp"
#include "folders/Folding.hpp"
#include "notes/QuickOpen.hpp"
#include "platform/MainQueue.hpp"
#include "platform/PathNames.hpp"
#include "platform/SerialQueue.hpp"

namespace tovra {

// Finds home-folder files by name in two stages. askHome() notes new words and starts a delay;
// matchHome() then starts the showing's one walk on the walk queue, or filters the files it
// already brought back. Matches land in homeFound_, which update() ranks with the other rows. Of
// the state here the worker touches only `cancelled`, hence the atomic; the rest belongs to the
// main thread.
struct QuickOpen::Walk {
    std::atomic<bool> cancelled{false};
    std::optional<HomeFiles> files;
    /// Words are waiting for the walk to end.
    bool waiting = false;
};

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é" is C3 A9, and only C3
// counts, giving 1.
std::size_t codePoints(std::string_view text) {
    std::size_t count = 0;
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

void QuickOpen::askHome(const std::vector<std::string>& terms) {
    std::string joined;
    for (const auto& term : terms) joined += (joined.empty() ? "" : " ") + term;
    // A trailing space or the same words again keep the search under way and its answer.
    if (joined == homeFor_) return;
    homeFor_ = joined;
    homeFound_.clear();
    homeTimer_.cancel();
    // A walk that ends now must not match for the earlier words; the new timer asks again. A
    // one-character query returns below with homeTerms_ still holding the old words.
    if (walk_) walk_->waiting = false;
    homeDone_ = true;
    if (codePoints(joined) < 2) return;  // one character would match most of the folder
    homeDone_ = false;
    homeTerms_ = terms;
    homeTimer_ = ScopedTimer(services_.scheduler.after(services_.homeDelay, [this, alive = alive_.watch(), joined] {
        if (!alive.expired() && homeFor_ == joined) matchHome();
    }));
}

void QuickOpen::matchHome() {
    if (!walk_) {
        auto walk = std::make_shared<Walk>();
        walk_ = walk;
        services_.walkQueue.async([this, alive = alive_.watch(), walk, home = services_.home,
                                   budget = services_.homeBudget, &queue = services_.mainQueue] {
            HomeFiles files;
            try {
                files = walkHome(home, budget, walk->cancelled);
            } catch (const std::exception&) {
                // A failed walk counts as an empty, partial one, so a waiting search still ends
                // and homeDone_ turns true.
                files = HomeFiles{};
                files.complete = false;
            }
            queue.post([this, alive, walk, files = std::move(files)]() mutable {
                // stopHome() may have dropped this walk, or a later showing started another; its
                // files are then discarded.
                if (alive.expired() || walk_ != walk) return;
                walk->files = std::move(files);
                if (walk->waiting) matchHome();
            });
        });
    }
    if (!walk_->files) {
        walk_->waiting = true;
        return;
    }
    walk_->waiting = false;

    const auto& files = *walk_->files;
    const std::string current = request_.current ? standardized(*request_.current).native() : std::string();
    const auto& home = services_.home.native();
    std::vector<Candidate> found;
    // The limit cuts in the order of the walk, before any ranking.
    for (std::size_t i = 0; i < files.paths.size() && found.size() < kHomeSearchResults; ++i) {
        const auto& name = files.foldedNames[i];
        if (!std::all_of(homeTerms_.begin(), homeTerms_.end(),
                         [&](const std::string& term) { return name.find(term) != std::string::npos; }))
            continue;
        const auto& path = files.paths[i].native();
        if (path == current) continue;
        // Skips files in hidden folders and hidden files, but looks only below the home folder:
        // with home "/srv/.h/u", "/srv/.h/u/a.md" stays and "/srv/.h/u/.x/a.md" goes.
        if (path.find("/.", path.starts_with(home) ? home.size() : 0) != std::string::npos) continue;
        Candidate candidate;
        candidate.file = files.paths[i];
        candidate.display = homeAbbreviated(candidate.file, services_.home);
        candidate.folded = fold(candidate.display);
        candidate.foldedName = name;
        candidate.length = characterCount(candidate.display);
        found.push_back(std::move(candidate));
    }
    homeFound_ = std::move(found);
    homePartial_ = !files.complete;
    homeDone_ = true;
    // update() calls askHome() again, which returns at once for the same words, so this does not
    // loop.
    update();
}

void QuickOpen::stopHome() {
    homeTimer_.cancel();
    if (walk_) walk_->cancelled = true;
    walk_.reset();
    homeDone_ = true;
}

}  // namespace tovra
