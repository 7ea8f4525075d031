#include "search/search_folder.hpp"

#include <fcntl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "common/core_error.hpp"
#include "notes/files.hpp"
#include "search/limits.hpp"
#include "search/line_searcher.hpp"
#include "search/matcher.hpp"
#include "search/path_text.hpp"
#include "search/search_text.hpp"
#include "search/walker.hpp"
#include "utf8/utf8.hpp"

namespace tovra::core {

namespace {

// The hits of the lowest-sorting files, enough to fill maxHits and no more.
class Kept {
public:
    explicit Kept(std::uint32_t max_hits) : max_hits_(max_hits) {}

    /// Whether a file at `path` could still contribute to the first maxHits hits.
    bool keep(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (total_ < max_hits_) return true;
        return !files_.empty() && path < files_.rbegin()->first;
    }

    /// How many hits a file at `path` can still place among the first maxHits: files before it
    /// only ever gain hits there, so the answer only falls while the file is searched.
    std::uint64_t room(const std::string& path) {
        std::lock_guard lock(mutex_);
        std::uint64_t before = 0;
        for (auto it = files_.begin(); it != files_.end() && it->first < path && before < max_hits_; ++it)
            before += it->second.size();
        return max_hits_ - std::min(before, max_hits_);
    }

    void add(std::string path, std::vector<SearchHit> hits) {
        std::lock_guard lock(mutex_);
        total_ += hits.size();
        files_.emplace(std::move(path), std::move(hits));
        while (!files_.empty()) {
            auto last = std::prev(files_.end());
            if (total_ - last->second.size() < max_hits_) break;
            total_ -= last->second.size();
            files_.erase(last);
        }
    }

    std::vector<SearchHit> take() {
        std::vector<SearchHit> hits;
        hits.reserve(std::min(total_, max_hits_));
        for (auto& [path, list] : files_)
            for (SearchHit& hit : list) {
                if (hits.size() == max_hits_) return hits;
                hits.push_back(std::move(hit));
            }
        return hits;
    }

private:
    const std::uint64_t max_hits_;
    std::mutex mutex_;
    std::map<std::string, std::vector<SearchHit>> files_;
    std::uint64_t total_ = 0;
};

struct Counters {
    std::atomic<std::uint64_t> matches{0};
    std::atomic<std::uint64_t> files_with_matches{0};
    std::atomic<std::uint64_t> files_searched{0};
    std::atomic<std::uint64_t> bytes_searched{0};
    std::atomic<std::uint64_t> matched_lines{0};
};

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Start of the character that ends at `end` (exclusive) in UTF-8 text.
std::size_t char_start_before(std::string_view s, std::size_t end) {
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && end - i < 4) --i;
    return i;
}

// The line as a hit shows it: trailing white space gone, then cut to the byte limit on a
// character boundary.
std::string_view hit_text(std::string_view line) {
    while (!line.empty()) {
        const std::size_t start = char_start_before(line, line.size());
        std::size_t i = start;
        if (!is_white_space(utf8::next(line, i))) break;
        line = line.substr(0, start);
    }
    if (line.size() > search_limits::kHitTextBytes) {
        std::size_t cut = search_limits::kHitTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line = line.substr(0, cut);
    }
    return line;
}

// Byte ranges of a line turned into UTF-16 units; empty when a range would split a character.
std::vector<std::uint32_t> utf16_ranges(std::string_view text, const std::vector<std::size_t>& bytes) {
    std::vector<std::uint32_t> out;
    out.reserve(bytes.size());
    std::size_t at = 0;
    std::uint32_t units = 0;
    for (const std::size_t target : bytes) {
        // Ranges are sorted, and a start never precedes the previous end.
        if (target < at) return {};
        while (at < target) {
            const auto b = static_cast<unsigned char>(text[at]);
            const std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            units += len == 4 ? 2 : 1;
            at += len;
        }
        if (at != target) return {};
        out.push_back(units);
    }
    return out;
}

struct Shared {
    Shared(const Matcher& m, const SearchOptions& o, const CancelToken& t, const SearchShortcuts& s)
        : matcher(m), options(o), token(t), shortcuts(s), kept(o.maxHits) {}

    const Matcher& matcher;
    const SearchOptions& options;
    const CancelToken& token;
    const SearchShortcuts& shortcuts;
    Kept kept;
    Counters counters;
    std::atomic<bool> engine_gave_up{false};
    std::mutex failure_mutex;
    std::optional<std::string> failure;

    bool over_cap(std::uint64_t extra = 0) const {
        return options.countCap != 0 &&
               counters.matches.load(std::memory_order_relaxed) + extra >= options.countCap;
    }
};

// Hits a file collects between two looks at how many it may still place. The first look comes
// only after as many: a look walks the kept files under the shared lock, and most files have a
// few hits, which cost less to build than the look.
constexpr std::uint64_t kRoomCheckHits = 64;

// Collects the hits and counts of one file.
class FileSink : public LineSink {
public:
    FileSink(Shared& shared, LineSearcher& searcher, const std::string& path, bool keep)
        : shared_(shared), searcher_(searcher), path_(path), keep_(keep) {}

    bool matched(std::string_view line, std::uint64_t number, LineMatch first) override {
        if (shared_.token.is_cancelled()) return false;
        const bool collect = collecting();
        std::uint64_t found = 0;
        bytes_.clear();
        const Matcher::Find r = searcher_.for_each_match(line, first, [&](std::size_t start, std::size_t end) {
            ++found;
            if (collect && end <= search_limits::kHitTextBytes) {
                bytes_.push_back(start);
                bytes_.push_back(end);
            }
            return true;
        });
        if (r != Matcher::Find::None) {
            failure = r;
            return false;
        }
        matches += std::max<std::uint64_t>(found, 1);
        ++lines;
        if (collect) collect_hit(line, number);
        return !shared_.over_cap(matches);
    }

    std::vector<SearchHit> hits;
    std::uint64_t matches = 0;
    std::uint64_t lines = 0;
    std::optional<Matcher::Find> failure;

private:
    // Whether this line's hit could still be among the first maxHits. Hits past the file's room
    // would only be thrown away, and building them costs more than asking now and then.
    bool collecting() {
        if (!keep_ || hits.size() >= room_) return false;
        if (shared_.shortcuts.hit_room && hits.size() >= next_room_check_) {
            room_ = std::min(room_, shared_.kept.room(path_));
            next_room_check_ = hits.size() + kRoomCheckHits;
        }
        return hits.size() < room_;
    }

    void collect_hit(std::string_view line, std::uint64_t number) {
        SearchHit hit;
        const std::string_view text = hit_text(line);
        hit.path = path_;
        hit.line = number;
        hit.text = std::string(text);
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i + 1 < bytes_.size(); i += 2)
            if (bytes_[i] < bytes_[i + 1] && bytes_[i + 1] <= text.size()) {
                kept.push_back(bytes_[i]);
                kept.push_back(bytes_[i + 1]);
            }
        hit.ranges = utf16_ranges(text, kept);
        hits.push_back(std::move(hit));
    }

    Shared& shared_;
    LineSearcher& searcher_;
    const std::string& path_;
    const bool keep_;
    std::uint64_t room_ = shared_.options.maxHits;
    std::uint64_t next_room_check_ = kRoomCheckHits;
    std::vector<std::size_t> bytes_;
};

// One walk thread's engine, buffer and visitor.
class SearchVisitor {
public:
    explicit SearchVisitor(Shared& shared) : shared_(shared), searcher_(shared.matcher) {}

    WalkState visit(const WalkEntry& entry) {
        if (shared_.token.is_cancelled() || shared_.engine_gave_up.load(std::memory_order_relaxed))
            return WalkState::Quit;
        if (shared_.over_cap()) return WalkState::Quit;
        if (entry.kind != EntryKind::File || !supported(entry.name)) return WalkState::Continue;

        path_.clear();
        append_path_text(path_, entry.path);
        const bool keep = shared_.kept.keep(path_);
        std::uint64_t size = 0;
        const bool read = entry.dir_fd >= 0 ? text_.read(entry.dir_fd, entry.name.data(), false, size)
                                            : text_.read(AT_FDCWD, entry.path.data(), true, size);
        if (!read) return WalkState::Continue;

        FileSink sink(shared_, searcher_, path_, keep);
        if (text_.binary()) {
            // Searched, and nothing in it can match.
        } else if (keep || shared_.options.regex) {
            const LineSearcher::Outcome outcome = searcher_.search(text_.text(), sink);
            if (outcome == LineSearcher::Outcome::LimitFailed ||
                (sink.failure && *sink.failure == Matcher::Find::LimitFailed))
                return give_up();
            if (outcome == LineSearcher::Outcome::Failed || sink.failure) return WalkState::Continue;
        } else {
            const std::uint64_t cap = shared_.options.countCap;
            const std::uint64_t seen = shared_.counters.matches.load(std::memory_order_relaxed);
            const std::uint64_t budget = cap == 0 ? UINT64_MAX : (seen >= cap ? 0 : cap - seen);
            std::uint64_t count = 0;
            const LineSearcher::Outcome outcome = searcher_.count_only(text_.text(), budget, shared_.token, count);
            if (outcome == LineSearcher::Outcome::LimitFailed) return give_up();
            if (outcome == LineSearcher::Outcome::Failed) return WalkState::Continue;
            sink.matches = count;
            sink.lines = count;
        }

        Counters& c = shared_.counters;
        c.files_searched.fetch_add(1, std::memory_order_relaxed);
        c.bytes_searched.fetch_add(size, std::memory_order_relaxed);
        if (sink.matches > 0) {
            c.files_with_matches.fetch_add(1, std::memory_order_relaxed);
            c.matches.fetch_add(sink.matches, std::memory_order_relaxed);
            c.matched_lines.fetch_add(sink.lines, std::memory_order_relaxed);
        }
        if (!sink.hits.empty()) shared_.kept.add(path_, std::move(sink.hits));
        return WalkState::Continue;
    }

private:
    // The engine stopped on a limit: the query is too costly to run over the folder.
    WalkState give_up() {
        std::lock_guard lock(shared_.failure_mutex);
        if (!shared_.failure) shared_.failure = searcher_.failure_message();
        shared_.engine_gave_up.store(true, std::memory_order_relaxed);
        return WalkState::Quit;
    }

    Shared& shared_;
    LineSearcher searcher_;
    SearchText text_;
    std::string path_;
};

}  // namespace

SearchResult search_folder_on(const std::string& root, const std::string& query,
                              const SearchOptions& options, const CancelToken& token, unsigned threads,
                              const SearchShortcuts& shortcuts) {
    const Matcher matcher = Matcher::compile(query, options, shortcuts);
    Shared shared(matcher, options, token, shortcuts);

    // The visitors outlive the walk threads: unmapping a thread's buffers while the others run
    // makes every running thread stop for the flush, so they go here, when this one is alone.
    std::mutex visitors_mutex;
    std::vector<std::unique_ptr<SearchVisitor>> visitors;
    walker(root, false).threads(threads).share_files(shortcuts.share_files).run([&]() -> WalkVisitor {
        auto visitor = std::make_unique<SearchVisitor>(shared);
        SearchVisitor* v = visitor.get();
        std::lock_guard lock(visitors_mutex);
        visitors.push_back(std::move(visitor));
        return [v](const WalkEntry& entry) { return v->visit(entry); };
    });
    visitors.clear();

    throw_if_cancelled(token);
    if (shared.failure) throw CoreError(CoreError::InvalidQuery{*shared.failure});

    SearchResult result;
    result.hits = shared.kept.take();
    result.totalMatches = shared.counters.matches.load();
    result.filesWithMatches = shared.counters.files_with_matches.load();
    result.filesSearched = shared.counters.files_searched.load();
    result.bytesSearched = shared.counters.bytes_searched.load();
    result.truncated = shared.counters.matched_lines.load() > options.maxHits;
    result.capped = options.countCap != 0 && result.totalMatches >= options.countCap;
    return result;
}

SearchResult search_folder(const std::string& root, const std::string& query, const SearchOptions& options,
                           const CancelToken& token) {
    return search_folder_on(root, query, options, token, 0);
}

}  // namespace tovra::core
