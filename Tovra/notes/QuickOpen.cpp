// QuickOpen.cpp - showing, the candidates of a showing, choosing and closing.
#include "notes/QuickOpen.hpp"

#include <gio/gio.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <unordered_set>

#include "folders/Folding.hpp"
#include "folders/Paths.hpp"
#include "TovraCore/CoreError.hpp"
#include "platform/CHandle.hpp"
#include "platform/PathNames.hpp"

namespace tovra {

// Runs a showing from start to end. show() offers the recent documents at once and asks the core
// for the root's files; when these arrive, makeCandidates() builds the list again with both and
// update() ranks it. setText() only ranks anew, and choose() closes before it acts on a row. The
// loader_ pointer marks the listing in force, so an answer to an earlier one is ignored. Lengths
// count user-perceived characters, or code points if ICU offers no iterator.
std::size_t QuickOpen::characterCount(std::string_view text) {
    if (isAscii(text)) return text.size();
    const auto units = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !characters) return static_cast<std::size_t>(units.countChar32());
    characters->setText(units);
    std::size_t count = 0;
    characters->first();
    while (characters->next() != icu::BreakIterator::DONE) ++count;
    return count;
}

// Each listing has its own object, so its address tells the callback whether it is still the
// current one.
struct QuickOpen::Listing {
    CHandle<GCancellable, g_object_unref> cancellable{g_cancellable_new()};
};

QuickOpen::QuickOpen(QuickOpenServices services, QuickOpenHooks hooks)
    : services_(std::move(services)), hooks_(std::move(hooks)) {}

QuickOpen::~QuickOpen() {
    if (loader_) g_cancellable_cancel(loader_->cancellable.get());
    stopHome();
}

// Builds candidates_ anew, recent documents first. The first entry for a path wins, so a recent
// file that is also in the root appears once and keeps its recent position. The old rows dangle
// afterwards until update() runs.
void QuickOpen::makeCandidates(const std::vector<std::string>& files) {
    auto& seen = candidatePaths_;
    seen.clear();
    // Entered as already seen, the current document is never offered.
    if (request_.current) seen.insert(standardized(*request_.current).native());
    std::vector<Candidate> made;
    made.reserve(request_.recents.size() + files.size());
    const auto add = [&](std::filesystem::path file, std::int64_t recent, std::optional<std::string_view> relative) {
        if (!seen.insert(file.native()).second) return;
        Candidate candidate;
        // The prefix ends in a slash, so "/n/" takes "/n/a/b.md" as "a/b.md" but does not claim
        // "/n-old/c.md".
        if (!relative && prefix_ && file.native().starts_with(prefix_->native())) {
            relative = std::string_view(file.native()).substr(prefix_->native().size());
        }
        candidate.inRoot = relative.has_value();
        candidate.display = relative ? validUtf8(*relative) : homeAbbreviated(file, services_.home);
        candidate.folded = fold(candidate.display);
        candidate.foldedName = fold(displayBaseName(file));
        candidate.recent = recent;
        candidate.length = characterCount(candidate.display);
        // Moved last, because `relative` may be a view into this path's text.
        candidate.file = std::move(file);
        made.push_back(std::move(candidate));
    };
    for (std::size_t i = 0; i < request_.recents.size(); ++i)
        add(standardized(request_.recents[i]), static_cast<std::int64_t>(i), std::nullopt);
    // The core lists clean relative paths: joined to the root's standard form they are standard.
    for (const auto& file : files) add(std::filesystem::path(prefix_->native() + file), kNotRecent, file);
    candidates_ = std::move(made);
}

// Ends whatever the previous showing had under way before setting up the new one. The prefix must
// be set before makeCandidates(), which uses it to tell which recent documents lie in the root.
void QuickOpen::show(QuickOpenRequest request) {
    if (loader_) g_cancellable_cancel(loader_->cancellable.get());
    loader_.reset();
    ++showing_;
    request_ = std::move(request);
    // Forgotten so that the same words typed in this showing start a search again.
    homeFor_.clear();
    homeFound_.clear();
    stopHome();
    prefix_.reset();
    if (request_.root) {
        std::string prefix = standardized(*request_.root).native();
        if (!prefix.ends_with('/')) prefix += '/';  // the file system's root ends in one already
        prefix_ = std::filesystem::path(std::move(prefix));
    }
    makeCandidates({});
    loaded_ = !request_.root;
    text_.clear();

    if (request_.root) {
        loader_ = std::make_shared<Listing>();
        services_.core.listFiles(request_.root->string(), false, loader_->cancellable.get(),
                                 [this, alive = alive_.watch(), listing = loader_](
                                     TovraCore::AsyncResult<std::vector<std::string>> result) {
                                     // show() or close() has since replaced or dropped this
                                     // listing, or the object is gone; `alive` is tested first,
                                     // before any member is read.
                                     if (alive.expired() || loader_ != listing) return;
                                     std::vector<std::string> files;
                                     try {
                                         files = std::move(result).get();
                                     } catch (const TovraCore::TaskCancelled&) {
                                         return;
                                     } catch (const std::exception&) {
                                         // the recent documents and the home folder only
                                     }
                                     loader_.reset();
                                     makeCandidates(files);
                                     // Also set after a failed listing, so that "No Matches" can
                                     // still appear.
                                     loaded_ = true;
                                     update();
                                 });
    }
    // Shows the recent documents without waiting for the listing.
    update();
}

void QuickOpen::setText(std::string_view text) {
    text_ = std::string(text);
    update();
}

void QuickOpen::choose(std::ptrdiff_t row) {
    if (row < 0 || static_cast<std::size_t>(row) >= results_.size()) return;
    // Copied, as are the reveal function and the heading's offset, because the hide hook run by
    // close() could start a new showing and replace the candidates and the request.
    const Candidate chosen = *results_[static_cast<std::size_t>(row)];
    const auto reveal = request_.reveal;
    close();
    if (chosen.heading) {
        if (reveal) reveal(*chosen.heading);
    } else if (hooks_.open) {
        hooks_.open(chosen.file);
    }
}

// loaded_ is left as it is: closing during a listing keeps it false until the next show().
void QuickOpen::close() {
    stopHome();
    if (loader_) g_cancellable_cancel(loader_->cancellable.get());
    loader_.reset();
    if (hooks_.hide) hooks_.hide();
}

}  // namespace tovra
