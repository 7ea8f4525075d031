// QuickOpen.hpp - Open Quickly without its panel: the notes it offers (recent documents, the
// note files of the window's root folder, files of the home folder by name, or the headings of
// the window's document after "#"), ranked by where the typed words occur in them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AliveToken.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "notes/FolderCore.hpp"
#include "notes/HomeWalk.hpp"
#include "notes/NotesLimits.hpp"

namespace tovra {

class MainQueue;
class SerialQueue;
struct OutlineHeading;

struct QuickOpenServices {
    Scheduler& scheduler;
    const MainQueue& mainQueue;
    /// Where the home folder is walked.
    SerialQueue& walkQueue;
    /// The user's home folder.
    std::filesystem::path home;
    FolderCore core = FolderCore::real();
    Clock::Duration homeDelay = kHomeSearchDelay;
    HomeWalkBudget homeBudget{kHomeWalkEntries, kHomeWalkTime};
};

/// What the application tells Open Quickly about the window it is shown over.
struct QuickOpenRequest {
    /// The root folder of the window's sidebar; nothing without an available one.
    std::optional<std::filesystem::path> root = {};
    /// The window's document; nothing for an untitled one or without a window.
    std::optional<std::filesystem::path> current = {};
    /// The recent documents, most recent first.
    std::vector<std::filesystem::path> recents = {};
    /// The last headings of the window's document; empty without one.
    std::function<std::vector<OutlineHeading>()> headings = {};
    /// Reveals a heading's offset in the window's editor; does nothing once the window is gone.
    std::function<void(std::int64_t from)> reveal = {};
};

/// What Open Quickly asks of the application; each may be left empty.
struct QuickOpenHooks {
    /// Opens a note in a window; the opener reports its own failures.
    std::function<void(const std::filesystem::path&)> open = {};
    /// The results changed: list them anew, select the first, size the panel.
    std::function<void()> changed = {};
    /// The panel goes away.
    std::function<void()> hide = {};
};

/// The shared Open Quickly. Main thread only.
class QuickOpen {
public:
    static constexpr std::int64_t kNotRecent = std::numeric_limits<std::int64_t>::max();

    /// One row that can be offered.
    struct Candidate {
        /// The file; for a heading the current document ("/" when there is none).
        std::filesystem::path file;
        /// Shown and sorted on: the path below the root for a file in it, else the path with
        /// the home folder as "~"; a heading's text. Valid UTF-8.
        std::string display;
        std::string folded;
        /// The file name folded; a heading's text folded.
        std::string foldedName;
        bool inRoot = false;
        /// Position among the recent documents, 0 the most recent; kNotRecent for others.
        std::int64_t recent = kNotRecent;
        /// A heading's offset in the document; nothing for a file.
        std::optional<std::int64_t> heading;
        /// A heading's level; 0 for a file.
        int level = 0;
        /// `display` in user-perceived characters.
        std::size_t length = 0;
    };

    QuickOpen(QuickOpenServices services, QuickOpenHooks hooks);
    /// Stops a listing and a walk in progress.
    ~QuickOpen();
    QuickOpen(const QuickOpen&) = delete;
    QuickOpen& operator=(const QuickOpen&) = delete;

    /// Prepares a showing over a window: the recent documents at once, the root's note files
    /// once listed; the field is empty.
    void show(QuickOpenRequest request);
    /// The field's text changed.
    void setText(std::string_view text);
    /// Opens the file of a row, or reveals its heading, after closing.
    void choose(std::ptrdiff_t row);
    /// Stops the listing and the home search and hides the panel. The candidates stay until the
    /// next showing.
    void close();

    const std::string& text() const noexcept { return text_; }
    /// The rows, in order.
    const std::vector<const Candidate*>& results() const noexcept { return results_; }
    const std::vector<Candidate>& candidates() const noexcept { return candidates_; }
    /// The root folder's listing has ended (or there is no root).
    bool loaded() const noexcept { return loaded_; }
    /// No home search is waiting or under way.
    bool homeDone() const noexcept { return homeDone_; }
    /// The last home walk was cut short by its budget: files beyond it are not offered.
    bool homeWalkPartial() const noexcept { return homePartial_; }
    /// "No Matches" shows: nothing matches typed words, and every source has answered.
    bool showsNoMatches() const noexcept { return results_.empty() && !text_.empty() && loaded_ && homeDone_; }

    /// The points of a candidate for the folded words `terms`: 3 when it is in the root, then
    /// per word 3 (start of the name) or 2 (elsewhere in the name), else 2 (start of the path
    /// or of a folder in it) or 1 (elsewhere in the path); nothing when a word is missing.
    static std::optional<int> score(const Candidate& candidate, const std::vector<std::string>& terms);
    /// `display` in user-perceived characters.
    static std::size_t characterCount(std::string_view display);

private:
    struct Listing;
    struct Walk;
    void update();
    void makeCandidates(const std::vector<std::string>& files);
    void askHome(const std::vector<std::string>& terms);
    void matchHome();
    void stopHome();

    QuickOpenServices services_;
    QuickOpenHooks hooks_;
    QuickOpenRequest request_;
    std::optional<std::filesystem::path> prefix_;
    std::string text_;
    std::vector<Candidate> candidates_;
    std::vector<Candidate> headingCandidates_;
    std::vector<const Candidate*> results_;
    std::shared_ptr<Listing> loader_;
    bool loaded_ = true;

    std::string homeFor_;
    std::vector<std::string> homeTerms_;
    std::vector<Candidate> homeFound_;
    ScopedTimer homeTimer_;
    std::shared_ptr<Walk> walk_;
    bool homeDone_ = true;
    bool homePartial_ = false;
    /// The paths of `candidates_` and of the current document.
    std::unordered_set<std::string> candidatePaths_;
    std::uint64_t showing_ = 0;
    AliveToken alive_;
};

}  // namespace tovra
