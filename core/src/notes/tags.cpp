// tags.cpp - front-matter tags and the hash-mark tags of a note body.
#include "notes/tags.hpp"

#include <md4c.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <unordered_set>
#include <utility>

#include "notes/front_matter.hpp"
#include "notes/unicode.hpp"

namespace tovra::core {

using namespace notes_detail;

namespace {

// The scan stops before the 200th character of a tag.
constexpr std::size_t kMaxTagChars = 199;

void add_unique(std::vector<std::string>& out, std::unordered_set<std::string>& seen, std::string tag) {
    if (seen.insert(lower(tag)).second) out.push_back(std::move(tag));
}

// Keeps the order of first appearance; the set is used only for the duplicate test.
std::vector<std::string> unique(std::vector<std::string> tags) {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (auto& tag : tags) add_unique(out, seen, std::move(tag));
    return out;
}

// Yields one more piece than there are separators, empty ones included: "a,,b" gives "a", "" and
// "b", and an empty text gives one empty piece. The pieces are views, so the text must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t pos = 0;
    while (true) {
        const auto next = text.find(separator, pos);
        pieces.push_back(text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos));
        if (next == std::string_view::npos) return pieces;
        pos = next + 1;
    }
}

// Returns views of the non-empty words. Progress depends on trim_start() removing everything that
// is_white_space() accepts: if it left such a character at the front, the word would be empty and
// i would stay put.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = trim_start(text.substr(i));
        i = text.size() - rest.size();
        std::size_t end = i;
        while (end < text.size()) {
            const Decoded d = decode_at(text, end);
            if (is_white_space(d.cp)) break;
            end += d.len;
        }
        if (end > i) words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// One front-matter value, cleaned of quotes, a trailing comment and leading hash marks.
std::string item(std::string_view s) {
    s = trim(s);
    if (s.empty()) return {};
    // A quoted value ends at the next quote of the same kind, or at the end of the text when there
    // is none. Hash marks inside it do not start a comment.
    if (s[0] == '"' || s[0] == '\'') {
        const auto close = s.find(s[0], 1);
        s = s.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    } else {
        // Only a hash mark after a space or tab starts a comment: "work # later" becomes "work",
        // whereas "#work" survives to lose just its leading mark below.
        for (std::size_t i = 0; i + 1 < s.size(); ++i) {
            if ((s[i] == ' ' || s[i] == '\t') && s[i + 1] == '#') {
                s = s.substr(0, i);
                break;
            }
        }
    }
    s = trim(s);
    while (!s.empty() && s[0] == '#') s.remove_prefix(1);
    return std::string(trim(s));
}

// Expects the block with its opening fence as the first line. Reads the tags in three shapes: a
// bracketed list, a plain value on the key's line, or dashed lines below the key. Repeated keys
// add up rather than replace each other.
std::vector<std::string> front_matter_tags(std::string_view block) {
    std::vector<std::string_view> lines = split(block, '\n');
    for (auto& line : lines) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    std::vector<std::string> tags;
    std::size_t i = 1;  // past the opening fence
    while (i < lines.size()) {
        const std::string_view line = lines[i];
        const auto colon = line.find(':');
        // An indented line belongs to some nested value, so it is not taken as a key; a line
        // without a colon, such as the closing fence, is passed over too.
        if ((!line.empty() && (line[0] == ' ' || line[0] == '\t')) || colon == std::string_view::npos) {
            ++i;
            continue;
        }
        const std::string_view key = trim(line.substr(0, colon));
        if (key != "tags" && key != "tag") {
            ++i;
            continue;
        }
        const std::string_view value = trim(line.substr(colon + 1));
        ++i;
        if (!value.empty() && value[0] == '[') {
            const auto close = value.find(']');
            const auto inner = value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
            for (auto piece : split(inner, ',')) tags.push_back(item(piece));
        } else if (!value.empty() && value[0] != '#') {
            const std::string whole = item(value);
            // A comma, if there is one, is the only separator, which lets a tag contain spaces:
            // "work, home office" gives two tags, and "work home" also gives two.
            if (whole.find(',') != std::string::npos) {
                for (auto piece : split(whole, ',')) tags.push_back(item(piece));
            } else {
                for (auto word : split_white_space(whole)) tags.push_back(item(word));
            }
        } else {
            // A block list; the line that ends it is examined again as a key line.
            while (i < lines.size()) {
                const std::string_view entry = trim_start(lines[i]);
                // The dash must stand alone or be followed by a space or tab. That also makes a
                // "---" fence end the list instead of becoming an entry.
                if (entry.empty() || entry[0] != '-' ||
                    (entry.size() > 1 && entry[1] != ' ' && entry[1] != '\t')) {
                    break;
                }
                tags.push_back(item(entry.substr(1)));
                ++i;
            }
        }
    }
    // Empty entries come from input such as "[a,,b]", a lone dash or a value of nothing but hash
    // marks.
    std::erase_if(tags, [](const std::string& t) { return t.empty(); });
    return tags;
}

// Counts the unbroken run of backslashes that ends just before pos. An odd count means the
// character at pos is escaped; an even one means the backslashes escape each other.
std::size_t backslashes_before(std::string_view t, std::size_t pos) {
    std::size_t n = 0;
    while (pos > n && t[pos - n - 1] == '\\') ++n;
    return n;
}

// Setting bit 0x20 folds A-F onto a-f, so one range test covers both cases.
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Six or eight hex digits always count as a colour. Three or four do so only with a decimal digit
// among them or with one letter repeated: "a1b" and "FFf" are colours, while "bad" and "cafe"
// remain tags. Other lengths, such as "added", are never colours.
bool is_colour_code(std::string_view tag) {
    if (!std::all_of(tag.begin(), tag.end(), is_hex_digit)) return false;
    if (tag.size() == 6 || tag.size() == 8) return true;
    if (tag.size() != 3 && tag.size() != 4) return false;
    const bool digit = std::any_of(tag.begin(), tag.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool repeated =
        std::all_of(tag.begin(), tag.end(), [&](char c) { return (c | 0x20) == (tag[0] | 0x20); });
    return digit || repeated;
}

bool is_math_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A tag found in a text run, with the offset of its hash mark. It waits until the block ends,
// because a comment or math span around it may close only in a later run.
struct TagCandidate {
    std::size_t pos;
    std::string tag;
};

// The table being walked: byte ranges of the current row's cell texts and the previous row's line.
struct TableState {
    unsigned columns = 0;
    // The header is row 0; -1 means that no row has been entered yet.
    int row = -1;
    // One entry per reported cell, left empty when the parser delivered no source text for it.
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> cells;
    std::optional<std::pair<std::size_t, std::size_t>> previous_line;
};

// Walks the parser's events over the blanked body, collecting tag candidates from text runs and
// releasing them at block boundaries, once the inline comment and math spans around them are
// known.
class TagWalker {
public:
    // Holds only a view; the text must stay alive and unchanged until run() returns, as offsets
    // are computed from pointers into it.
    explicit TagWalker(std::string_view text) : t_(text) {}

    // Registers the callbacks, with this object as their user data, and parses the text once. Each
    // callback returns 0, which tells the parser to go on.
    std::vector<std::string> run() {
        MD_PARSER parser{};
        parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS | MD_FLAG_WIKILINKS;
        parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
            static_cast<TagWalker*>(self)->enter_block(type, detail);
            return 0;
        };
        parser.leave_block = [](MD_BLOCKTYPE type, void*, void* self) {
            static_cast<TagWalker*>(self)->leave_block(type);
            return 0;
        };
        parser.enter_span = [](MD_SPANTYPE type, void*, void* self) {
            static_cast<TagWalker*>(self)->enter_span(type);
            return 0;
        };
        parser.leave_span = [](MD_SPANTYPE type, void*, void* self) {
            static_cast<TagWalker*>(self)->leave_span(type);
            return 0;
        };
        parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
            static_cast<TagWalker*>(self)->text(type, text, size);
            return 0;
        };
        md_parse(t_.data(), static_cast<MD_SIZE>(t_.size()), &parser, this);
        // Leaving the document is not a boundary, so anything still pending is settled here.
        release();
        return unique(std::move(result_));
    }

private:
    // Settles the finished block's candidates, so that a "$" or "%%" in one paragraph cannot pair
    // with one in the next, and lets a hash mark that opens the coming text count without looking
    // at the character before it.
    void boundary() {
        release();
        after_boundary_ = true;
    }

    void enter_block(MD_BLOCKTYPE type, void* detail) {
        switch (type) {
        case MD_BLOCK_DOC:
        case MD_BLOCK_TBODY:
            return;  // no counterpart among the events that matter here
        case MD_BLOCK_CODE:
        case MD_BLOCK_HTML:
            // While the depth is above zero, text() still tracks positions but looks for no tags.
            ++code_depth_;
            after_boundary_ = false;
            return;
        case MD_BLOCK_HR:
            after_boundary_ = false;
            return;
        case MD_BLOCK_TABLE:
            table_.emplace();
            table_->columns = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail)->col_count;
            break;
        case MD_BLOCK_TR:
            if (table_) {
                ++table_->row;
                table_->cells.clear();
            }
            break;
        case MD_BLOCK_TH:
        case MD_BLOCK_TD:
            // Starts without a range; text() fills it in as the cell's runs arrive.
            if (table_) table_->cells.emplace_back();
            break;
        default:
            break;
        }
        boundary();
    }

    void leave_block(MD_BLOCKTYPE type) {
        switch (type) {
        case MD_BLOCK_DOC:
        case MD_BLOCK_TBODY:
            return;
        case MD_BLOCK_CODE:
        case MD_BLOCK_HTML:
            --code_depth_;
            after_boundary_ = false;
            return;
        case MD_BLOCK_HR:
            after_boundary_ = false;
            return;
        default:
            break;
        }
        boundary();
        // Runs at the end of the row, when the ranges of its reported cells are complete, and
        // before a table's end discards the state it needs.
        if (type == MD_BLOCK_TR) excess_cells();
        if (type == MD_BLOCK_TABLE) table_.reset();
    }

    void enter_span(MD_SPANTYPE type) {
        if (type == MD_SPAN_WIKILINK) ++wiki_depth_;
        // Text that opens a span is not at the block's start any more, so its hash mark is judged
        // by the source character before it. In "**#x**" that is an asterisk, and no tag results.
        after_boundary_ = false;
    }

    void leave_span(MD_SPANTYPE type) {
        // Ordinary links and images are not counted on entry, so their ends may arrive with the
        // depth at zero. The test keeps it from going negative, which would stop text() from
        // scanning for the rest of the note.
        if ((type == MD_SPAN_A || type == MD_SPAN_IMG || type == MD_SPAN_WIKILINK) && wiki_depth_ > 0) {
            --wiki_depth_;
        }
        after_boundary_ = false;
    }

    void text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size) {
        // Soft breaks and NUL replacements point outside the source; they carry no tags.
        const bool in_source = text != nullptr && text >= t_.data() && text + size <= t_.data() + t_.size();
        if (in_source && size > 0) {
            const std::size_t start = static_cast<std::size_t>(text - t_.data());
            const std::size_t end = start + size;
            cursor_ = std::max(cursor_, end);
            // Widens the current cell's range to cover this run, whatever its type, because
            // excess_cells() needs to know where the cell's text ends.
            if (table_ && !table_->cells.empty()) {
                auto& cell = table_->cells.back();
                cell = cell ? std::pair{std::min(cell->first, start), std::max(cell->second, end)}
                            : std::pair{start, end};
            }
            // Code spans and inline HTML arrive with other text types and are left out by this
            // test, while code and HTML blocks and wiki links are left out by the depths.
            if ((type == MD_TEXT_NORMAL || type == MD_TEXT_ENTITY) && code_depth_ == 0 && wiki_depth_ == 0) {
                scan(start, end);
            }
        }
        after_boundary_ = false;
    }

    // Collects the comment markers, dollar signs and tag candidates of one run in separate passes.
    // All offsets refer to the whole text, and since runs arrive in source order the lists stay
    // sorted, as release() needs.
    void scan(std::size_t start, std::size_t end) {
        for (std::size_t p = start; p < end; ++p) {
            if (t_[p] == '%' && p + 1 < end && t_[p + 1] == '%') {
                // Steps over the second sign as well, so "%%%" counts as one marker and not two
                // overlapping ones.
                percents_.push_back(p++);
            }
        }
        for (std::size_t p = start; p < end; ++p) {
            if (t_[p] == '$' && backslashes_before(t_, p) % 2 == 0) dollars_.push_back(p);
        }
        for (std::size_t p = start; p < end; ++p) {
            if (t_[p] != '#') continue;
            if (p >= 2 && t_[p - 2] == ']' && t_[p - 1] == '(' && backslashes_before(t_, p - 2) % 2 == 0) {
                continue;  // a link to a heading
            }
            // Looks at the source, not the run, because the parser reports an escaped character
            // without its backslash. It comes before the block-start exception, so an escaped hash
            // mark that opens a paragraph is rejected too.
            if (backslashes_before(t_, p) % 2 == 1) continue;
            if (!(p == start && after_boundary_)) {
                if (p == 0) continue;
                // Elsewhere the mark must follow white space, an opening quote or an opening
                // bracket: "(#a" qualifies, "b#a" does not.
                const char32_t before = decode_before(t_, p).cp;
                const bool opens = is_white_space(before) || before == U'"' || before == U'\'' ||
                                   before == U'(' || before == U'[' || before == U'{' || before == U'\u201C' ||
                                   before == U'\u2018';
                if (!opens) continue;
            }
            if (auto tag = tag_after(p)) candidates_.push_back({p, std::move(*tag)});
        }
    }

    // Reads on through the source, even past the end of the run, over letters, digits, "-", "/"
    // and "_". The limit counts characters, not bytes, and a longer tag is cut there rather than
    // dropped.
    std::optional<std::string> tag_after(std::size_t hash) const {
        std::size_t end = hash + 1;
        bool alphabetic = false;
        for (std::size_t count = 0; count < kMaxTagChars && end < t_.size(); ++count) {
            const Decoded d = decode_at(t_, end);
            const bool alpha = is_alphabetic(d.cp);
            if (!(alpha || is_numeric(d.cp) || d.cp == U'-' || d.cp == U'/' || d.cp == U'_')) break;
            end += d.len;
        }
        std::string_view tag = t_.substr(hash + 1, end - hash - 1);
        while (!tag.empty() && tag.back() == '/') tag.remove_suffix(1);
        for (std::size_t i = 0; i < tag.size();) {
            const Decoded d = decode_at(tag, i);
            alphabetic = alphabetic || is_alphabetic(d.cp);
            i += d.len;
        }
        // At least one letter is needed: "2024" is refused and "2024/plan" accepted. Testing that
        // first also covers the empty tag, for which front() and back() would be undefined.
        if (!alphabetic || tag.front() == '-' || tag.back() == '-' || is_colour_code(tag)) return std::nullopt;
        return std::string(tag);
    }

    // Turns the collected markers into ranges, passes on the candidates that lie outside them, and
    // empties the lists for the next block.
    void release() {
        // Each list is ordered and its ranges do not overlap, so one search per list suffices.
        using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
        Ranges comments, math;
        // Markers pair up in order, first with second, third with fourth; an odd one at the end
        // hides nothing.
        for (std::size_t i = 0; i + 1 < percents_.size(); i += 2) comments.emplace_back(percents_[i], percents_[i + 1]);
        for (std::size_t i = 0; i < dollars_.size();) {
            const std::size_t open = dollars_[i];
            // A dollar sign opens math only when text follows directly and no other live dollar
            // sign touches it, so "$$x$$" within a line makes no range.
            const bool can_open = open + 1 < t_.size() && !is_math_space(t_[open + 1]) && t_[open + 1] != '$' &&
                                  !(open > 0 && t_[open - 1] == '$' && backslashes_before(t_, open - 1) % 2 == 0);
            if (!can_open) {
                ++i;
                continue;
            }
            if (i + 1 >= dollars_.size()) break;
            const std::size_t close = dollars_[i + 1];
            const char after = close + 1 < t_.size() ? t_[close + 1] : '\0';
            // In "$5 #a $6" the second sign follows a space and precedes a digit, so it closes
            // nothing and the tag survives; in "$x #a$" the tag is dropped. After a failed close
            // only the opener is skipped, as the other sign may itself open a span.
            if (!is_math_space(t_[close - 1]) && after != '$' && !(after >= '0' && after <= '9')) {
                math.emplace_back(open, close);
                i += 2;
            } else {
                ++i;
            }
        }
        const auto inside = [](const Ranges& ranges, std::size_t pos) {
            // The last range starting before `pos` is the only one that can hold it.
            auto it = std::lower_bound(ranges.begin(), ranges.end(), pos,
                                       [](const auto& r, std::size_t p) { return r.first < p; });
            return it != ranges.begin() && pos < std::prev(it)->second;
        };
        for (auto& c : candidates_) {
            if (!inside(comments, c.pos) && !inside(math, c.pos)) result_.push_back(std::move(c.tag));
        }
        candidates_.clear();
        percents_.clear();
        dollars_.clear();
    }

    // Gives the line without its line feed. An end equal to the text size therefore means that no
    // line follows, which is what the callers test.
    std::pair<std::size_t, std::size_t> line_at(std::size_t start) const {
        const auto end = t_.find('\n', start);
        return {start, end == std::string_view::npos ? t_.size() : end};
    }

    // The source line of the current row: from its cells' text, else the line after the
    // previous row (past the delimiter row after the header), else the first header-like line
    // after everything parsed so far.
    std::optional<std::pair<std::size_t, std::size_t>> row_line() {
        std::optional<std::size_t> anchor;
        for (const auto& cell : table_->cells) {
            if (cell) anchor = std::min(anchor.value_or(cell->first), cell->first);
        }
        if (anchor) {
            // At offset 0 the subtraction would wrap round and search the whole text backwards, so
            // that case is handled apart.
            const auto nl = *anchor == 0 ? std::string_view::npos : t_.rfind('\n', *anchor - 1);
            return line_at(nl == std::string_view::npos ? 0 : nl + 1);
        }
        if (table_->previous_line) {
            auto line = *table_->previous_line;
            // Row 1 lies two lines below the header because the delimiter row between them is not
            // reported as a row; later rows follow directly.
            for (int skip = table_->row == 1 ? 2 : 1; skip > 0; --skip) {
                if (line.second >= t_.size()) return std::nullopt;
                line = line_at(line.second + 1);
            }
            return line;
        }
        if (table_->row != 0) return std::nullopt;
        std::size_t start = std::max(cursor_, scan_floor_);
        // Parsed text may end in the middle of a line, so the search moves on to the start of the
        // next one.
        if (start > 0 && t_[start - 1] != '\n') {
            const auto nl = t_.find('\n', start);
            start = nl == std::string_view::npos ? t_.size() : nl + 1;
        }
        while (start < t_.size()) {
            const auto line = line_at(start);
            if (line.second >= t_.size()) break;
            const auto next = line_at(line.second + 1);
            std::string_view delimiter = t_.substr(next.first, next.second - next.first);
            delimiter.remove_prefix(std::min(delimiter.find_first_not_of(" \t>"), delimiter.size()));
            // A delimiter row needs a pipe and a dash and may contain only dashes, colons, pipes
            // and blanks. The line above it is then the header.
            if (delimiter.find('|') != std::string_view::npos && delimiter.find('-') != std::string_view::npos &&
                delimiter.find_first_not_of("-:| \t") == std::string_view::npos) {
                return line;
            }
            start = next.first;
        }
        scan_floor_ = t_.size();  // nothing further on can be found either
        return std::nullopt;
    }

    // Cells beyond the header's column count are not reported by the parser: find where the
    // last reported cell ends in the row's line and read the rest ourselves.
    void excess_cells() {
        if (!table_) return;
        const auto line = row_line();
        table_->previous_line = line;
        if (!line) return;
        // Only ever moves forward, so a later table without header text cannot be matched to a row
        // already located.
        scan_floor_ = std::max(scan_floor_, line->second);
        std::size_t pos = line->first;
        while (pos < line->second && (t_[pos] == ' ' || t_[pos] == '\t' || t_[pos] == '>')) ++pos;
        if (pos < line->second && t_[pos] == '|') ++pos;
        for (unsigned k = 0; k < table_->columns; ++k) {
            std::size_t from = pos;
            // Starting at the end of the cell's reported text keeps a pipe inside that text from
            // being taken for the cell's border.
            if (k < table_->cells.size() && table_->cells[k]) from = std::max(from, table_->cells[k]->second);
            std::size_t pipe = from;
            while (pipe < line->second && (t_[pipe] != '|' || backslashes_before(t_, pipe) % 2 == 1)) ++pipe;
            // The row ends before its columns are used up, so it has no extra cells.
            if (pipe >= line->second) return;
            pos = pipe + 1;
        }
        const std::string_view rest = t_.substr(pos, line->second - pos);
        for (auto piece : split(rest, '|')) {
            if (trim(piece).empty()) continue;
            // Each cell is parsed as a small text of its own. It contains neither a pipe nor a
            // line feed, so it cannot form a table and the recursion goes no deeper.
            for (auto& tag : body_tags(piece)) result_.push_back(std::move(tag));
        }
    }

    std::string_view t_;
    int code_depth_ = 0;
    int wiki_depth_ = 0;
    // True from a block boundary until the next text, span, code, HTML or rule event.
    bool after_boundary_ = false;
    std::vector<TagCandidate> candidates_;
    // Offset of the first sign of each "%%" in the pending text.
    std::vector<std::size_t> percents_;
    std::vector<std::size_t> dollars_;
    std::vector<std::string> result_;
    std::size_t cursor_ = 0;      // end of the furthest source text seen
    std::size_t scan_floor_ = 0;  // end of the last table row located
    // Set only between entering and leaving a table.
    std::optional<TableState> table_;
};

}  // namespace

// Replaces multi-line comment and "$$" blocks with spaces, line by line, keeping every length and
// line feed. Fenced code passes through unchanged and is tracked only so that markers inside it
// open nothing. A block that is never closed is blanked to the end of the text, unless its quote
// or indentation ends first.
std::string without_blocks(std::string_view text) {
    enum class Block { None, Math, Comment };
    std::string out;
    out.reserve(text.size());
    char fence_char = 0;
    std::size_t fence_len = 0;
    Block block = Block::None;
    std::size_t block_indent = 0;
    bool block_quoted = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto nl = text.find('\n', pos);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        const std::string_view whole = text.substr(pos, end - pos);
        pos = end;
        const std::string_view line = whole.substr(0, whole.size() - (whole.ends_with('\n') ? 1 : 0));
        const auto blanked = [&] {
            out.append(line.size(), ' ');
            out.append(whole.substr(line.size()));
        };
        const std::string_view content =
            trim_start(line.substr(std::min(line.find_first_not_of("> "), line.size())));
        const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
        const bool quoted = trim_start(line).starts_with('>');
        if (block != Block::None) {
            // A block also ends, without a closing marker, when a quoted one meets an unquoted
            // line or a non-empty line is indented less than the opener. That line is not blanked
            // but handled below like any other, so it may open a block itself.
            const bool ended = (block_quoted && !quoted) || (!content.empty() && indent < block_indent);
            if (!ended) {
                // Math needs a closing line of just "$$", while "%%" anywhere in a line closes a
                // comment. The closing line is blanked whole, including text after the marker.
                const bool closes = block == Block::Math ? trim_end(content) == "$$"
                                                         : line.find("%%") != std::string_view::npos;
                if (closes) block = Block::None;
                blanked();
                continue;
            }
            block = Block::None;
        }
        if ((content.starts_with('`') || content.starts_with('~')) && indent < 4) {
            const char c = content[0];
            const std::size_t run = std::min(content.find_first_not_of(c), content.size());
            if (fence_char == 0) {
                // A backtick later in the line means inline code, not a fence; tildes have no such
                // limit.
                if (run >= 3 && !(c == '`' && content.find('`', run) != std::string_view::npos)) {
                    fence_char = c;
                    fence_len = run;
                }
            } else if (c == fence_char && run >= fence_len && trim(content.substr(run)).empty()) {
                fence_char = 0;
            }
            out.append(whole);
            continue;
        }
        if (fence_char == 0 && indent < 4) {
            // A comment that also closes on this line is left alone; release() pairs its two
            // markers instead.
            if (content.starts_with("%%") && content.find("%%", 2) == std::string_view::npos) {
                block = Block::Comment;
            } else if (trim_end(content) == "$$") {
                block = Block::Math;
            }
            if (block != Block::None) {
                // Quoted blocks get indent 0, which turns the indentation test off and leaves the
                // end of the quote to decide.
                block_indent = quoted ? 0 : indent;
                block_quoted = quoted;
                blanked();
                continue;
            }
        }
        out.append(whole);
    }
    return out;
}

std::vector<std::string> body_tags(std::string_view body) {
    std::string blanked = without_blocks(body);
    // The parser knows no embeds: "![[x]]" would read as an unclosed image followed by text.
    // A neutral byte in place of the "!" lets it see the wiki link, and no offset moves.
    for (auto pos = blanked.find("![["); pos != std::string::npos; pos = blanked.find("![[", pos + 3)) {
        blanked[pos] = '\x7f';
    }
    return TagWalker(blanked).run();
}

// Front-matter tags go first, so their spelling wins over the body's: "Work" there and "#work" in
// the text give "Work". The local text must outlive the views taken from it.
std::vector<std::string> note_tags(std::string_view raw) {
    const std::string text = normalised_note(raw);
    const std::string_view rest = body(text);
    std::vector<std::string> tags;
    // The block is whatever body() cut from the front; equal sizes mean there was none.
    if (rest.size() < text.size()) tags = front_matter_tags(std::string_view(text).substr(0, text.size() - rest.size()));
    for (auto& tag : body_tags(rest)) tags.push_back(std::move(tag));
    return unique(std::move(tags));
}

}  // namespace tovra::core
