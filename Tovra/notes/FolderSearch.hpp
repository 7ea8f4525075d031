// FolderSearch.hpp - the sidebar's search over its root folder: files whose names hold the
// query, and the lines of notes that match it, shown in a results list under two group rows.
// Typing waits for a pause, a newer run supersedes an older one, changes of files run the
// shown query again keeping selection, expansion and scroll, and activating a line opens its
// file and reveals the match.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/AliveToken.hpp"
#include "platform/Clock.hpp"
#include "platform/Scheduler.hpp"
#include "folders/ScrollOrigin.hpp"
#include "notes/FolderCore.hpp"
#include "notes/NotesLimits.hpp"

namespace tovra {

class Defaults;
class FolderSearch;
class SearchPort;

/// A window that a result opened in, as activation drives it; made by the application for the
/// window that shows the opened document. It refers to its window weakly: once the window is
/// gone its members do nothing.
class SearchWindow {
public:
    virtual ~SearchWindow() = default;

    /// The search of the window's sidebar.
    virtual FolderSearch& search() = 0;
    virtual std::optional<std::filesystem::path> root() const = 0;
    virtual void setExplicitRoot(bool explicitRoot) = 0;
    /// Makes `folder` the sidebar's root, without taking its bookmark anew.
    virtual void setRoot(const std::filesystem::path& folder) = 0;
    /// Shows the sidebar in search mode (stored as the sidebar's mode, without animation).
    virtual void showSearch() = 0;
    /// Runs `work` now when the window's editor page has taken its document, else once it has.
    virtual void whenAttached(std::function<void()> work) = 0;
    /// Sends `reveal.match` {line, column, match} to the page, ignoring its answer, and gives
    /// the page the keyboard focus.
    virtual void revealMatch(std::int64_t line, std::int64_t column, const std::string& match) = 0;
};

struct FolderSearchServices {
    Scheduler& scheduler;
    const Defaults& defaults;
    FolderCore core = FolderCore::real();
    Clock::Duration typingPause = kSearchTypingPause;
    Clock::Duration filesChangedPause = kSearchFilesChangedPause;
};

/// A query with its options.
struct FolderSearchQuery {
    std::string text;
    bool caseSensitive = false;
    bool regex = false;
    bool wholeWord = false;
    bool operator==(const FolderSearchQuery&) const = default;
};

/// What the search asks of the sidebar around it; each may be left empty.
struct FolderSearchHooks {
    /// The sidebar's root folder; nothing without one.
    std::function<std::optional<std::filesystem::path>()> root = {};
    /// The root was chosen explicitly.
    std::function<bool()> explicitRoot = {};
    /// The sidebar shows search mode, in a window with an editor, with its column shown.
    std::function<bool()> visible = {};
    /// The window has its editor.
    std::function<bool()> hasEditor = {};
    /// The query text changed (the sidebar switches between files and search mode).
    std::function<void()> searchChanged = {};
    /// The results changed: show the empty state that fits.
    std::function<void()> updateEmpty = {};
    /// Show this query's text and options in the search field.
    std::function<void(const FolderSearchQuery&)> showQuery = {};
    /// Opens the file in a window, bringing it forward; failures are presented by the opener.
    /// `opened` gets the window that shows it, or null when it is no note in an editor window.
    std::function<void(const std::filesystem::path&, std::function<void(std::shared_ptr<SearchWindow>)> opened)> open = {};
};

/// One window's folder search. Main thread only.
class FolderSearch {
public:
    using Query = FolderSearchQuery;
    /// The options menu's items, by their tags.
    enum class Option { caseSensitive = 1, regex = 2, wholeWord = 3 };

    /// A row of the results list; the list keeps rows by identity.
    struct Item {
        enum class Kind { summary, namesHeader, nameHit, group, line };
        explicit Item(Kind kind) : kind(kind) {}
        virtual ~Item() = default;
        Item(const Item&) = delete;
        Item& operator=(const Item&) = delete;
        const Kind kind;
    };
    /// The group row of the lines; it reads its text and is hidden while that is empty.
    struct Summary : Item {
        Summary() : Item(Kind::summary) {}
        std::string text;
    };
    /// The group row of the file names.
    struct NamesHeader : Item {
        NamesHeader() : Item(Kind::namesHeader) {}
    };
    struct NameHit : Item {
        NameHit(std::filesystem::path file, std::string folder)
            : Item(Kind::nameHit), file(std::move(file)), folder(std::move(folder)) {}
        const std::filesystem::path file;
        /// The file's folder below the root, for reading ("" directly in the root).
        const std::string folder;
    };
    struct Line;
    /// A file with matching lines.
    struct Group : Item {
        Group(std::filesystem::path file, std::string folder)
            : Item(Kind::group), file(std::move(file)), folder(std::move(folder)) {}
        const std::filesystem::path file;
        const std::string folder;
        std::vector<std::shared_ptr<Line>> lines;
    };
    struct Line : Item {
        Line(std::weak_ptr<const Group> group, std::int64_t line, std::string text, std::vector<std::int64_t> ranges)
            : Item(Kind::line), group(std::move(group)), line(line), text(std::move(text)), ranges(std::move(ranges)) {}
        /// Not owned: the group owns its lines.
        const std::weak_ptr<const Group> group;
        /// 1-based.
        const std::int64_t line;
        /// Valid UTF-8.
        const std::string text;
        /// Start and end of each match in `text`, in UTF-16 units: start, end, start, end, …
        const std::vector<std::int64_t> ranges;
    };

    /// A hit to select once the results of a run are shown: a line by number (and by text
    /// when given, which finds it also after it moved), or the file's row for line 0.
    struct Selection {
        std::filesystem::path file;
        std::int64_t line = 0;
        std::optional<std::string> text;
    };
    /// Expansion and scroll position to restore when a run's results are shown.
    struct Kept {
        std::set<std::filesystem::path> open;
        std::set<std::filesystem::path> known;
        ScrollOrigin scroll;
    };
    /// A line as its row shows it: the text from the cut, after "…" when cut, and the matches
    /// to show in bold, as UTF-8 byte ranges [start, end) of `text`.
    struct Snippet {
        struct Run {
            std::size_t start = 0;
            std::size_t end = 0;
            bool operator==(const Run&) const = default;
        };
        std::string text;
        std::vector<Run> bold;
    };

    FolderSearch(FolderSearchServices services, SearchPort& port, FolderSearchHooks hooks);
    /// Cancels a run in progress; nothing it started touches the search afterwards.
    ~FolderSearch();
    FolderSearch(const FolderSearch&) = delete;
    FolderSearch& operator=(const FolderSearch&) = delete;

    /// Shows `query` in the field and runs it at once, then selects `select` (a file and a line
    /// number, 0 for the file's row).
    void search(const Query& query, std::optional<std::pair<std::filesystem::path, std::int64_t>> select,
                std::function<void()> done = {});
    /// Searches the current query, after the typing pause unless `now`. `done` runs once the
    /// results are shown, never for a run that was superseded.
    void run(bool now, std::function<void()> done = {});
    /// Runs a stale search again when it is idle and visible.
    void refresh();
    /// Files changed below the root: run the shown query again once they stop changing.
    void filesChanged();
    /// Opens the file of a result row and reveals the match of a line.
    void activate(std::ptrdiff_t row);

    /// The field's text changed (typing, or clearing it).
    void fieldChanged(std::string_view text);
    /// An option of the field's menu was chosen.
    void toggleOption(Option option);

    /// The pairs of a flat range list that lie within `length`, start before end, in order; a
    /// last unpaired value is ignored.
    static std::vector<std::int64_t> valid(const std::vector<std::int64_t>& ranges, std::int64_t length);
    /// The row text of a line with the matches of `ranges` in bold; a match far into the line
    /// is shown after "…" with a little context before it.
    static Snippet snippet(std::string_view text, const std::vector<std::int64_t>& ranges);

    /// The rows under `item` (null: the top rows).
    std::vector<const Item*> kids(const Item* item) const;
    static bool expandable(const Item& item);
    static bool isGroupRow(const Item& item);
    static bool selectable(const Item& item);

    const Query& query() const noexcept { return query_; }
    /// The query whose results are shown.
    const Query& shown() const noexcept { return shown_; }
    bool nothingFound() const noexcept { return nothingFound_; }
    bool busy() const noexcept { return busy_; }
    bool stale() const noexcept { return stale_; }
    const std::vector<std::shared_ptr<Group>>& groups() const noexcept { return groups_; }
    const std::vector<std::shared_ptr<NameHit>>& names() const noexcept { return names_; }
    const Summary& summary() const noexcept { return summary_; }
    const NamesHeader& namesHeader() const noexcept { return namesHeader_; }

private:
    struct Run;
    void start(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run);
    std::vector<std::shared_ptr<NameHit>> nameHits(const Query& query, const std::filesystem::path& root,
                                                    const std::vector<std::string>& files);
    void show(const TovraCore::SearchResult& result, const std::filesystem::path& root);
    void reload(const std::optional<Selection>& selection, const std::optional<Kept>& keep);
    const std::string& foldedName(std::string_view name);

    FolderSearchServices services_;
    SearchPort& port_;
    FolderSearchHooks hooks_;
    Summary summary_;
    NamesHeader namesHeader_;
    std::vector<std::shared_ptr<Group>> groups_;
    std::vector<std::shared_ptr<NameHit>> names_;
    Query query_;
    bool nothingFound_ = false;
    Query shown_;
    std::shared_ptr<Run> running_;
    std::uint64_t generation_ = 0;
    std::optional<Selection> pendingSelection_;
    std::optional<Kept> keep_;
    ScopedTimer refreshTimer_;
    bool busy_ = false;
    bool stale_ = false;
    /// Non-ASCII names folded, kept across runs (ASCII ones fold as they are compared).
    std::unordered_map<std::string, std::string> foldedNames_;
    AliveToken alive_;
};

}  // namespace tovra
